// The Wayland layer as a module the program loads only when it chooses Wayland
// (platform/linux/wayland_loader.cpp), so that a program on X11 loads none of
// libwayland, xkbcommon, cairo or pango, and starts as fast as without them.
#include "platform/layer_table.h"

namespace wayland {
VORNGL_DECLARE_LAYER_CALLS
namespace {
constexpr LayerCalls calls = VORNGL_LAYER_TABLE;
}  // namespace
}  // namespace wayland

extern "C" __attribute__((visibility("default"))) const LayerCalls* vorngl_wayland_calls() { return &wayland::calls; }
extern "C" __attribute__((visibility("default"))) bool vorngl_wayland_connect() { return wayland::Connect(); }
