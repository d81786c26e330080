// The one place where the layer's modules are joined where a lower one must tell a
// higher one of something. The window module is called by input, GL, the screen
// saver and the message box; when a window ends or loses the activation, they must
// hear of it, and it tells them through these watchers instead of calling them. The
// connection opens under every module: the display modes then look for a desktop
// left switched.
#include "platform/x11/connection/connection_watchers.h"
#include "platform/x11/display_modes/display_mode.h"
#include "platform/x11/gl/gl.h"
#include "platform/x11/input/input.h"
#include "platform/x11/windows/window_watchers.h"

namespace x11 {

namespace {

// Keys typed between the focused window's end and the next window's focus are the
// thread's input, for the next window.
void KeepKeysForNextWindow(HWND window) {
    OpenKeyboardGap();
    KeepKeyMessagesOf(window);
}

}  // namespace

// constexpr: set before any code runs, whatever the order of the files' start-up.
constexpr ConnectionWatchers connectionWatchers = {
    PutBackDesktopLeftSwitched,  // opened
};

constexpr WindowWatchers windowWatchers = {
    ReleaseWindowDrawable,   // windowEnding
    DiscardMessagesFor,      // windowEnded
    KeepKeysForNextWindow,   // focusedWindowEnding
    ForgetHeldKeys,          // activationLost
};

}  // namespace x11
