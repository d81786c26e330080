/*
 * Wraps in two passes: the text is first cut at its hard breaks, then each piece is cut greedily
 * into lines that the caller's measure finds narrow enough. Cuts fall between code points, so no
 * UTF-8 sequence is split across lines.
 */
#include "platform/decisions/message_box_text.h"

#include <cstdint>

namespace decisions {

namespace {

bool IsContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The end of the code point that starts at `at`.
size_t NextCodePoint(const std::string& text, size_t at) {
    ++at;
    while (at < text.size() && IsContinuationByte(text[at])) ++at;
    return at;
}

std::vector<std::string> SplitHardLines(const std::string& text) {
    // Starting with one line keeps back() valid; a trailing break leaves an empty last line, so
    // "a\n" gives "a" and "".
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // Without this skip "a\r\nb" would gain an empty line in the middle.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.emplace_back();
        } else {
            lines.back() += text[i] == '\t' ? ' ' : text[i];
        }
    }
    return lines;
}

// The longest prefix of `rest` (a whole number of code points, at least one)
// that fits, preferring to end before a space.
size_t FittingLength(const std::string& rest, int maxWidth, const TextMeasure& measure) {
    size_t fits = 0;
    size_t lastSpace = std::string::npos;
    for (size_t end = NextCodePoint(rest, 0);; end = NextCodePoint(rest, end)) {
        if (measure(rest.substr(0, end)) > maxWidth) break;
        fits = end;
        if (end >= rest.size()) return fits;
        if (rest[end] == ' ') lastSpace = end;
    }
    if (fits < rest.size() && rest[fits] == ' ') return fits;  // the break falls on a space
    // With room for four characters, "ab cd" fits up to "ab c"; the cut goes back to the space at
    // 2.
    if (lastSpace != std::string::npos) return lastSpace;
    // Takes one code point even when it is too wide, so that the loop in WrapOneLine ends.
    return fits > 0 ? fits : NextCodePoint(rest, 0);
}

void WrapOneLine(std::string rest, int maxWidth, const TextMeasure& measure, std::vector<std::string>& lines) {
    if (rest.empty()) {
        lines.emplace_back();
        return;
    }
    while (!rest.empty()) {
        const size_t length = FittingLength(rest, maxWidth, measure);
        std::string line = rest.substr(0, length);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
        // A length of 0 comes only with a leading space, which is skipped here, so rest still
        // shrinks.
        size_t next = length;
        while (next < rest.size() && rest[next] == ' ') ++next;
        rest.erase(0, next);
    }
}

}  // namespace

std::vector<std::string> WrapText(const std::string& text, int maxWidth, const TextMeasure& measure) {
    std::vector<std::string> lines;
    if (text.empty()) return lines;
    for (const std::string& hardLine : SplitHardLines(text)) {
        WrapOneLine(hardLine, maxWidth, measure, lines);
    }
    return lines;
}

}  // namespace decisions
