// How large a window's client area may become. Any client can resize a window, and
// a window manager may: the layer says the bound in the size hints, and a larger
// X window is taken as the bound, both in WM_SIZE and in what OpenGL draws into.
//
// Three things set it:
// - the screen: no pixel beyond it can be seen, and a software renderer pays for
//   every pixel it draws (16384 x 16384 takes seconds a frame), which would keep
//   the program from reading its keys;
// - GL_MAX_VIEWPORT_DIMS: the largest drawing the GL takes (known once a context
//   has been current);
// - the X connection: Mesa's software path puts every frame with XPutImage, whose
//   byte count Xlib keeps in an int. At 32767 x 32767 x 4 bytes it overflows, and
//   xcb aborts the program ("write_vec: Assertion `n == 0' failed"). Xlib itself
//   splits a smaller image into requests of at most the server's maximum request
//   length, so that length bounds nothing further.
#include <GL/gl.h>

#include <X11/Xutil.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/display_modes/display_mode.h"
#include "platform/x11/windows/window_record.h"

namespace x11 {

namespace {

constexpr int bytesPerPixel = 4;  // what a 24- or 32-bit visual's image takes
constexpr std::int64_t largestImageBytes = INT_MAX;

Size glLimit{INT_MAX, INT_MAX};  // until a context has been current
bool glLimitKnown = false;

Size LargestClientArea() {
    Size bound = glLimit;
    int screenWidth = 0, screenHeight = 0;
    RootSize(&screenWidth, &screenHeight);
    if (screenWidth > 0 && screenHeight > 0) {
        bound.width = std::min(bound.width, screenWidth);
        bound.height = std::min(bound.height, screenHeight);
    }
    return bound;
}

}  // namespace

Size BoundedClientArea(int width, int height) {
    const Size bound = LargestClientArea();
    Size size{std::clamp(width, 0, bound.width), std::clamp(height, 0, bound.height)};
    const std::int64_t rowBytes = static_cast<std::int64_t>(std::max(size.width, 1)) * bytesPerPixel;
    if (rowBytes * size.height > largestImageBytes) size.height = static_cast<int>(largestImageBytes / rowBytes);
    return size;
}

void SayLargestClientArea(Display* display, const WindowRecord* record) {
    XSizeHints* hints = XAllocSizeHints();
    long supplied = 0;
    if (!XGetWMNormalHints(display, record->xid, hints, &supplied)) hints->flags = 0;
    const Size largest = BoundedClientArea(INT_MAX, INT_MAX);
    if ((hints->flags & PMaxSize) == 0) {
        hints->max_width = largest.width;
        hints->max_height = largest.height;
    }
    hints->flags |= PMaxSize;
    hints->max_width = std::min(hints->max_width, largest.width);
    hints->max_height = std::min(hints->max_height, largest.height);
    XSetWMNormalHints(display, record->xid, hints);
    XFree(hints);
}

void LearnGlLimit(HDC deviceContext) {
    if (glLimitKnown) return;
    glLimitKnown = true;
    GLint dims[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    if (dims[0] > 0 && dims[1] > 0) glLimit = Size{dims[0], dims[1]};
    if (const WindowRecord* record = FindDeviceContext(deviceContext)) SayLargestClientArea(Connection(), record);
}

}  // namespace x11
