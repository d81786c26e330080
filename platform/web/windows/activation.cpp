// The activation and the keyboard focus as Win32 keeps them (the Win32 model's),
// with the messages of each change; SetForegroundWindow and SetFocus; minimise and
// restore, which the tab's visibility stands for.
#include "platform/web/page/page.h"
#include "platform/web/windows/windows.h"
#include "platform/win32_model/activation.h"
#include "platform/win32_model/focus.h"

namespace web {
namespace {

bool Live(HWND handle) { return FindWindow(handle) != nullptr; }

// The page's key events are stamped with whether a window has the focus.
void FocusMoved(HWND handle) { NoteKeyboardWindow(handle != nullptr); }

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

// The page's title is the active window's.
void Activate(HWND handle) {
    activation.Activate(handle);
    if (const WindowRecord* window = FindWindow(handle); window != nullptr && !window->title.empty()) {
        vornglWindowsSetTitle(window->title.c_str());
    }
}

void Deactivate(HWND handle) { activation.Deactivate(handle); }

void MoveFocus(HWND handle) { activation.MoveFocus(handle); }

void ForgetActivationAndFocusOf(HWND handle) { activation.Forget(handle); }

void Minimise(HWND handle) {
    WindowRecord* window = FindWindow(handle);
    if (window == nullptr || window->minimised) return;
    window->minimised = true;
    activation.Minimise(handle);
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
