// The activation and the keyboard focus as Win32 keeps them, with the messages of
// each change; SetForegroundWindow and SetFocus; minimise and restore, which the
// tab's visibility stands for.
#include "platform/handle_values.h"
#include "platform/web/page/page.h"
#include "platform/web/windows/windows.h"
#include "platform/win32_model/focus.h"

namespace web {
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
    if (const WindowRecord* window = FindWindow(handle); window != nullptr && !window->title.empty()) {
        vornglWindowsSetTitle(window->title.c_str());
    }
}

void Deactivate(HWND handle) {
    if (activeWindow == handle && handle != nullptr) {
        activeWindow = nullptr;
        SendToWindow(handle, WM_ACTIVATE, ActivationState(WA_INACTIVE), 0);
    }
    if (focusWindow == handle && handle != nullptr) {
        focusWindow = nullptr;
        NoteKeyboardWindow(false);
        SendToWindow(handle, WM_KILLFOCUS, 0, 0);
    }
}

void MoveFocus(HWND handle) {
    if (focusWindow == handle) return;
    if (handle != nullptr && FindWindow(handle) == nullptr) return;  // destroyed by a procedure meanwhile
    HWND previous = focusWindow;
    focusWindow = handle;
    NoteKeyboardWindow(handle != nullptr);
    if (FindWindow(previous) != nullptr) SendToWindow(previous, WM_KILLFOCUS, HandleValue(handle), 0);
    if (handle != nullptr) SendToWindow(handle, WM_SETFOCUS, HandleValue(previous), 0);
}

void ForgetActivationAndFocusOf(HWND handle) {
    if (activeWindow == handle) activeWindow = nullptr;
    if (focusWindow == handle) {
        focusWindow = nullptr;
        NoteKeyboardWindow(false);
    }
}

void Minimise(HWND handle) {
    WindowRecord* window = FindWindow(handle);
    if (window == nullptr || window->minimised) return;
    window->minimised = true;
    if (activeWindow == handle) {
        activeWindow = nullptr;
        SendToWindow(handle, WM_ACTIVATE, static_cast<WPARAM>(MAKELPARAM(WA_INACTIVE, 1)), 0);  // the high word: minimised
    }
    if (focusWindow == handle) {
        focusWindow = nullptr;
        SendToWindow(handle, WM_KILLFOCUS, 0, 0);
    }
    SendToWindow(handle, WM_SIZE, SIZE_MINIMIZED, 0);
}

void Restore(HWND handle) {
    WindowRecord* window = FindWindow(handle);
    if (window == nullptr || !window->minimised) return;
    window->minimised = false;
    SendToWindow(handle, WM_SIZE, SIZE_RESTORED, SizeParameter(window->width, window->height));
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

}  // namespace web
