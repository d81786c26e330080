// A window's surface and bare xdg toplevel, the configures the compositor sends
// them (the size it asks for, the suspended state) and its close.
#include <algorithm>

#include <wayland-client.h>
#include <wayland-egl.h>

#include "platform/wayland/windows/window_steps.h"
#include "viewporter-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace wayland {
namespace {

bool HasState(const wl_array* states, std::uint32_t wanted) {
    const std::uint32_t* state = static_cast<const std::uint32_t*>(states->data);
    for (std::size_t i = 0; i < states->size / sizeof *state; ++i) {
        if (state[i] == wanted) return true;
    }
    return false;
}

void ToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array* states) {
    WindowRecord* window = FindWindow(static_cast<HWND>(data));
    if (window == nullptr) return;
    window->configuredSuspended = HasState(states, XDG_TOPLEVEL_STATE_SUSPENDED);
    window->configuredFullscreen = HasState(states, XDG_TOPLEVEL_STATE_FULLSCREEN);
    const OutputMode output = Connection().outputMode;
    window->configuredWidth = ConfiguredDimension(width, output.width);
    window->configuredHeight = ConfiguredDimension(height, output.height);
}

void ToplevelClose(void* data, xdg_toplevel*) { AskToClose(static_cast<HWND>(data)); }
// The bounds and the compositor's window menu's capabilities change nothing the
// program can be told.
void ToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener toplevelListener = {ToplevelConfigure, ToplevelClose, ToplevelBounds,
                                                ToplevelCapabilities};

// Win32 has no state for a window the compositor does not draw; a minimised window
// is the nearest: the program hears of it as of a minimise, at the configure that
// says so, and of a restore at the one that ends it.
void ApplySuspended(HWND handle, WindowRecord& window) {
    if (window.configuredSuspended == window.suspended) return;
    window.suspended = window.configuredSuspended;
    AddPending(window.suspended ? Pending::Suspend : Pending::Resume, QueuedMessage{handle, 0, 0, 0});
}

void SurfaceConfigure(void* data, xdg_surface* shellSurface, std::uint32_t serial) {
    HWND handle = static_cast<HWND>(data);
    WindowRecord* window = FindWindow(handle);
    if (window == nullptr) return;
    xdg_surface_ack_configure(shellSurface, serial);
    const bool first = !window->configured;
    window->configured = true;
    ApplyConfiguredSize(handle, *window, first);
    ApplySuspended(handle, *window);
}
const xdg_surface_listener surfaceListener = {SurfaceConfigure};

}  // namespace

// No pixel beyond the output can be seen, and a software renderer pays for every
// pixel it draws: a configure larger than the output (or than Win32's largest
// window) is taken at that bound, in WM_SIZE and in the buffer alike.
int ConfiguredDimension(int value, int outputDimension) {
    if (value <= 0) return 0;  // the client chooses
    const int bounded = BoundedDimension(value);
    return outputDimension > 0 ? std::min(bounded, outputDimension) : bounded;
}

// The buffer follows at the next swap, the program hears of it through WM_SIZE. A
// compositor without viewporter shows a fullscreen buffer as it is: there the
// window takes the output's size, as a kiosk's maximised window does.
void ApplyConfiguredSize(HWND handle, WindowRecord& window, bool first) {
    if (window.fullscreen && window.viewport != nullptr) {
        ScaleFullscreenBuffer(window);
        return;
    }
    if (window.configuredWidth <= 0 || window.configuredHeight <= 0) return;
    if (window.configuredWidth == window.width && window.configuredHeight == window.height) return;
    window.width = window.configuredWidth;
    window.height = window.configuredHeight;
    if (window.eglWindow != nullptr) wl_egl_window_resize(window.eglWindow, window.width, window.height, 0, 0);
    if (first) return;  // the showing sends the size
    AddPending(Pending::Resize, QueuedMessage{handle, WM_SIZE, SIZE_RESTORED, SizeParameter(window.width, window.height)});
}

// The compositor's close (a title bar's button, a key of its own) reaches the
// program as Win32's close command does.
void AskToClose(HWND handle) { AddPending(Pending::Send, QueuedMessage{handle, WM_SYSCOMMAND, SC_CLOSE, 0}); }

void MakeToplevel(HWND handle, WindowRecord& window) {
    Globals& connection = Connection();
    window.surface = wl_compositor_create_surface(connection.compositor);
    wl_surface_set_user_data(window.surface, handle);
    // libdecor's frame commits the surface as it is made, which maps the window
    // at its first swap: it is made when the window is shown.
    if (FramedByLibdecor(window)) return;
    window.shellSurface = xdg_wm_base_get_xdg_surface(connection.shell, window.surface);
    xdg_surface_add_listener(window.shellSurface, &surfaceListener, handle);
    window.toplevel = xdg_surface_get_toplevel(window.shellSurface);
    xdg_toplevel_add_listener(window.toplevel, &toplevelListener, handle);
    xdg_toplevel_set_title(window.toplevel, window.title.c_str());
    xdg_toplevel_set_app_id(window.toplevel, window.appId.c_str());
    if (WindowRecord* owner = FindWindow(window.owner)) xdg_toplevel_set_parent(window.toplevel, owner->toplevel);
    // A window without a sizing frame keeps its size, as Win32's does.
    if ((window.style & WS_THICKFRAME) == 0 && (window.style & WS_POPUP) == 0) {
        xdg_toplevel_set_min_size(window.toplevel, window.width, window.height);
        xdg_toplevel_set_max_size(window.toplevel, window.width, window.height);
    }
    if (connection.decorations != nullptr) {
        window.decoration =
            zxdg_decoration_manager_v1_get_toplevel_decoration(connection.decorations, window.toplevel);
        // A popup has no frame; the layer draws none, so "client side" means none.
        zxdg_toplevel_decoration_v1_set_mode(window.decoration, (window.style & WS_POPUP) != 0
                                                                    ? ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE
                                                                    : ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
}

void DestroyToplevel(WindowRecord& window) {
    if (window.viewport != nullptr) wp_viewport_destroy(window.viewport);
    if (window.decoration != nullptr) zxdg_toplevel_decoration_v1_destroy(window.decoration);
    ReleaseFrame(window);
    if (window.toplevel != nullptr) xdg_toplevel_destroy(window.toplevel);
    if (window.shellSurface != nullptr) xdg_surface_destroy(window.shellSurface);
    if (window.surface != nullptr) wl_surface_destroy(window.surface);
    window.viewport = nullptr;
    window.decoration = nullptr;
    window.toplevel = nullptr;
    window.shellSurface = nullptr;
    window.surface = nullptr;
}

}  // namespace wayland
