// Where the box puts its icon, text and buttons, with a font of ten pixels a
// character: the layout every layer draws its boxes with.
#include <gtest/gtest.h>

#include "platform/decisions/message_box_layout.h"
#include "platform/win32.h"

namespace decisions {
namespace {

const BoxFont tenPerCharacter{[](const std::string& text) { return static_cast<int>(text.size()) * 10; }, 16};

TEST(BoxLayoutTest, ButtonsSitAtTheRightOfTheBarInOrder) {
    const BoxLayout layout = LayOutBox(tenPerCharacter, "Would you?", "Question", true, ButtonsForType(MB_YESNO), 1920);
    ASSERT_EQ(layout.buttons.size(), 2u);
    const BoxRect& yes = layout.buttons[0];
    const BoxRect& no = layout.buttons[1];
    EXPECT_EQ(no.x + no.width, layout.width - 11) << "the bar's padding at the right";
    EXPECT_EQ(yes.x + yes.width + 8, no.x) << "one gap between the buttons";
    EXPECT_EQ(yes.width, 88) << "short labels get the least width";
    EXPECT_EQ(yes.y, layout.barTop + 11);
    EXPECT_EQ(layout.height, layout.barTop + 26 + 22);
    EXPECT_EQ(ButtonAt(layout, no.x + 1, no.y + 1), 1);
    EXPECT_EQ(ButtonAt(layout, yes.x + yes.width + 4, yes.y + 1), -1) << "the gap is no button";
}

struct LayoutCase {
    const char* name;
    std::string text;
    std::string caption;
    bool hasIcon;
    int screenWidth;
    int width;      // of the box
    int textX;
    int lineCount;
};

TEST(BoxLayoutTest, TheBoxFitsItsTextCaptionAndScreen) {
    const LayoutCase cases[] = {
        // 10 characters of text beside the icon: 20 + 32 + 12 + 100 + 20; the buttons need 2 * 88 + 8 + 22.
        {"short text with icon", "Would you?", "Q", true, 1920, 206, 64, 1},
        {"no icon puts the text at the margin", "Would you?", "Q", false, 1920, 206, 20, 1},
        // A caption of 30 characters wants 300 + 100 for the title bar.
        {"long caption widens the box", "Would you?", std::string(30, 'c'), true, 1920, 400, 64, 1},
        // 59 characters wrap at 400 px, balanced into two lines of six words (29): 64 + 290 + 20.
        {"long text wraps in even lines", "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll", "Q", true,
         1920, 374, 64, 2},
        // On a 400 px screen the text may take 200 px at most.
        {"narrow screen wraps sooner", "aaaa bbbb cccc dddd eeee ffff gggg hhhh", "Q", true, 400, 274, 64, 2},
    };
    for (const LayoutCase& c : cases) {
        const BoxLayout layout = LayOutBox(tenPerCharacter, c.text, c.caption, c.hasIcon, ButtonsForType(MB_YESNO),
                                           c.screenWidth);
        EXPECT_EQ(layout.width, c.width) << c.name;
        EXPECT_EQ(layout.textX, c.textX) << c.name;
        EXPECT_EQ(static_cast<int>(layout.lines.size()), c.lineCount) << c.name;
    }
}

// A desktop at 200 %: the font is twice the size, and so is every other length, so
// that the box is the 96-dpi one drawn at twice the size.
TEST(BoxLayoutTest, AtTwiceTheScaleEveryLengthDoubles) {
    const BoxFont twentyPerCharacter{[](const std::string& text) { return static_cast<int>(text.size()) * 20; },
                                     32, 2.0};
    const std::string text = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll";
    const BoxLayout single = LayOutBox(tenPerCharacter, text, "Q", true, ButtonsForType(MB_YESNO), 1920);
    const BoxLayout doubled = LayOutBox(twentyPerCharacter, text, "Q", true, ButtonsForType(MB_YESNO), 3840);
    EXPECT_EQ(doubled.width, 2 * single.width);
    EXPECT_EQ(doubled.height, 2 * single.height);
    EXPECT_EQ(doubled.icon.width, 64);
    EXPECT_EQ(doubled.textX, 2 * single.textX);
    EXPECT_EQ(doubled.textY, 2 * single.textY);
    EXPECT_EQ(doubled.barTop, 2 * single.barTop);
    EXPECT_EQ(doubled.lines, single.lines) << "the text wraps where it did";
    ASSERT_EQ(doubled.buttons.size(), single.buttons.size());
    for (size_t i = 0; i < single.buttons.size(); ++i) {
        EXPECT_EQ(doubled.buttons[i].x, 2 * single.buttons[i].x) << i;
        EXPECT_EQ(doubled.buttons[i].width, 2 * single.buttons[i].width) << i;
        EXPECT_EQ(doubled.buttons[i].height, 2 * single.buttons[i].height) << i;
    }
}

}  // namespace
}  // namespace decisions
