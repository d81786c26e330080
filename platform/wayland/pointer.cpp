// The seat's pointer: where it is over the message box, and its left button, which
// presses and releases the box's buttons as on Win32.
#include <linux/input-event-codes.h>

#include <wayland-client.h>

#include "platform/wayland/wayland_state.h"

namespace wayland {
namespace {

struct PointerState {
    wl_pointer* pointer = nullptr;
    bool overBox = false;
    double x = 0, y = 0;  // in the surface's units
};
PointerState pointer;

void Enter(void*, wl_pointer*, std::uint32_t, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
    pointer.overBox = IsBoxSurface(surface);
    pointer.x = wl_fixed_to_double(x);
    pointer.y = wl_fixed_to_double(y);
}

void Leave(void*, wl_pointer*, std::uint32_t, wl_surface*) { pointer.overBox = false; }

void Motion(void*, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
    pointer.x = wl_fixed_to_double(x);
    pointer.y = wl_fixed_to_double(y);
}

void Button(void*, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button, std::uint32_t state) {
    if (!pointer.overBox || button != BTN_LEFT) return;
    BoxPointerButton(static_cast<int>(pointer.x), static_cast<int>(pointer.y),
                     state == WL_POINTER_BUTTON_STATE_PRESSED);
}

void Axis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void Frame(void*, wl_pointer*) {}
void AxisSource(void*, wl_pointer*, std::uint32_t) {}
void AxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void AxisDiscrete(void*, wl_pointer*, std::uint32_t, int32_t) {}

// The pointer has the seat's version (up to 5): every event up to it has a handler;
// axis_value120 (version 8) never comes.
const wl_pointer_listener pointerListener = {Enter, Leave, Motion, Button, Axis, Frame, AxisSource, AxisStop,
                                             AxisDiscrete, nullptr};

}  // namespace

void StartPointer(wl_seat* seat, std::uint32_t capabilities) {
    const bool has = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    if (has && pointer.pointer == nullptr) {
        pointer.pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(pointer.pointer, &pointerListener, nullptr);
    } else if (!has && pointer.pointer != nullptr) {
        wl_pointer_destroy(pointer.pointer);
        pointer = PointerState{};
    }
}

}  // namespace wayland
