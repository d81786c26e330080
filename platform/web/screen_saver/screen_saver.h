// What the screen-saver module offers the modules above it.
#pragma once

#include <chrono>

#include "platform/win32.h"

namespace web {

using Clock = std::chrono::steady_clock;

// Asks the program's window about the screen saver when the schedule says so.
void PollScreenSaver(Clock::time_point now);
// The milliseconds until the next look, for a wait that must not outlast it.
int MillisecondsUntilSaverLook(Clock::time_point now);
// DefWindowProcW was handed SC_SCREENSAVE or SC_MONITORPOWER: the window lets the
// screen blank.
void ScreenSaverCommandPassedOn();
// The window is ending: it holds the screen awake no more.
void ForgetWindowForSaver(HWND window);

}  // namespace web
