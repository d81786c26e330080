// The GL module's own record of a device context whose pixel format is set: the
// GLX window OpenGL draws into through it. Only files in platform/x11/gl include this.
#pragma once

#include <GL/glx.h>

#include <ctime>

#include "platform/win32.h"
#include "platform/x11/windows/windows.h"

namespace x11 {

struct RenderTarget {
    HDC deviceContext = nullptr;
    const WindowVisibility* visibility = nullptr;  // the window's, read at every swap
    int pixelFormat = 0;        // 1-based: set once per window
    GLXFBConfig config = nullptr;
    GLXWindow glxWindow = 0;    // 0 once another client has destroyed the window
    timespec hiddenSwapInterval{0, 0};  // the refresh interval, read once each time the window is hidden
};

// swap_pacing.cpp: SwapBuffers of a window that cannot be seen (minimised or
// hidden): waits for the refresh interval, or until the server has something for
// the program.
void PaceHiddenSwap(RenderTarget& target);

}  // namespace x11
