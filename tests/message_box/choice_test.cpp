// The answers a message box gives to keys, clicks and close requests, per box type.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "platform/decisions/message_box_choice.h"

namespace decisions {
namespace {

// Win32's own numbers, so that the table below can name the OK/Cancel type and the answer of its
// Cancel button.
constexpr UINT MB_OKCANCEL = 1;
constexpr int IDCANCEL = 2;

// Reduces the buttons to their answers in display order, so one comparison catches a wrong count,
// order or answer.
std::vector<int> Answers(const std::vector<BoxButton>& buttons) {
    std::vector<int> answers;
    for (const BoxButton& button : buttons) answers.push_back(button.answer);
    return answers;
}

// Icon bits are mixed into the first two types to check that they do not disturb the choice of
// buttons: MB_YESNO | MB_ICONQUESTION is 0x24 and must still give Yes, then No.
TEST(ButtonsForType, OkAndYesNoAsWin32ShowsThem) {
    EXPECT_EQ(Answers(ButtonsForType(MB_OK | MB_ICONERROR)), (std::vector<int>{IDOK}));
    EXPECT_EQ(Answers(ButtonsForType(MB_YESNO | MB_ICONQUESTION)), (std::vector<int>{IDYES, IDNO}));
    EXPECT_EQ(ButtonsForType(MB_YESNO)[0].label, "Yes");
    EXPECT_EQ(ButtonsForType(MB_YESNO)[1].label, "No");
    EXPECT_EQ(ButtonsForType(MB_OK)[0].label, "OK");
    // The button types of Win32 run from 0 to 6, so 7 is the first value past them; it yields an
    // empty list, not a fallback OK button.
    EXPECT_TRUE(ButtonsForType(7).empty()) << "a type Win32 does not know shows no box";
}

// The high hex digit picks the icon and the low one the buttons: 0x34 is the warning icon (0x30)
// on a Yes/No box (0x04), while 0x04 alone has no icon.
TEST(IconForType, FollowsTheIconBits) {
    EXPECT_EQ(IconForType(0x10), BoxIcon::Error);
    EXPECT_EQ(IconForType(0x24), BoxIcon::Question);
    EXPECT_EQ(IconForType(0x34), BoxIcon::Warning);
    EXPECT_EQ(IconForType(0x40), BoxIcon::Information);
    EXPECT_EQ(IconForType(0x04), BoxIcon::NoIcon);
}

struct KeyCase {
    const char* name;
    UINT type;
    // Shift is stored beside the keysym because it can change the meaning: Tab moves the focus
    // forward, Shift+Tab back. X usually reports the latter as ISO_Left_Tab, so both forms have a
    // case.
    std::vector<std::pair<unsigned long, bool>> keys;  // keysym, shift held
    int answer;                                        // after the last key; 0: still up
};

TEST(BoxChoice, KeysGiveTheAnswersOfWin32) {
    const KeyCase cases[] = {
        {"Y on Yes/No", MB_YESNO, {{XK_y, false}}, IDYES},
        {"shifted Y on Yes/No", MB_YESNO, {{XK_Y, true}}, IDYES},
        {"N on Yes/No", MB_YESNO, {{XK_n, false}}, IDNO},
        {"Enter takes the first button", MB_YESNO, {{XK_Return, false}}, IDYES},
        {"keypad Enter", MB_YESNO, {{XK_KP_Enter, false}}, IDYES},
        {"space takes the focused button", MB_YESNO, {{XK_space, false}}, IDYES},
        {"Tab then Enter", MB_YESNO, {{XK_Tab, false}, {XK_Return, false}}, IDNO},
        {"Tab wraps round", MB_YESNO, {{XK_Tab, false}, {XK_Tab, false}, {XK_Return, false}}, IDYES},
        {"Shift+Tab goes back and wraps", MB_YESNO, {{XK_Tab, true}, {XK_Return, false}}, IDNO},
        {"ISO_Left_Tab goes back", MB_YESNO, {{XK_ISO_Left_Tab, true}, {XK_space, false}}, IDNO},
        {"Right arrow", MB_YESNO, {{XK_Right, false}, {XK_Return, false}}, IDNO},
        {"Right then Left", MB_YESNO, {{XK_Right, false}, {XK_Left, false}, {XK_Return, false}}, IDYES},
        {"Down and Up", MB_YESNO, {{XK_Down, false}, {XK_Up, false}, {XK_Up, false}, {XK_Return, false}}, IDNO},
        {"Escape leaves a Yes/No box up", MB_YESNO, {{XK_Escape, false}}, 0},
        {"other letters do nothing", MB_YESNO, {{XK_o, false}, {XK_q, false}, {XK_F1, false}}, 0},
        {"Escape answers an OK box", MB_OK, {{XK_Escape, false}}, IDOK},
        {"Enter on an OK box", MB_OK, {{XK_Return, false}}, IDOK},
        {"Y and N do nothing on an OK box", MB_OK, {{XK_y, false}, {XK_n, false}}, 0},
        {"Tab keeps the focus on the only button", MB_OK, {{XK_Tab, false}, {XK_space, false}}, IDOK},
        {"Escape cancels an OK/Cancel box", MB_OKCANCEL, {{XK_Escape, false}}, IDCANCEL},
    };
    for (const KeyCase& c : cases) {
        // A fresh choice per case, with the focus on button 0. On Yes/No, Down, Up, Up moves it 0,
        // 1, 0 and round to 1, so Return gives IDNO.
        BoxChoice choice(ButtonsForType(c.type), 0);
        int answer = 0;
        for (const auto& [keysym, shift] : c.keys) {
            // Type returns 0 while the box stays up. Without this check the next key would
            // overwrite an answer given too early, and the case could still pass.
            ASSERT_EQ(answer, 0) << c.name << ": answered before its last key";
            answer = choice.Type(ClassifyKeysym(keysym, shift));
        }
        EXPECT_EQ(answer, c.answer) << c.name;
    }
}

TEST(BoxChoice, DefaultButtonTakesTheFirstFocus) {
    BoxChoice second(ButtonsForType(MB_YESNO), 1);
    EXPECT_EQ(second.Type(ClassifyKeysym(XK_Return, false)), IDNO);
    // Index 3 does not exist on a two-button box, so the focus falls back to the first button.
    BoxChoice outOfRange(ButtonsForType(MB_YESNO), 3);
    EXPECT_EQ(outOfRange.Focused(), 0);
}

// A result of 0 means the request is ignored: Yes/No has no Cancel to stand for the dismissal,
// whereas a lone OK serves as one.
TEST(BoxChoice, CloseRequestAnswersOnlyBoxesThatCanBeDismissed) {
    EXPECT_EQ(BoxChoice(ButtonsForType(MB_OK), 0).CloseRequested(), IDOK);
    EXPECT_EQ(BoxChoice(ButtonsForType(MB_YESNO), 0).CloseRequested(), 0);
    EXPECT_EQ(BoxChoice(ButtonsForType(MB_OKCANCEL), 0).CloseRequested(), IDCANCEL);
}

// A close the desktop sends anyway answers the choice that risks nothing: the
// dismissal where the box has one, else No or Abort.
TEST(BoxChoice, ForcedCloseAnswersTheSafeChoice) {
    // The box types the program does not use itself, by their values.
    const struct {
        UINT type;
        int answer;
    } cases[] = {{MB_OK, IDOK},        {MB_OKCANCEL, IDCANCEL}, {2, 3 /* Abort/Retry/Ignore: IDABORT */},
                 {3, IDCANCEL},        {MB_YESNO, IDNO},        {5, IDCANCEL} /* Retry/Cancel */,
                 {6, IDCANCEL}};
    // Unlike CloseRequested, this has to give an answer for every type: MB_YESNO, which yields 0
    // there, yields IDNO here.
    for (const auto& c : cases) {
        EXPECT_EQ(BoxChoice(ButtonsForType(c.type), 0).ForcedCloseAnswer(), c.answer) << "type " << c.type;
    }
}

// The steps share one choice, so each starts from the state the last one left; -1 stands for no
// button.
TEST(BoxChoice, ClickNeedsPressAndReleaseOnTheSameButton) {
    BoxChoice choice(ButtonsForType(MB_YESNO), 0);
    EXPECT_EQ(choice.PointerDown(1), 0);
    EXPECT_EQ(choice.Pressed(), 1);
    EXPECT_EQ(choice.Focused(), 1) << "pressing a button focuses it";
    EXPECT_EQ(choice.PointerUp(0), 0) << "released on another button";
    // A release clears the pressed button even when it gives no answer; otherwise a later release
    // on button 1 would count as a click.
    EXPECT_EQ(choice.Pressed(), -1);
    EXPECT_EQ(choice.PointerDown(-1), 0);
    EXPECT_EQ(choice.PointerUp(1), 0) << "pressed beside the buttons";
    EXPECT_EQ(choice.PointerDown(1), 0);
    EXPECT_EQ(choice.PointerUp(-1), 0) << "dragged off before release";
    EXPECT_EQ(choice.PointerDown(1), 0);
    EXPECT_EQ(choice.PointerUp(1), IDNO);
}

}  // namespace
}  // namespace decisions
