// The Wayland layer: platform/win32.h's calls over libwayland-client, xdg-shell,
// wayland-egl + EGL and xkbcommon, each with the header's own signature, in
// namespace wayland, and its Connect. The layer defines no global Win32 function:
// the program's dispatcher (platform/linux) calls these through its table, and the
// tests that run on this layer alone link calls_straight_to_wayland.cpp.
//
// Connect opens the compositor connection (WAYLAND_DISPLAY, as libwayland finds it)
// and binds the globals the layer needs; false, with nothing left open, when there
// is no compositor or it lacks wl_compositor or xdg_wm_base. Called again after
// success it does nothing and returns true.
#pragma once

#include "platform/layer_table.h"

namespace wayland {
VORNGL_DECLARE_LAYER_CALLS
}  // namespace wayland
