// SetFocus as Win32 answers it. The layer keeps the activation and the focus, and
// sends the messages of each change; this is the order of the steps and the answer.
#pragma once

#include "platform/win32.h"

namespace win32_model {

struct FocusCalls {
    HWND (*focusWindow)();  // the window that has the focus; null for none
    bool (*isWindow)(HWND window);
    // The activation moves to the window, with its messages; false when its
    // procedure destroyed it meanwhile.
    bool (*activate)(HWND window);
    // The focus moves to the window (null: to none), with WM_KILLFOCUS and
    // WM_SETFOCUS; false when the window's procedure destroyed it meanwhile.
    bool (*moveFocus)(HWND window);
};

// SetFocus: the window that had the focus. A null window takes the focus away; any
// other is activated first, as Win32 activates the top-level window it gives the
// focus to. Null for a window that does not exist, or that its procedure destroys
// on the way: Win32 gives up then.
HWND SetFocusBy(const FocusCalls& calls, HWND window);

}  // namespace win32_model
