// What the modules above the connection do when it opens. The connection calls them
// without knowing those modules, which call it; the layer's wiring
// (platform/x11/layer_wiring.cpp) names them.
#pragma once

#include <X11/Xlib.h>

namespace x11 {

struct ConnectionWatchers {
    // The connection has just opened, before any call of the program uses it.
    void (*opened)(Display* display);
};

extern const ConnectionWatchers connectionWatchers;

}  // namespace x11
