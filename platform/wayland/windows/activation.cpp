// The activation and the keyboard focus as Win32 keeps them, with the messages of
// each change; SetForegroundWindow and SetFocus.
#include "platform/wayland/connection/layer_watchers.h"
#include "platform/wayland/wayland_layer.h"
#include "platform/wayland/windows/window_steps.h"
#include "platform/win32_model/focus.h"

namespace wayland {
namespace {

HWND activeWindow = nullptr;
HWND focusWindow = nullptr;

WPARAM ActivationState(WORD state) { return static_cast<WPARAM>(state); }

bool Live(HWND handle) { return FindWindow(handle) != nullptr; }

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

HWND ActiveWindow() { return activeWindow; }
HWND FocusWindow() { return focusWindow; }

void Activate(HWND handle) {
    if (activeWindow == handle || FindWindow(handle) == nullptr) return;
    HWND previous = activeWindow;
    activeWindow = handle;
    if (FindWindow(previous) != nullptr) SendToWindow(previous, WM_ACTIVATE, ActivationState(WA_INACTIVE), 0);
    SendToWindow(handle, WM_ACTIVATE, ActivationState(WA_ACTIVE), 0);
}

void Suspend(HWND handle) {
    if (FindWindow(handle) == nullptr) return;
    if (activeWindow == handle) {
        activeWindow = nullptr;
        SendToWindow(handle, WM_ACTIVATE, static_cast<WPARAM>(MAKELPARAM(WA_INACTIVE, 1)), 0);  // the high word: minimised
    }
    if (focusWindow == handle) {
        focusWindow = nullptr;
        layerWatchers.focusLost();
        SendToWindow(handle, WM_KILLFOCUS, 0, 0);
    }
    SendToWindow(handle, WM_SIZE, SIZE_MINIMIZED, 0);
}

void Resume(HWND handle) {
    WindowRecord* window = FindWindow(handle);
    if (window == nullptr) return;
    SendToWindow(handle, WM_SIZE, SIZE_RESTORED, SizeParameter(window->width, window->height));
}

void Deactivate(HWND handle) {
    if (activeWindow == handle && handle != nullptr) {
        activeWindow = nullptr;
        SendToWindow(handle, WM_ACTIVATE, ActivationState(WA_INACTIVE), 0);
    }
    if (focusWindow == handle && handle != nullptr) {
        focusWindow = nullptr;
        layerWatchers.focusLost();
        SendToWindow(handle, WM_KILLFOCUS, 0, 0);
    }
}

void MoveFocus(HWND handle) {
    if (focusWindow == handle) return;
    if (handle != nullptr && FindWindow(handle) == nullptr) return;  // destroyed by a procedure meanwhile
    HWND previous = focusWindow;
    focusWindow = handle;
    if (FindWindow(previous) != nullptr) SendToWindow(previous, WM_KILLFOCUS, HandleValue(handle), 0);
    if (handle != nullptr) SendToWindow(handle, WM_SETFOCUS, HandleValue(previous), 0);
}

void ForgetActivationAndFocusOf(HWND handle) {
    if (activeWindow == handle) activeWindow = nullptr;
    if (focusWindow == handle) {
        focusWindow = nullptr;
        layerWatchers.focusLost();
    }
}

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
