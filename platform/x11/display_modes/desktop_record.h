// The desktop's own configuration, shared by every program on the screen that
// switches the display mode. Win32 keeps the desktop's mode in one place for the
// whole system, so that ChangeDisplaySettingsW(NULL, 0) puts back that mode and
// never another program's temporary one. X has no such place: the first program
// that switches records the configuration in force on the root window, every
// later one finds it there, and whoever puts it back removes it. So the record
// exists exactly while a temporary mode may be in force.
//
// Every call here expects the caller to hold the server (ServerGrab), so that no
// other program reads the screen or the record between two of them.
#pragma once

#include <X11/Xlib.h>

#include <optional>

#include "platform/decisions/display_mode_plan.h"

namespace x11 {
using namespace decisions;

// Before a switch: records the configuration in force as the desktop's, unless a
// desktop is recorded already (the screen may then show another program's mode).
void KeepDesktopRecorded(Display* display, const Configuration& inForce);

// Puts the recorded desktop back and removes the record; true when nothing is
// recorded (the desktop is in force already). False when the server refused, and
// the record stays for the next attempt.
bool PutBackRecordedDesktop(Display* display);

}  // namespace x11
