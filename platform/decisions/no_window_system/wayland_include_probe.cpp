// Built only by the decisions_stay_wayland_free test, with the decisions' flags:
// the build has to fail on the include below.
#include <wayland-client.h>

int ProbeDisplayCount(wl_display* display) { return display != nullptr; }
