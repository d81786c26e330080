// What the connection module offers the rest of the layer: the compositor's globals
// the layer binds, every output and the one the program is on, and the reading of
// events, which ends the program when the compositor goes away. The module's Connect is a layer call
// (wayland_layer.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_seat;
struct wl_output;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;
struct wp_fractional_scale_manager_v1;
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

// One wl_output while the compositor offers it, with xdg-output's name and logical
// geometry where that is offered.
struct Output {
    wl_output* proxy = nullptr;
    zxdg_output_v1* described = nullptr;
    std::uint32_t globalName = 0;
    OutputMode mode;  // the current mode in pixels, 0 x 0 until it says
    int scale = 1;    // pixels a surface unit
    std::string name;  // "HEADLESS-2", "DP-1"; empty where neither xdg-output nor wl_output 4 says
    int logicalX = 0, logicalY = 0, logicalWidth = 0, logicalHeight = 0;  // 0 x 0 where not said
};

struct Globals {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    xdg_wm_base* shell = nullptr;
    wl_seat* seat = nullptr;
    zxdg_output_manager_v1* outputManager = nullptr;
    wp_fractional_scale_manager_v1* fractionalScale = nullptr;
    zxdg_decoration_manager_v1* decorations = nullptr;
    wp_viewporter* viewporter = nullptr;
    wl_shm* shm = nullptr;
    zwp_idle_inhibit_manager_v1* idleInhibit = nullptr;
    ext_idle_notifier_v1* idleNotifier = nullptr;
    // Every output offered, in the order they came; an output removed is released
    // and gone from here before anything else hears of it.
    std::vector<std::unique_ptr<Output>> outputs;
};
Globals& Connection();
bool Connected();

// The output the program is on: the one a window of the program (or its box)
// entered last and has not left, which outlives the window, so that the next one
// (F1's) goes there too; before any entered one, the first output. Null with none.
const Output* ProgramOutput();
wl_output* ProgramOutputProxy();
OutputMode ProgramOutputMode();  // 0 x 0 with no output
int ProgramOutputScale();        // 1 with no output
const Output* FindOutput(wl_output* proxy);
// A surface of the program entered an output, or left the one the program was on
// for another it is still on (null: for none).
void ProgramEnteredOutput(wl_output* proxy);

// Reads and dispatches what the compositor has sent, waiting at most `wait` for
// the first of it. A connection that fails ends the program as a lost X server
// does: a line on standard error and exit status 1.
void PumpEvents(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
// Sends the requests made so far and waits until the compositor has answered them.
void RoundTrip();

}  // namespace wayland
