// Fullscreen windows. Wayland gives no client a mode switch: the WS_POPUP window
// shown while the program's display mode is in force is fullscreen on the output,
// with a buffer of the mode's size that wp_viewporter scales to it.
#include <algorithm>

#include <wayland-client.h>

#include "platform/wayland/windows/window_steps.h"
#include "viewporter-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace wayland {
namespace {

OutputMode switchedTo;  // width 0: no mode in force

}  // namespace

void SetFullscreenMode(OutputMode mode) { switchedTo = mode; }

void EndFullscreenMode() {
    switchedTo = OutputMode{};
    for (HWND handle : LiveWindows()) {
        WindowRecord* window = FindWindow(handle);
        if (window == nullptr || !window->fullscreen) continue;
        xdg_toplevel_unset_fullscreen(window->toplevel);
        if (window->viewport != nullptr) wp_viewport_set_destination(window->viewport, -1, -1);
        window->fullscreen = false;
    }
}

void AskForFullscreen(WindowRecord& window) {
    window.fullscreen = switchedTo.width != 0 && (window.style & WS_POPUP) != 0;
    window.fullscreenAskedAgain = false;
    if (!window.fullscreen) return;
    xdg_toplevel_set_fullscreen(window.toplevel, Connection().output);
    if (Connection().viewporter != nullptr && window.viewport == nullptr) {
        window.viewport = wp_viewporter_get_viewport(Connection().viewporter, window.surface);
    }
}

// The fullscreen buffer keeps the mode's aspect on the output: the largest
// rectangle of that shape inside it, which the compositor centres on black.
void ScaleFullscreenBuffer(WindowRecord& window) {
    if (window.viewport == nullptr || window.configuredWidth <= 0 || window.configuredHeight <= 0) return;
    const long long wide = static_cast<long long>(window.configuredWidth) * window.height;
    const long long tall = static_cast<long long>(window.configuredHeight) * window.width;
    int width = window.configuredWidth, height = window.configuredHeight;
    if (wide > tall && window.height > 0) {
        width = static_cast<int>(tall / window.height);
    } else if (window.width > 0) {
        height = static_cast<int>(wide / window.width);
    }
    wp_viewport_set_destination(window.viewport, std::max(width, 1), std::max(height, 1));
}

// A kiosk (cage) takes no fullscreen request before the window is mapped and
// maximises it instead: asked again once its first frame is there, it makes the
// window fullscreen.
void FrameCommitted(WindowRecord& window) {
    if (!window.fullscreen || window.configuredFullscreen || window.fullscreenAskedAgain) return;
    window.fullscreenAskedAgain = true;
    if (window.toplevel != nullptr) xdg_toplevel_set_fullscreen(window.toplevel, Connection().output);
}

void LeaveFullscreen(WindowRecord& window) {
    if (window.fullscreen) xdg_toplevel_unset_fullscreen(window.toplevel);
    window.fullscreen = false;
}

}  // namespace wayland
