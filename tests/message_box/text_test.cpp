// UTF-16 to UTF-8 and line wrapping of the message box text, without a display.
#include <gtest/gtest.h>

#include "platform/decisions/message_box_text.h"

namespace decisions {
namespace {

// One row of the conversion table; name only labels a failure, so a broken row can be found
// without a line of its own.
struct ConversionCase {
    const char* name;
    std::u16string utf16;
    std::string utf8;
};

// Unpaired surrogates each become U+FFFD, the bytes EF BF BD, and the text around them survives. A
// swapped pair therefore gives two replacements, not one character. Expected strings are split
// after an escape such as "\x9F" "e" because a hex escape would otherwise swallow the following e.
TEST(Utf16ToUtf8, ConvertsEveryPlane) {
    const ConversionCase cases[] = {
        {"ascii", u"Start FullScreen", "Start FullScreen"},
        {"latin1 two bytes", u"Gr\u00FC\u00DFe", "Gr\xC3\xBC\xC3\x9F" "e"},
        {"bmp three bytes", u"\u20AC \u65E5\u672C", "\xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC"},
        {"surrogate pair", u"\U0001F600!", "\xF0\x9F\x98\x80!"},
        {"highest code point", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {"lone high surrogate", std::u16string(u"a") + char16_t(0xD83D) + u"b", "a\xEF\xBF\xBD" "b"},
        {"lone low surrogate", std::u16string(u"a") + char16_t(0xDE00), "a\xEF\xBF\xBD"},
        {"high surrogate at the end", std::u16string(u"x") + char16_t(0xD800), "x\xEF\xBF\xBD"},
        {"swapped pair", std::u16string() + char16_t(0xDE00) + char16_t(0xD83D), "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"empty", u"", ""},
    };
    for (const ConversionCase& c : cases) {
        // The argument is a bare pointer, so the terminating zero marks the end, even right after
        // a lone high surrogate.
        EXPECT_EQ(Utf16ToUtf8(c.utf16.c_str()), c.utf8) << c.name;
    }
}

TEST(Utf16ToUtf8, NullIsEmpty) { EXPECT_EQ(Utf16ToUtf8(nullptr), ""); }

// Ten pixels a code point, so widths can be read off the strings.
int TenPerCodePoint(const std::string& text) {
    int points = 0;
    // Continuation bytes have the form 10xxxxxx and add nothing, so C3 BC counts once and measures
    // 10 pixels.
    for (char byte : text) points += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return points * 10;
}

struct WrapCase {
    const char* name;
    std::string text;
    // In pixels as TenPerCodePoint measures them, and inclusive: five letters fit 50.
    int maxWidth;
    std::vector<std::string> lines;
};

TEST(WrapText, BreaksAtSpacesLineBreaksAndInsideLongWords) {
    // At 90, "one two" takes 70 and "one two three" would take 130; "three four" needs 100, so
    // those words part too. A width of 5 still yields one character a line.
    const WrapCase cases[] = {
        {"fits on one line", "Program Will Now Close.", 400, {"Program Will Now Close."}},
        {"exactly the width", "abcde", 50, {"abcde"}},
        {"breaks at the last space that fits", "one two three four", 90, {"one two", "three", "four"}},
        {"break on the space itself", "abcd efgh", 40, {"abcd", "efgh"}},
        {"runs of spaces vanish at a break", "abc    def", 50, {"abc", "def"}},
        {"word longer than a line is cut", "abcdefghij", 40, {"abcd", "efgh", "ij"}},
        {"long word after a short one", "ab cdefghij", 40, {"ab", "cdef", "ghij"}},
        {"newline", "first\nsecond", 400, {"first", "second"}},
        {"crlf and cr", "a\r\nb\rc", 400, {"a", "b", "c"}},
        {"empty line kept", "a\n\nb", 400, {"a", "", "b"}},
        {"multibyte kept whole", "\xC3\xBC\xC3\xBC\xC3\xBC", 20, {"\xC3\xBC\xC3\xBC", "\xC3\xBC"}},
        {"narrower than one character", "abc", 5, {"a", "b", "c"}},
        {"tab counts as a space", "ab\tcd", 30, {"ab", "cd"}},
    };
    for (const WrapCase& c : cases) {
        EXPECT_EQ(WrapText(c.text, c.maxWidth, TenPerCodePoint), c.lines) << c.name;
    }
}

// No lines at all, unlike the blank line between two newlines, which is kept as an empty string.
TEST(WrapText, EmptyTextHasNoLines) { EXPECT_TRUE(WrapText("", 100, TenPerCodePoint).empty()); }

TEST(WrapText, TheRefusalTextWrapsIntoLinesThatFit) {
    const std::string text = "This FullScreen Mode Is Not Supported. Use Windowed Mode Instead?";
    // The first sentence is 38 characters, 380 pixels; adding " Use" would make 420.
    const std::vector<std::string> lines = WrapText(text, 400, TenPerCodePoint);
    // Must stop the test on a mismatch, since the lines are indexed next.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "This FullScreen Mode Is Not Supported.");
    EXPECT_EQ(lines[1], "Use Windowed Mode Instead?");
}

}  // namespace
}  // namespace decisions
