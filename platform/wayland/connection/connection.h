// What the connection module offers the rest of the layer: the compositor's globals
// the layer binds, the output's mode, and the reading of events, which ends the
// program when the compositor goes away. The module's Connect is a layer call
// (wayland_layer.h).
#pragma once

#include <chrono>

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_seat;
struct wl_output;
struct wl_shm;
struct xdg_wm_base;
struct zxdg_decoration_manager_v1;
struct wp_viewporter;
struct zwp_idle_inhibit_manager_v1;
struct ext_idle_notifier_v1;

namespace wayland {

using Clock = std::chrono::steady_clock;

struct OutputMode {
    int width = 0;
    int height = 0;
};

struct Globals {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    xdg_wm_base* shell = nullptr;
    wl_seat* seat = nullptr;
    wl_output* output = nullptr;
    zxdg_decoration_manager_v1* decorations = nullptr;
    wp_viewporter* viewporter = nullptr;
    wl_shm* shm = nullptr;
    zwp_idle_inhibit_manager_v1* idleInhibit = nullptr;
    ext_idle_notifier_v1* idleNotifier = nullptr;
    OutputMode outputMode;  // the output's current mode, 0 x 0 until it says
    int outputScale = 1;    // pixels a surface unit on the output
};
Globals& Connection();
bool Connected();

// Reads and dispatches what the compositor has sent, waiting at most `wait` for
// the first of it. A connection that fails ends the program as a lost X server
// does: a line on standard error and exit status 1.
void PumpEvents(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
// Sends the requests made so far and waits until the compositor has answered them.
void RoundTrip();

}  // namespace wayland
