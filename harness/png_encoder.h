// A minimal PNG writer for screenshots: 8-bit RGB, unfiltered rows, zlib-compressed.
#pragma once

#include <string>
#include <vector>

#include "harness/pixels.h"

namespace vorntest {

// Writes the pixels (row by row, top first) as a PNG file; false on any failure.
bool WritePng(const std::string& path, int width, int height, const std::vector<Pixel>& pixels);

}  // namespace vorntest
