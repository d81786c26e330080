// Title bars where the compositor draws none: libdecor's frame (its plugin draws the
// bar, the buttons and the borders on subsurfaces of the window's own surface).
#include <cstdio>

#include <libdecor.h>
#include <wayland-client.h>

#include "platform/wayland/wayland_state.h"

namespace wayland {
namespace {

libdecor* context = nullptr;
bool contextTried = false;

void DecorationError(libdecor*, libdecor_error, const char* message) {
    std::fprintf(stderr, "vorngl: window decorations: %s\n", message != nullptr ? message : "failed");
    std::fflush(stderr);
}

}  // namespace

libdecor* ClientSideDecorations() {
    // A compositor that decorates its toplevels itself is asked to, through
    // xdg-decoration; libdecor is for the others.
    if (contextTried || !Connected() || Connection().decorations != nullptr) return context;
    contextTried = true;
    static libdecor_interface contextInterface{};
    contextInterface.error = DecorationError;
    context = libdecor_new(Connection().display, &contextInterface);
    // libdecor binds its globals from its own registry, then its plugin binds its own.
    if (context != nullptr) {
        RoundTrip();
        RoundTrip();
    }
    return context;
}

}  // namespace wayland
