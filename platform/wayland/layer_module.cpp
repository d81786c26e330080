// The Wayland layer as a module the program loads only when it chooses Wayland
// (platform/linux/wayland_loader.cpp), so that a program on X11 loads none of
// libwayland, xkbcommon, cairo or HarfBuzz, and starts as fast as without them.
#include "platform/layer_table.h"
#include "platform/wayland/message_box/box_text.h"

namespace wayland {
VORNGL_DECLARE_LAYER_CALLS
namespace {
constexpr LayerCalls calls = VORNGL_LAYER_TABLE;
}  // namespace
}  // namespace wayland

extern "C" __attribute__((visibility("default"))) const LayerCalls* vorngl_wayland_calls() { return &wayland::calls; }

// The program's first words are a box: its face is looked for from the moment the
// layer is chosen, while the program makes its class and window procedure ready.
// A program whose connection fails goes on to X11 without it.
extern "C" __attribute__((visibility("default"))) bool vorngl_wayland_connect() {
    if (!wayland::Connect()) return false;
    wayland::PrepareBoxFont();
    return true;
}
