// The DPMS requests of the screen-saver check, kept in a file of their own: the
// DPMS headers bring Xmd.h, whose BOOL clashes with the Win32 one.
#pragma once

#include <X11/Xlib.h>

namespace x11 {

struct PowerTimers {
    bool enabled = false;
    int level = 0;  // 0 on, 1 standby, 2 suspend, 3 off
    long standbyMs = 0;  // 0: the server never enters that level
    long suspendMs = 0;
    long offMs = 0;
};

// Whether the server has DPMS and its screen can be powered down.
bool HasPowerManagement(Display* display);

// False when the server did not answer.
bool ReadDpmsTimers(Display* display, PowerTimers* timers);

// Sets the power level now (0 on, 1 standby, 3 off); refused while DPMS is disabled.
void ForcePowerLevel(Display* display, int level);

}  // namespace x11
