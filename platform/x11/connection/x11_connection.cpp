#include "platform/x11/connection/x11_connection.h"

#include <X11/XKBlib.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>

namespace {

Display* connection = nullptr;
bool connectionTried = false;
X11ErrorTrap* innermostTrap = nullptr;

// An error outside any trap belongs to a request whose result nobody tests
// (a property on a window that has just gone, say): it is dropped, never fatal.
int HandleX11ErrorOutsideTrap(unsigned char) { return 0; }

// Said once, before any box text, as X programs do: without it a start with no
// display would show only the boxes' texts, and the user could not tell why.
void ReportNoDisplay() {
    const char* name = XDisplayName(nullptr);  // $DISPLAY, or empty when it is not set
    if (name[0] == '\0') {
        std::fputs("vorngl: cannot open the X display: DISPLAY is not set.\n", stderr);
    } else {
        std::fprintf(stderr, "vorngl: cannot open the X display \"%s\".\n", name);
    }
    std::fflush(stderr);
}

int HandleLostConnection(Display*) {
    std::fputs("vorngl: the connection to the X display was lost; the program ends.\n", stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

// The server may close the connection (killed, or XKillClient) while a request is
// on its way; the write would then raise SIGPIPE and end the process before Xlib
// could call the handler above. Ignored, the write fails and the handler speaks.
// A disposition the process was given on purpose is left alone.
void IgnoreBrokenPipe() {
    struct sigaction current = {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        signal(SIGPIPE, SIG_IGN);
    }
}

}  // namespace

int HandleX11Error(Display*, XErrorEvent* error) {
    if (innermostTrap == nullptr) {
        return HandleX11ErrorOutsideTrap(error->error_code);
    }
    if (innermostTrap->errorCode_ == 0) {
        innermostTrap->errorCode_ = error->error_code;
    }
    return 0;
}

Display* X11Display() {
    if (!connectionTried) {
        connectionTried = true;
        IgnoreBrokenPipe();
        connection = XOpenDisplay(nullptr);
        if (connection == nullptr) {
            ReportNoDisplay();
        } else {
            XSetErrorHandler(HandleX11Error);
            XSetIOErrorHandler(HandleLostConnection);
            // A held key then repeats key presses with one release at the end, as on Win32.
            Bool supported = False;
            XkbSetDetectableAutoRepeat(connection, True, &supported);
        }
    }
    return connection;
}

X11ErrorTrap::X11ErrorTrap(Display* display) : display_(display), outer_(innermostTrap) {
    if (display_ != nullptr) {
        XSync(display_, False);  // errors of earlier requests are not ours
    }
    innermostTrap = this;
}

X11ErrorTrap::~X11ErrorTrap() {
    if (display_ != nullptr) {
        XSync(display_, False);
    }
    innermostTrap = outer_;
    if (outer_ != nullptr && outer_->errorCode_ == 0) {
        outer_->errorCode_ = errorCode_;
    }
}

bool X11ErrorTrap::Failed() {
    if (display_ != nullptr) {
        XSync(display_, False);
    }
    return errorCode_ != 0;
}
