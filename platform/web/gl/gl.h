// What the GL module offers the modules above it.
#pragma once

#include "platform/win32.h"

namespace web {

// The window is ending: its rendering contexts lose it as their drawable, and the
// one current on it is made not current.
void ReleaseWindowGl(HWND window);

}  // namespace web
