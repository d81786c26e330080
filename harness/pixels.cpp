/*
 * Turns areas of the X screen into 8-bit RGB pixels, either for chosen points or for a whole PNG.
 * Both entry points fetch one rectangle of the root window in a single XGetImage, convert it
 * through PixelOf and free the image. Since the root is read, a window lying on top shows in the
 * result.
 */
#include "harness/pixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "harness/png_encoder.h"
#include "harness/window_inspection.h"

namespace vorntest {

namespace {

// Each mask gives its channel's place and range. For mask 0xF800 the shift is 11 and the top value
// 31, so a stored 16 becomes 16 * 255 / 31 = 131. A zero mask must return early, as the shift loop
// would find no set bit to stop at.
Pixel PixelOf(XImage* image, int x, int y) {
    const unsigned long value = XGetPixel(image, x, y);
    auto channel = [value](unsigned long mask) {
        if (mask == 0) return 0;
        int shift = 0;
        while (((mask >> shift) & 1) == 0) ++shift;
        const unsigned long bits = mask >> shift;
        return static_cast<int>(((value & mask) >> shift) * 255 / bits);
    };
    return Pixel{channel(image->red_mask), channel(image->green_mask), channel(image->blue_mask)};
}

}  // namespace

std::vector<Pixel> ReadPixels(Display* display, Window window, const std::vector<std::pair<int, int>>& points) {
    std::vector<Pixel> pixels;
    const Geometry geometry = WindowGeometry(display, window);
    if (geometry.width <= 0) return pixels;
    XImage* image = XGetImage(display, DefaultRootWindow(display), geometry.x, geometry.y,
                              static_cast<unsigned>(geometry.width), static_cast<unsigned>(geometry.height), AllPlanes,
                              ZPixmap);
    if (image == nullptr) return pixels;
    for (const auto& [x, y] : points) {
        // Points outside the window are dropped, so the result can be shorter than the list and
        // its indexes then no longer match.
        if (x >= 0 && y >= 0 && x < geometry.width && y < geometry.height) pixels.push_back(PixelOf(image, x, y));
    }
    XDestroyImage(image);
    return pixels;
}

bool SaveScreenshot(Display* display, Window window, const std::string& path) {
    Geometry area = window ? WindowGeometry(display, window)
                           : Geometry{0, 0, DisplayWidth(display, DefaultScreen(display)),
                                      DisplayHeight(display, DefaultScreen(display))};
    if (!window) {
        Window root;
        int x, y;
        unsigned int width, height, border, depth;
        // The server is asked for the root's present size, because DisplayWidth and DisplayHeight
        // can still hold the size from when the connection was opened.
        XGetGeometry(display, DefaultRootWindow(display), &root, &x, &y, &width, &height, &border, &depth);
        area.width = static_cast<int>(width);
        area.height = static_cast<int>(height);
    }
    if (area.width <= 0 || area.height <= 0) return false;
    XImage* image = XGetImage(display, DefaultRootWindow(display), area.x, area.y, static_cast<unsigned>(area.width),
                              static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    std::vector<Pixel> pixels;
    pixels.reserve(static_cast<size_t>(area.width) * area.height);
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x) pixels.push_back(PixelOf(image, x, y));
    XDestroyImage(image);
    return WritePng(path, area.width, area.height, pixels);
}

}  // namespace vorntest
