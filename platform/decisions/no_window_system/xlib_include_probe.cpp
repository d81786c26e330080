// Built only by the decisions_stay_xlib_free test, with the decisions' flags:
// the build has to fail on the include below.
#include <X11/Xlib.h>

int ProbeDisplayCount(Display* display) { return display != nullptr; }
