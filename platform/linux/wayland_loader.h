// The Wayland layer's table and connection for the dispatcher. The program loads
// the layer's module on the first of these calls (wayland_loader.cpp); the
// dispatcher's test gives its own.
#pragma once

#include "platform/layer_table.h"

namespace wayland_loader {

// Whether the layer is loaded and connected to the compositor.
bool Connect();
// The layer's calls; null when its module cannot be loaded.
const LayerCalls* Calls();

}  // namespace wayland_loader
