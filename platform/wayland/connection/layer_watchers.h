// What a module must tell the modules above it. It calls these without knowing
// those modules, which call it; the layer's wiring
// (platform/wayland/layer_wiring.cpp) names them. The header is the connection's,
// the lowest module, so that every module that must tell something can include it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32.h"

struct wl_output;
struct wl_seat;
struct wl_surface;

namespace wayland {

struct LayerWatchers {
    // The connection: the seat has (or has lost) a keyboard or a pointer.
    void (*seatCapabilitiesChanged)(wl_seat* seat, std::uint32_t capabilities);
    // The connection: an output is going (its proxy is released after this); no
    // window may name it any more.
    void (*outputRemoved)(wl_output* output);
    // The connection read and dispatched the compositor's events: libdecor's
    // plugin reads and dispatches its own (libdecor_dispatch, as libdecor asks).
    void (*eventsPumped)();

    // The window module, on a window's end: before its surface goes, what the others
    // made on it (the EGL surface, the frame callback, the saver's inhibitor) goes.
    void (*windowEnding)(HWND window);
    // The window has gone: what is posted for it goes too.
    void (*windowEnded)(HWND window);
    // The focused window lost the focus: no key repeats for it any more.
    void (*focusLost)();
    // ShowCursor changed the display counter: the pointer's image follows.
    void (*cursorCountChanged)();

    // The input module: the message box up, if any, takes the keyboard and the
    // pointer's button over its own surface.
    bool (*isBoxSurface)(wl_surface* surface);
    void (*boxGetsKeyboard)(const std::vector<std::uint32_t>& heldCodes);
    void (*boxKey)(std::uint32_t evdev, std::uint32_t keysym, WPARAM virtualKey, bool shift, bool pressed);
    // The pointer's left button over the box, at a point in the box's units.
    void (*boxPointerButton)(int x, int y, bool pressed);
};

extern const LayerWatchers layerWatchers;

}  // namespace wayland
