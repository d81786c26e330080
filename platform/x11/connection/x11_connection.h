// The X11 layer's one display connection and its error handling. Only files in
// platform/x11 include this (and with it Xlib).
#pragma once

#include <X11/Xlib.h>

namespace x11 {

// The connection, opened on first use (from $DISPLAY) with the layer's start-up:
// the error handlers, the atom table, the keyboard's auto-repeat. Null when no
// display can be opened, which is then said once on standard error, and after the
// layer's end; every call of the layer then fails as Win32 would.
Display* Connection();

// Whether the layer has its connection, opening it if need be: what the program's
// dispatcher (platform/linux) asks of each layer it may choose.
bool Connect();

// Something a module must undo on the connection at the layer's end: when the
// process exits, as Win32 takes a process's windows and contexts with it. The steps
// run in the reverse order of these calls, while the connection still serves.
void AtLayerEnd(void (*step)());

// Catches the X errors of the requests made while it lives, so that a failed
// request becomes a failed call instead of ending the process. Nests.
//
// The layer's one error handler is installed with the connection and stays: errors
// of its connection outside any trap are dropped, errors of other connections in
// the process go to the handler that was there before. With VORNGL_DEBUG_X11=1
// every trapped or dropped error is written to standard error.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits for the server to answer every request made so far and tells whether
    // any of them failed since the trap was set.
    bool Failed();

private:
    Display* display_;
    unsigned char errorCode_ = 0;  // the first error caught; the layer's handler writes it
    unsigned char* outerError_;    // the enclosing trap's, which gets this one's error too
};

}  // namespace x11
