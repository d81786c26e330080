// Title bars where the compositor draws none: libdecor's frame (its plugin draws the
// bar, the buttons and the borders on subsurfaces of the window's own surface).
#include <cstdio>

#include <libdecor.h>
#include <wayland-client.h>

#include "platform/wayland/windows/window_steps.h"

namespace wayland {
namespace {

libdecor* context = nullptr;
bool contextTried = false;

void DecorationError(libdecor*, libdecor_error, const char* message) {
    std::fprintf(stderr, "vorngl: window decorations: %s\n", message != nullptr ? message : "failed");
    std::fflush(stderr);
}

// libdecor's frame: the same configure and close as a bare toplevel's, through
// libdecor, which acknowledges the configure when the frame is committed.
void FrameConfigure(libdecor_frame* frame, libdecor_configuration* configuration, void* data) {
    HWND handle = static_cast<HWND>(data);
    WindowRecord* window = FindWindow(handle);
    if (window == nullptr) return;
    int width = 0, height = 0;
    if (!libdecor_configuration_get_content_size(configuration, frame, &width, &height)) width = height = 0;
    const OutputMode output = Connection().outputMode;
    window->configuredWidth = ConfiguredDimension(width, output.width);
    window->configuredHeight = ConfiguredDimension(height, output.height);
    libdecor_window_state windowState = LIBDECOR_WINDOW_STATE_NONE;
    if (!libdecor_configuration_get_window_state(configuration, &windowState)) windowState = LIBDECOR_WINDOW_STATE_NONE;
    window->configuredFullscreen = (windowState & LIBDECOR_WINDOW_STATE_FULLSCREEN) != 0;
    const bool first = !window->configured;
    window->configured = true;
    ApplyConfiguredSize(handle, *window, first);
    const bool sized = window->configuredWidth > 0 && window->configuredHeight > 0;
    libdecor_state* state = libdecor_state_new(sized ? window->configuredWidth : window->width,
                                               sized ? window->configuredHeight : window->height);
    libdecor_frame_commit(frame, state, configuration);
    libdecor_state_free(state);
}

void FrameClose(libdecor_frame*, void* data) { AskToClose(static_cast<HWND>(data)); }

// The frame's plugin changed what it draws beside the window: the window's surface
// carries those changes to the screen.
void FrameCommit(libdecor_frame*, void* data) {
    if (WindowRecord* window = FindWindow(static_cast<HWND>(data))) wl_surface_commit(window->surface);
}

void FrameDismissPopup(libdecor_frame*, const char*, void*) {}

libdecor_frame_interface* FrameInterface() {
    static libdecor_frame_interface events = [] {
        libdecor_frame_interface made{};
        made.configure = FrameConfigure;
        made.close = FrameClose;
        made.commit = FrameCommit;
        made.dismiss_popup = FrameDismissPopup;
        return made;
    }();
    return &events;
}

void MakeFrame(HWND handle, WindowRecord& window) {
    window.frame = libdecor_decorate(ClientSideDecorations(), window.surface, FrameInterface(), handle);
    libdecor_frame_set_title(window.frame, window.title.c_str());
    libdecor_frame_set_app_id(window.frame, window.appId.c_str());
    if (WindowRecord* owner = FindWindow(window.owner)) {
        if (owner->frame != nullptr) libdecor_frame_set_parent(window.frame, owner->frame);
    }
    libdecor_frame_unset_capabilities(window.frame, LIBDECOR_ACTION_FULLSCREEN);
    if ((window.style & WS_THICKFRAME) == 0) {
        libdecor_frame_unset_capabilities(window.frame, LIBDECOR_ACTION_RESIZE);
        libdecor_frame_set_min_content_size(window.frame, window.width, window.height);
        libdecor_frame_set_max_content_size(window.frame, window.width, window.height);
    }
    window.toplevel = libdecor_frame_get_xdg_toplevel(window.frame);
}

}  // namespace

libdecor* ClientSideDecorations() {
    // A compositor that decorates its toplevels itself is asked to, through
    // xdg-decoration; libdecor is for the others.
    if (contextTried || !Connected() || Connection().decorations != nullptr) return context;
    contextTried = true;
    static libdecor_interface contextInterface{};
    contextInterface.error = DecorationError;
    context = libdecor_new(Connection().display, &contextInterface);
    // libdecor binds its globals from its own registry, then its plugin binds its own.
    if (context != nullptr) {
        RoundTrip();
        RoundTrip();
    }
    return context;
}

// A framed window on a compositor that draws no title bars gets libdecor's.
bool FramedByLibdecor(const WindowRecord& window) {
    return (window.style & WS_POPUP) == 0 && ClientSideDecorations() != nullptr;
}

void MapFrame(HWND handle, WindowRecord& window) {
    if (window.frame == nullptr) MakeFrame(handle, window);
    libdecor_frame_map(window.frame);
}

void ReleaseFrame(WindowRecord& window) {
    if (window.frame == nullptr) return;
    libdecor_frame_unref(window.frame);  // its toplevel with it
    window.frame = nullptr;
    window.toplevel = nullptr;
}

}  // namespace wayland
