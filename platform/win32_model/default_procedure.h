// The part of DefWindowProcW that is Win32's own: which messages close and destroy
// a window, what Alt+F4 posts, which system commands reach the screen saver. The
// layer gives it the calls it makes on the layer's own windows.
#pragma once

#include "platform/win32.h"

namespace win32_model {

struct DefaultProcedureCalls {
    BOOL (*destroyWindow)(HWND window);
    // SendMessageW: the window procedure runs now; 0 for a window that is not there.
    LRESULT (*sendMessage)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // PostMessageW: false for a window that is not there, or a full queue.
    bool (*postMessage)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // SC_SCREENSAVE or SC_MONITORPOWER (wParam, whole) reached the default: the
    // window lets the screen saver start or the monitor power down.
    void (*screenSaverCommand)(WPARAM command, LPARAM lParam);
};

// DefWindowProcW: WM_NCCREATE goes on (TRUE); WM_CLOSE destroys the window; a
// WM_SYSKEYDOWN of F4 whose key data has the context code (Alt held) posts
// WM_SYSCOMMAND SC_CLOSE; WM_SYSCOMMAND SC_CLOSE sends WM_CLOSE; every other
// message is left alone (0).
LRESULT DefaultWindowProcedure(const DefaultProcedureCalls& calls, HWND window, UINT message, WPARAM wParam,
                               LPARAM lParam);

}  // namespace win32_model
