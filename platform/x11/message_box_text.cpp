/*
 * Turns UTF-16 text into UTF-8 and breaks UTF-8 text into lines no wider than a given limit, as
 * judged by the caller's measure function. WrapText first splits at the hard breaks, then
 * WrapOneLine cuts pieces off the front of each hard line, asking FittingLength how long the next
 * piece may be. The search for a break moves by whole code points, so a multi-byte sequence is not
 * cut in two. Nothing is kept between calls.
 */
#include "platform/x11/message_box_text.h"

#include <cstdint>

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void AppendUtf8(std::string& out, char32_t point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

bool IsContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The end of the code point that starts at `at`.
size_t NextCodePoint(const std::string& text, size_t at) {
    ++at;
    while (at < text.size() && IsContinuationByte(text[at])) ++at;
    return at;
}

std::vector<std::string> SplitHardLines(const std::string& text) {
    // Starts with one line, so text after the last break, even none, still counts: "a\n" gives "a"
    // and an empty line.
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // CR LF is one break; without this skip "a\r\nb" would gain an empty line in the
            // middle.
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
    // With room for five equal characters, "abc def" fits up to "abc d"; the next byte is no
    // space, so the cut goes back to the space at 3.
    size_t fits = 0;
    size_t lastSpace = std::string::npos;
    for (size_t end = NextCodePoint(rest, 0);; end = NextCodePoint(rest, end)) {
        if (measure(rest.substr(0, end)) > maxWidth) break;
        fits = end;
        if (end >= rest.size()) return fits;
        if (rest[end] == ' ') lastSpace = end;
    }
    if (fits < rest.size() && rest[fits] == ' ') return fits;  // the break falls on a space
    if (lastSpace != std::string::npos) return lastSpace;
    // A word wider than the limit is cut where it stops fitting. At least one code point is
    // returned even if that is too wide, or WrapOneLine would erase nothing and loop forever.
    return fits > 0 ? fits : NextCodePoint(rest, 0);
}

void WrapOneLine(std::string rest, int maxWidth, const TextMeasure& measure, std::vector<std::string>& lines) {
    // The loop below would add nothing for an empty hard line, and the blank line would be lost.
    if (rest.empty()) {
        lines.emplace_back();
        return;
    }
    while (!rest.empty()) {
        const size_t length = FittingLength(rest, maxWidth, measure);
        std::string line = rest.substr(0, length);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
        // Spaces at the break are dropped from both sides, so the next line starts with a word.
        size_t next = length;
        while (next < rest.size() && rest[next] == ' ') ++next;
        rest.erase(0, next);
    }
}

}  // namespace

std::string Utf16ToUtf8(LPCWSTR text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) {
        char32_t unit = *text;
        if (IsHighSurrogate(unit) && IsLowSurrogate(text[1])) {
            // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The second unit is
            // skipped here, the first by the loop.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (static_cast<char32_t>(text[1]) - 0xDC00);
            ++text;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            unit = replacementCharacter;
        }
        AppendUtf8(out, unit);
    }
    return out;
}

std::vector<std::string> WrapText(const std::string& text, int maxWidth, const TextMeasure& measure) {
    std::vector<std::string> lines;
    // Empty text gives no lines at all, whereas a lone "\n" gives two empty ones.
    if (text.empty()) return lines;
    for (const std::string& hardLine : SplitHardLines(text)) {
        WrapOneLine(hardLine, maxWidth, measure, lines);
    }
    return lines;
}
