// What the screen-saver module offers the rest of the layer.
#pragma once

#include "platform/win32.h"

namespace x11 {

// screen_saver.cpp: the cheap per-pass check behind PeekMessageW (a clock read on
// most passes); asks the window module's ScreenSaverTarget() shortly before the
// saver would start.
void PollScreenSaver();

// screen_saver.cpp: DefWindowProcW's action for SC_SCREENSAVE and SC_MONITORPOWER:
// lets the saver or the power-down happen as if nobody had been asked.
void AllowScreenSaver(WPARAM command, LPARAM lParam);

}  // namespace x11
