// The key table on the X11 layer: real keys by XTest on a private Xvfb, its keymap
// set with setxkbmap as a user sets a layout.
#include "tests/x11/layer_harness.h"  // gtest before X11 and its macros

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <functional>
#include <future>
#include <string>

#include "platform/win32_model/keyboard.h"
#include "platform/x11/connection/x11_connection.h"
#include "tests/keyboard/key_table.h"

namespace vorntest {
namespace {

class XTestKeyboard : public TestKeyboard {
public:
    explicit XTestKeyboard(Display* display) : display_(display) {}
    void Press(unsigned int evdevCode) override { Fake(evdevCode, True); }
    void Release(unsigned int evdevCode) override { Fake(evdevCode, False); }
    bool NumLockOn() override {
        XkbStateRec state = {};
        XkbGetState(display_, XkbUseCoreKbd, &state);
        return (state.locked_mods & XkbKeysymToModifiers(display_, XK_Num_Lock)) != 0;
    }

private:
    void Fake(unsigned int evdevCode, Bool down) {
        XTestFakeKeyEvent(display_, evdevCode + win32_model::evdevToKeycode, down, CurrentTime);
        XFlush(display_);
    }
    Display* display_;
};

// The server's keymap, as `setxkbmap` sets a user's.
void SetLayout(const std::string& layout, const std::string& variant) {
    std::string command = "setxkbmap -rules evdev -model pc105 -layout " + layout;
    if (!variant.empty()) command += " -variant " + variant;
    ASSERT_EQ(SharedServer().Run(command), 0) << command;
}

const char* const boxCaption = "Start FullScreen";

// On a connection of its own, as a user's keyboard: waits for the box to come up
// with the focus, then types the case's keys to it. False when no box came or its
// last key got no answer; a box left up is then closed (its safe answer, No), so
// that the call showing it returns.
bool TypeToTheBox(const BoxAnswerCase& box, const std::atomic<bool>& answered) {
    Display* display = XOpenDisplay(SharedServer().Name().c_str());
    if (display == nullptr) return false;
    Window shown = 0;
    WaitUntil(
        [&] {
            shown = FindWindowByTitle(display, boxCaption);
            return shown != 0 && IsWindowViewable(display, shown) && FocusedWindow(display) == shown;
        },
        Milliseconds(10000));
    XTestKeyboard keyboard(display);
    const bool typed = shown != 0 && TypeToBox(keyboard, box, [&] { return answered.load(); });
    if (!typed && !answered) SendDeleteWindow(display, FindWindowByTitle(display, boxCaption));
    XCloseDisplay(display);
    return typed;
}

class X11KeyTableTest : public ::testing::Test {
protected:
    // The layout set, then a focused window of the layer that has read the server's
    // notice of it.
    void TypeTable(const LayoutTable& table) {
        SetLayout(table.layout, table.variant);
        if (HasFatalFailure()) return;
        TestWindow window(u"key table", WS_OVERLAPPEDWINDOW, 0, 0, 200, 150);
        ASSERT_TRUE(ShowAndFocus(window));
        XSync(x11::Connection(), False);
        XTestKeyboard keyboard(SharedServer().Connection());
        ExpectKeysAsWin32GivesThem(keyboard, table);
    }
};

TEST_F(X11KeyTableTest, UsPcKeyboard) { TypeTable(UsPcKeyboard()); }
TEST_F(X11KeyTableTest, RussianLayout) { TypeTable(RussianKeys()); }
TEST_F(X11KeyTableTest, GermanLayout) { TypeTable(GermanKeys()); }
TEST_F(X11KeyTableTest, FrenchLayout) { TypeTable(FrenchKeys()); }
TEST_F(X11KeyTableTest, GreekLayout) { TypeTable(GreekKeys()); }
TEST_F(X11KeyTableTest, DvorakLayout) { TypeTable(DvorakKeys()); }

// The start question's box, shown by the layer as the program shows it, answered by
// Y and N where each layout has them.
TEST(X11BoxOnLayouts, YesAndNoWhereTheLayoutTypesThem) {
    for (const BoxAnswerCase& box : BoxAnswersOnLayouts()) {
        SCOPED_TRACE(box.name);
        SetLayout(box.layout, box.variant);
        if (::testing::Test::HasFatalFailure()) return;
        std::atomic<bool> answered{false};
        std::future<bool> typed = std::async(std::launch::async, TypeToTheBox, box, std::cref(answered));
        const int answer = MessageBoxW(nullptr, UTF16_TEXT("Would You Like To Run In FullScreen Mode?"),
                                       UTF16_TEXT("Start FullScreen"), MB_YESNO | MB_ICONQUESTION);
        answered = true;
        EXPECT_TRUE(typed.get()) << "the box got no answer from the keys";
        EXPECT_EQ(answer, box.answer);
    }
    SetLayout("us", "");
}

}  // namespace
}  // namespace vorntest
