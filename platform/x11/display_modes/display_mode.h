// What the display-mode module offers the rest of the layer about the screen's size.
#pragma once

#include <X11/Xlib.h>

namespace x11 {

// display_mode.cpp: at the connection's opening, before the program asks anything:
// a desktop left switched by programs that have all gone with their guardians is
// put back (desktop_record.h). A guardian does not look.
void PutBackDesktopLeftSwitched(Display* display);

// display_mode.cpp: the size of the screen now (after any switch), for placing and
// sizing fullscreen windows and centring message boxes.
void CurrentScreenSize(int* width, int* height);

// display_mode.cpp: the size of the X screen itself. Under XWayland it is the
// output's, larger than an emulated mode: a compositor may size a fullscreen window
// to the output rather than scale one of the mode's size.
void RootSize(int* width, int* height);

}  // namespace x11
