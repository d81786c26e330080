// What the modules above the window module do when a window's life changes. The
// window module calls them without knowing those modules, which call it; the
// layer's wiring (platform/x11/layer_wiring.cpp) names them.
#pragma once

#include "platform/win32.h"

namespace x11 {

struct WindowWatchers {
    // Before the X window goes: the GL drawable of its device context goes first.
    void (*windowEnding)(HDC deviceContext);
    // The window has gone: what is still queued for it goes too.
    void (*windowEnded)(HWND window);
    // The focused window is going: the keys typed now are for the next one.
    void (*focusedWindowEnding)(HWND window);
    // A window lost the activation: it will not see the releases of the keys held now.
    void (*activationLost)();
};

extern const WindowWatchers windowWatchers;

}  // namespace x11
