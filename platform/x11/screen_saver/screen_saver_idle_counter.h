// The server's idle time from the SYNC extension's IDLETIME counter, for servers
// without MIT-SCREEN-SAVER (XWayland). Kept in a file of its own: the SYNC header
// brings Xmd.h, whose BOOL clashes with the Win32 one.
#pragma once

#include <X11/Xlib.h>

namespace x11 {

// The counter's id, or 0 when the server has no SYNC extension or no IDLETIME.
unsigned long FindIdleCounter(Display* display);

// Milliseconds since the last user input; false when the server did not answer.
bool ReadIdleCounter(Display* display, unsigned long counter, long* idleMs);

}  // namespace x11
