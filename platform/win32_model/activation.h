// The thread's active window and keyboard focus as Win32 keeps them, with the
// messages each change sends. A layer keeps one for the program, gives it the calls
// it makes on its own windows, and hears of every move of the focus (its keyboard
// follows the focus).
#pragma once

#include "platform/win32.h"

namespace win32_model {

struct ActivationCalls {
    // SendMessageW: the window procedure runs now; 0 for a window that is not there.
    LRESULT (*send)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool (*isWindow)(HWND window);
    // The focus is now this window's (null: no window's).
    void (*focusMoved)(HWND window);
};

class Activation {
public:
    constexpr explicit Activation(const ActivationCalls& calls) : calls_(calls) {}

    HWND Active() const { return active_; }
    HWND Focus() const { return focus_; }

    // WM_ACTIVATE (inactive) to the window that had the activation, then (active) to
    // this one; nothing for a window that is not there or has it already.
    void Activate(HWND window);
    // The window loses the activation and the focus, where it has them.
    void Deactivate(HWND window);
    // WM_KILLFOCUS to the window that had the focus, WM_SETFOCUS to this one (null:
    // the focus to none); nothing for a window its procedure destroyed meanwhile.
    void MoveFocus(HWND window);
    // Minimised: WM_ACTIVATE (inactive, with the minimised high word) if it was
    // active, WM_KILLFOCUS if it had the focus, then WM_SIZE SIZE_MINIMIZED.
    void Minimise(HWND window);
    // A window that has gone: forgotten without a message.
    void Forget(HWND window);

private:
    void LoseFocus(HWND window);

    ActivationCalls calls_;
    HWND active_ = nullptr;
    HWND focus_ = nullptr;
};

}  // namespace win32_model
