// What the GL module (device contexts, pixel formats as EGL configs, rendering
// contexts, swaps) offers the rest of the layer.
#pragma once

#include "platform/win32.h"

namespace wayland {

// Before the window's surface goes: its EGL surface and window and its frame
// callback go, and its context stops being current there.
void ReleaseWindowGl(HWND window);

}  // namespace wayland
