// The activation and the keyboard focus as Win32 keeps them (the Win32 model's),
// with the messages of each change; SetForegroundWindow and SetFocus; the suspended
// state as a minimise.
#include "platform/wayland/connection/layer_watchers.h"
#include "platform/wayland/wayland_layer.h"
#include "platform/wayland/windows/window_steps.h"
#include "platform/win32_model/activation.h"
#include "platform/win32_model/focus.h"

namespace wayland {
namespace {

bool Live(HWND handle) { return FindWindow(handle) != nullptr; }

// The focus gone from every window: the key repeat stops.
void FocusMoved(HWND handle) {
    if (handle == nullptr) layerWatchers.focusLost();
}

win32_model::Activation activation({SendToWindow, Live, FocusMoved});

constexpr win32_model::FocusCalls focusCalls = {
    FocusWindow,
    Live,
    [](HWND handle) {
        Activate(handle);
        return Live(handle);
    },
    [](HWND handle) {
        MoveFocus(handle);
        return handle == nullptr || Live(handle);
    },
};

}  // namespace

HWND ActiveWindow() { return activation.Active(); }
HWND FocusWindow() { return activation.Focus(); }

void Activate(HWND handle) { activation.Activate(handle); }

void Suspend(HWND handle) { activation.Minimise(handle); }

void Resume(HWND handle) {
    WindowRecord* window = FindWindow(handle);
    if (window == nullptr) return;
    SendToWindow(handle, WM_SIZE, SIZE_RESTORED, SizeParameter(window->width, window->height));
}

void Deactivate(HWND handle) { activation.Deactivate(handle); }

void MoveFocus(HWND handle) { activation.MoveFocus(handle); }

void ForgetActivationAndFocusOf(HWND handle) { activation.Forget(handle); }

// The activation brings the focus with it, as on Win32; a window its procedure
// destroys meanwhile gets nothing more, and the call succeeds all the same.
BOOL SetForegroundWindow(HWND handle) {
    if (FindWindow(handle) == nullptr) return FALSE;
    Activate(handle);
    MoveFocus(handle);
    return TRUE;
}

HWND SetFocus(HWND handle) { return win32_model::SetFocusBy(focusCalls, handle); }

}  // namespace wayland
