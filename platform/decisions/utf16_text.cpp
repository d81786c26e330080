/*
 * Converts text between encodings one character at a time and reports no errors: what has no
 * counterpart is replaced, by U+FFFD on the way to UTF-8 and by '?' on the way to Latin-1. The
 * pointer overload turns null into empty text and leaves the work to the counted one.
 */
#include "platform/decisions/utf16_text.h"

namespace decisions {

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Each limit is the first value that needs another byte: 0xE9 is past 0x80 and becomes C3 A9.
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

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t unit = text[i];
        if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
            ++i;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            unit = replacementCharacter;
        }
        AppendUtf8(out, unit);
    }
    return out;
}

std::string Utf16ToUtf8(LPCWSTR text) { return Utf16ToUtf8(std::u16string_view(text == nullptr ? u"" : text)); }

std::string Utf8ToLatin1(std::string_view utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // A sequence cut off by the end of the text is shortened, which keeps the read of utf8[i +
        // 1] in range.
        if (i + length > utf8.size()) length = utf8.size() - i;
        unsigned point = lead;
        if (length == 2) point = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
        // For longer sequences point is still the bare lead byte, hence the length test. C3 A9
        // gives 0xE9 and is kept; C4 80 gives 0x100 and becomes '?'.
        out += length <= 2 && point < 0x100 ? static_cast<char>(point) : '?';
        i += length;
    }
    return out;
}

}  // namespace decisions
