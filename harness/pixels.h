// The screen's pixels as any client reads them, and screenshots of them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "harness/x_names.h"

namespace vorntest {

struct Pixel {
    int red, green, blue;
};
// The window's pixels read from the screen (root window coordinates are not needed).
std::vector<Pixel> ReadPixels(Display* display, Window window, const std::vector<std::pair<int, int>>& points);
// Saves a PNG of the window (or the whole screen when window is 0) to path.
bool SaveScreenshot(Display* display, Window window, const std::string& path);

}  // namespace vorntest
