// The one place where the layer's modules are joined where a lower one must tell a
// higher one of something. The connection binds the seat whose keyboard and pointer
// the input module takes; the window module is called by GL, the screen saver, input
// and the message box, and when a window ends or loses the focus, or the cursor's
// counter changes, they must hear of it; the keyboard and the pointer give the box
// its keys and clicks. Each tells through these watchers instead of calling them.
#include "platform/wayland/connection/layer_watchers.h"
#include "platform/wayland/gl/gl.h"
#include "platform/wayland/input/input.h"
#include "platform/wayland/message_box/message_box.h"
#include "platform/wayland/screen_saver/screen_saver.h"
#include "platform/wayland/windows/windows.h"

namespace wayland {

namespace {

void StartSeatInput(wl_seat* seat, std::uint32_t capabilities) {
    StartKeyboard(seat, capabilities);
    StartPointer(seat, capabilities);
}

// The GL module's EGL surface goes before the surface it draws on, then the saver's
// inhibitor on that surface.
void ReleaseWhatTheWindowHolds(HWND window) {
    ReleaseWindowGl(window);
    ForgetWindowForSaver(window);
}

}  // namespace

// constexpr: set before any code runs, whatever the order of the files' start-up.
constexpr LayerWatchers layerWatchers = {
    StartSeatInput,             // seatCapabilitiesChanged
    ForgetOutput,               // outputRemoved
    DispatchDecorations,        // eventsPumped
    ReleaseWhatTheWindowHolds,  // windowEnding
    ForgetPostedMessages,       // windowEnded
    StopKeyRepeat,              // focusLost
    CursorCountChanged,         // cursorCountChanged
    IsBoxSurface,               // isBoxSurface
    BoxGetsKeyboard,            // boxGetsKeyboard
    BoxKey,                     // boxKey
    BoxPointerButton,           // boxPointerButton
};

}  // namespace wayland
