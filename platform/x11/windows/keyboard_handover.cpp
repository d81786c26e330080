// The keyboard while the program replaces its focused window (F1 tears the window
// down and makes the next one). Win32 keeps the input of that moment in the thread's
// queue for whichever window has the focus when it is read. On X the keys would go
// to wherever the focus is meanwhile: the root, the window manager's own window, or
// a window of the program's that the window manager, lagging behind, focuses after
// the program has destroyed it. So from the moment the focused window goes until
// the next window of the program's has the focus, the program holds the keyboard:
// keys that would reach another client come to it, reported on the root window,
// and together with those that reach a window of its own that has gone by the time
// they are read, they are the thread's input, read by the next window
// (input/messages.cpp). The hold is short: it ends when the next window takes the
// focus or a box comes up, and otherwise at the first look for messages or event a
// second after it began (PeekMessageW looks at every pass of the program's loop, a
// box's loop at every event), so that a window that never gets the focus cannot keep
// the user's keyboard. Only a program that stops looking keeps it longer.
#include <ctime>

#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/windows/window_record.h"

namespace x11 {

namespace {

constexpr time_t longestHold = 1;  // seconds

bool holding = false;
timespec holdEnds{0, 0};

timespec Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

bool Before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

}  // namespace

void HoldKeyboardForHandover(Display* display) {
    // owner_events: keys for the program's own windows (the next one, a box) reach them as usual.
    holding = XGrabKeyboard(display, DefaultRootWindow(display), True, GrabModeAsync, GrabModeAsync, CurrentTime) ==
              GrabSuccess;
    holdEnds = Now();
    holdEnds.tv_sec += longestHold;
}

void ReleaseKeyboardAfterHandover() {
    if (!holding) return;
    holding = false;
    Display* display = Connection();
    XUngrabKeyboard(display, CurrentTime);
    XFlush(display);
}

void ReleaseKeyboardIfHeldTooLong() {
    if (holding && Before(holdEnds, Now())) ReleaseKeyboardAfterHandover();
}

}  // namespace x11
