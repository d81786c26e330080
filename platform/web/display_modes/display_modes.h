// What the display-mode module offers the modules above it.
#pragma once

#include "platform/win32.h"

namespace web {

// Sent to every window when the display's mode changes under the program.
constexpr UINT WM_DISPLAYCHANGE = 0x007E;

// The browser left fullscreen on its own (its Escape, the user): what Win32 sends
// when another program puts the desktop's mode back.
void BrowserLeftFullscreen();

}  // namespace web
