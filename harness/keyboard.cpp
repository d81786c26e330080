/*
 * Looks a key up by keysym name in the display's keyboard mapping and injects it through XTest,
 * flushing so that it leaves at once. A press is a down and an up with no pause between.
 */
#include "harness/keyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace vorntest {

namespace {
void FakeKey(Display* display, const std::string& keysymName, bool down) {
    const KeySym keysym = XStringToKeysym(keysymName.c_str());
    const KeyCode code = XKeysymToKeycode(display, keysym);
    // An unknown name or a keysym on no key ends here: nothing is sent.
    if (code == 0) return;
    XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
    XFlush(display);
}
}  // namespace

void PressKey(Display* display, const std::string& keysymName) {
    KeyDown(display, keysymName);
    KeyUp(display, keysymName);
}
void KeyDown(Display* display, const std::string& keysymName) { FakeKey(display, keysymName, true); }
void KeyUp(Display* display, const std::string& keysymName) { FakeKey(display, keysymName, false); }

}  // namespace vorntest
