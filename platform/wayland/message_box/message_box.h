// What the message box module offers: the box up, if any, takes the keyboard and
// the pointer's button over its own surface (the layer's wiring gives these to the
// input module, connection/layer_watchers.h).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32.h"

struct wl_surface;

namespace wayland {

bool IsBoxSurface(wl_surface* surface);
void BoxGetsKeyboard(const std::vector<std::uint32_t>& heldCodes);
// A key with the keysym it types and the virtual key it makes (the box answers at a
// letter's US place where the layout types no Latin letter).
void BoxKey(std::uint32_t evdev, std::uint32_t keysym, WPARAM virtualKey, bool shift, bool pressed);
// The pointer's left button over the box, at a point in the box's units.
void BoxPointerButton(int x, int y, bool pressed);

}  // namespace wayland
