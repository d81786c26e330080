// What the display-mode module offers the rest of the layer about the screen's size.
#pragma once

#include <X11/Xlib.h>

namespace x11 {

struct MonitorChoice;  // display_mode_xrandr.h

// The monitor the program works on, and so the one a switch changes: the one its
// switch holds, else the one its last window was on, else (before its first window)
// the primary output's, else the one under the pointer. Win32 has its primary
// monitor's corner at (0, 0); this monitor's is the layer's (0, 0).
MonitorChoice ProgramMonitor();

// display_mode.cpp: at the connection's opening, before the program asks anything:
// a desktop left switched by programs that have all gone with their guardians is
// put back (desktop_record.h). A guardian does not look.
void PutBackDesktopLeftSwitched(Display* display);

// display_mode.cpp: the size of that monitor now (after any switch), for placing and
// sizing fullscreen windows and centring message boxes: Win32's screen size. Without
// XRandR, the whole screen's.
void CurrentScreenSize(int* width, int* height);

// Where that monitor's corner lies on the root window: what a window's position is
// measured from.
void MonitorOrigin(int* x, int* y);

// Its index for _NET_WM_FULLSCREEN_MONITORS; -1 when the server has no monitors to name.
int ProgramMonitorIndex();

// The root position of (a point inside) a window of the program that goes away:
// the monitor the program is on, for its next window and switch.
void NoteProgramWindowAt(int x, int y);

// display_mode.cpp: the size of the X screen itself. Under XWayland it is the
// output's, larger than an emulated mode: a compositor may size a fullscreen window
// to the output rather than scale one of the mode's size.
void RootSize(int* width, int* height);

}  // namespace x11
