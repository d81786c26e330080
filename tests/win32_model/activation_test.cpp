/*
 * Drives win32_model::Activation through three callbacks and checks which messages each window
 * hears and in what order. Send and FocusMoved write to vectors at namespace level, and IsWindow
 * answers from the set of live windows, so a test ends a window's life by erasing it from that
 * set. SetUp resets all three before each test, and a test that needs a window active or focused
 * first clears the record once that is done.
 */
#include "platform/win32_model/activation.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/handle_values.h"

namespace {

// The LPARAM is left out, so these tests say nothing about its value.
struct Sent {
    HWND window;
    UINT message;
    WPARAM wParam;
    bool operator==(const Sent& other) const {
        return window == other.window && message == other.message && wParam == other.wParam;
    }
};

// The callbacks are plain functions with no object to write to, so their records live here and
// outlast a single test.
std::vector<Sent> sent;
std::vector<HWND> focusMoves;
std::set<HWND> live;

LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM) {
    sent.push_back(Sent{window, message, wParam});
    return 0;
}
bool IsWindow(HWND window) { return live.count(window) > 0; }
void FocusMoved(HWND window) { focusMoves.push_back(window); }

const HWND first = MakeHandle<HWND>(0x10001);
const HWND second = MakeHandle<HWND>(0x10002);
// WM_ACTIVATE carries the state in its low word and the minimised flag in its high word:
// WA_INACTIVE is 0 and the flag 1, which makes 0x10000.
constexpr WPARAM minimisedInactive = static_cast<WPARAM>(MAKELPARAM(WA_INACTIVE, 1));

class ActivationTest : public ::testing::Test {
protected:
    void SetUp() override {
        sent.clear();
        focusMoves.clear();
        live = {first, second};
    }
    win32_model::Activation activation{{Send, IsWindow, FocusMoved}};
};

TEST_F(ActivationTest, TheActivationMovesWithTheMessagesOfBothWindowsInOrder) {
    activation.Activate(first);
    activation.Activate(second);
    activation.Activate(second);  // has it already: nothing
    EXPECT_EQ(sent, (std::vector<Sent>{{first, WM_ACTIVATE, WA_ACTIVE},
                                       {first, WM_ACTIVATE, WA_INACTIVE},
                                       {second, WM_ACTIVATE, WA_ACTIVE}}));
    EXPECT_EQ(activation.Active(), second);
}

// The loser is told who gains the focus and the gainer who lost it, with 0 where there is no other
// window. FocusMoved hears of each move once, the move to none included.
TEST_F(ActivationTest, TheFocusMovesWithKillAndSetFocusNamingTheOtherWindow) {
    activation.MoveFocus(first);
    activation.MoveFocus(second);
    activation.MoveFocus(nullptr);
    EXPECT_EQ(sent, (std::vector<Sent>{{first, WM_SETFOCUS, 0},
                                       {first, WM_KILLFOCUS, HandleValue(second)},
                                       {second, WM_SETFOCUS, HandleValue(first)},
                                       {second, WM_KILLFOCUS, 0}}));
    EXPECT_EQ(focusMoves, (std::vector<HWND>{first, second, nullptr}));
    EXPECT_EQ(activation.Focus(), nullptr);
}

TEST_F(ActivationTest, MinimisedAWindowLosesBothAndHearsItsSize) {
    activation.Activate(first);
    activation.MoveFocus(first);
    // Drops the messages of the set-up, so that only those of Minimise are compared.
    sent.clear();
    activation.Minimise(first);
    EXPECT_EQ(sent, (std::vector<Sent>{{first, WM_ACTIVATE, minimisedInactive},
                                       {first, WM_KILLFOCUS, 0},
                                       {first, WM_SIZE, SIZE_MINIMIZED}}));
    EXPECT_EQ(activation.Active(), nullptr);
    EXPECT_EQ(focusMoves.back(), nullptr);
}

TEST_F(ActivationTest, AWindowThatIsNotThereIsNeitherActivatedNorFocusedAndAGoneOneIsForgottenSilently) {
    live.erase(second);
    activation.Activate(second);
    activation.MoveFocus(second);
    EXPECT_TRUE(sent.empty());
    activation.Activate(first);
    activation.MoveFocus(first);
    sent.clear();
    // The window must be gone before Forget is called: that is what the silence below depends on.
    live.erase(first);
    activation.Forget(first);
    EXPECT_TRUE(sent.empty()) << "a window that has gone hears nothing";
    EXPECT_EQ(activation.Active(), nullptr);
    EXPECT_EQ(activation.Focus(), nullptr);
    EXPECT_EQ(focusMoves.back(), nullptr);
}

}  // namespace
