// The key table on the X11 layer: real keys by XTest on a private Xvfb, its keymap
// set with setxkbmap as a user sets a layout.
#include "tests/x11/layer_harness.h"  // gtest before X11 and its macros

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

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

class X11KeyTableTest : public ::testing::Test {
protected:
    // The server's keymap, as `setxkbmap` sets a user's, then a focused window of the
    // layer that has read the server's notice of it.
    void TypeTable(const LayoutTable& table) {
        const std::string command = "setxkbmap -rules evdev -model pc105 -layout " + table.layout;
        ASSERT_EQ(SharedServer().Run(command), 0) << command;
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

}  // namespace
}  // namespace vorntest
