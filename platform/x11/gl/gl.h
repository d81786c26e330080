// What the GL module (device contexts' pixel formats, rendering contexts, swaps)
// offers the rest of the layer: it keeps a GLX drawable for each device context
// that has a pixel format, and lets it go with its window.
#pragma once

#include "platform/win32.h"

namespace x11 {

// Called before the X window goes: the GLX drawable goes with it.
void ReleaseWindowDrawable(HDC deviceContext);
// Another client destroyed the window: nothing drawn into it can be seen.
void ForgetDrawableOfDeadWindow(HDC deviceContext);

}  // namespace x11
