// The floors on Wayland: libwayland-client, an xdg toplevel and an EGL window surface
// with the least work a window with a GL frame needs. No seat is bound: the compositor's
// close request ends it.
//
//   peer_wayland           EGL's default swap interval: a swap waits for the frame
//                          callback Mesa asks for, with no limit (a hidden window's
//                          swap waits until it is shown again).
//   peer_wayland --paced   the least a program does that never hangs while hidden:
//                          interval 0, a frame callback of its own, and before each
//                          swap a wait for the last one that gives up after a time
//                          limit (and then presents nothing).
//   --interval N           the swap interval for --paced (0 unless said).
#include <EGL/egl.h>
#include <poll.h>
#include <wayland-client.h>
#include <wayland-egl.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "bench/peer_frame.h"
#include "xdg-shell-client-protocol.h"

namespace {

struct WaylandWindow {
    wl_display* display = nullptr;
    wl_compositor* compositor = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    wl_egl_window* eglWindow = nullptr;
    EGLDisplay eglDisplay = EGL_NO_DISPLAY;
    EGLSurface eglSurface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
    int width = peer::windowWidth, height = peer::windowHeight;
    int pendingWidth = 0, pendingHeight = 0;
    bool configured = false;
    bool running = true;
    wl_callback* frameCallback = nullptr;  // --paced: the last frame's, until it is done
};

void OnPing(void*, xdg_wm_base* wmBase, uint32_t serial) { xdg_wm_base_pong(wmBase, serial); }
const xdg_wm_base_listener wmBaseListener = {OnPing};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* window = static_cast<WaylandWindow*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        window->compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        window->wmBase = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(window->wmBase, &wmBaseListener, window);
    }
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener = {OnGlobal, OnGlobalRemove};

// The size applies when the configure it belongs to is acknowledged.
void OnToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
    auto* window = static_cast<WaylandWindow*>(data);
    window->pendingWidth = width;
    window->pendingHeight = height;
}
void OnToplevelClose(void* data, xdg_toplevel*) { static_cast<WaylandWindow*>(data)->running = false; }
// Events of later xdg_wm_base versions than the one bound; never sent.
void OnToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void OnToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener toplevelListener = {OnToplevelConfigure, OnToplevelClose, OnToplevelBounds,
                                                OnToplevelCapabilities};

void OnSurfaceConfigure(void* data, xdg_surface* xdgSurface, uint32_t serial) {
    auto* window = static_cast<WaylandWindow*>(data);
    xdg_surface_ack_configure(xdgSurface, serial);
    const bool resized = window->pendingWidth > 0 && window->pendingHeight > 0 &&
                         (window->pendingWidth != window->width || window->pendingHeight != window->height);
    if (resized) {
        window->width = window->pendingWidth;
        window->height = window->pendingHeight;
        if (window->eglWindow != nullptr) wl_egl_window_resize(window->eglWindow, window->width, window->height, 0, 0);
        if (window->context != EGL_NO_CONTEXT) peer::ResizeViewport(window->width, window->height);
    }
    window->configured = true;
}
const xdg_surface_listener surfaceListener = {OnSurfaceConfigure};

bool Fail(const char* what) {
    std::fprintf(stderr, "peer_wayland: %s\n", what);
    return false;
}

bool OpenToplevel(WaylandWindow& window) {
    window.display = wl_display_connect(nullptr);
    if (window.display == nullptr) return Fail("cannot connect to the compositor");
    wl_registry* registry = wl_display_get_registry(window.display);
    wl_registry_add_listener(registry, &registryListener, &window);
    wl_display_roundtrip(window.display);
    if (window.compositor == nullptr || window.wmBase == nullptr) return Fail("no wl_compositor or xdg_wm_base");
    window.surface = wl_compositor_create_surface(window.compositor);
    window.xdgSurface = xdg_wm_base_get_xdg_surface(window.wmBase, window.surface);
    xdg_surface_add_listener(window.xdgSurface, &surfaceListener, &window);
    window.toplevel = xdg_surface_get_toplevel(window.xdgSurface);
    xdg_toplevel_add_listener(window.toplevel, &toplevelListener, &window);
    xdg_toplevel_set_title(window.toplevel, "vorngl bench: raw Wayland");
    // The frame has no see-through pixels (its clear colour's alpha is not meant as
    // such): said once, so the compositor copies the buffer rather than blending it.
    wl_region* opaque = wl_compositor_create_region(window.compositor);
    wl_region_add(opaque, 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_set_opaque_region(window.surface, opaque);
    wl_region_destroy(opaque);
    wl_surface_commit(window.surface);
    while (!window.configured) {
        if (wl_display_dispatch(window.display) < 0) return Fail("the compositor went away");
    }
    return true;
}

// EGL lists the configs with alpha first (more colour bits). Headless sway with the
// pixman renderer, given a buffer with alpha, paces a 1024 x 768 window at some 25
// frames a second for all its opaque region, against 58 for one without: the first
// config without alpha, as the program chooses, else EGL's first.
bool ChooseOpaqueConfig(EGLDisplay display, const EGLint* attributes, EGLConfig& chosen) {
    EGLConfig configs[64];
    EGLint count = 0;
    if (!eglChooseConfig(display, attributes, configs, 64, &count) || count == 0) return false;
    chosen = configs[0];
    for (EGLint i = 0; i < count; ++i) {
        EGLint alpha = 0, red = 0;
        eglGetConfigAttrib(display, configs[i], EGL_ALPHA_SIZE, &alpha);
        eglGetConfigAttrib(display, configs[i], EGL_RED_SIZE, &red);
        if (alpha == 0 && red == 8) {
            chosen = configs[i];
            break;
        }
    }
    return true;
}

bool MakeContext(WaylandWindow& window) {
    window.eglDisplay = eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(window.display));
    if (window.eglDisplay == EGL_NO_DISPLAY || !eglInitialize(window.eglDisplay, nullptr, nullptr))
        return Fail("no EGL display");
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                 EGL_RED_SIZE,     8,              EGL_GREEN_SIZE,      8,
                                 EGL_BLUE_SIZE,    8,              EGL_DEPTH_SIZE,      peer::depthBits,
                                 EGL_NONE};
    EGLConfig config;
    if (!eglBindAPI(EGL_OPENGL_API) || !ChooseOpaqueConfig(window.eglDisplay, attributes, config))
        return Fail("no EGL config");
    window.eglWindow = wl_egl_window_create(window.surface, window.width, window.height);
    window.eglSurface = eglCreateWindowSurface(window.eglDisplay, config,
                                               reinterpret_cast<EGLNativeWindowType>(window.eglWindow), nullptr);
    window.context = eglCreateContext(window.eglDisplay, config, EGL_NO_CONTEXT, nullptr);
    if (window.eglSurface == EGL_NO_SURFACE || window.context == EGL_NO_CONTEXT ||
        !eglMakeCurrent(window.eglDisplay, window.eglSurface, window.eglSurface, window.context))
        return Fail("cannot make a GL context current");
    return true;
}

// ---------------------------------------------------------------- --paced

// As long as the program's layer waits for a frame callback (its own, a hidden window
// gets none): past it the frame is not presented.
constexpr long frameCallbackLimitMs = 100;

long long MonotonicMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The callback's one event, dispatched directly (a listener would go through libffi).
int FrameDone(const void*, void* target, uint32_t, const wl_message*, wl_argument*) {
    auto* callback = static_cast<wl_callback*>(target);
    auto* window = static_cast<WaylandWindow*>(wl_callback_get_user_data(callback));
    wl_callback_destroy(callback);
    if (window->frameCallback == callback) window->frameCallback = nullptr;
    return 0;
}

bool Lost(WaylandWindow& window) {
    window.running = false;
    return false;
}

// Whether the last frame callback came within the limit; reads and dispatches the
// socket meanwhile, so the compositor's other events are handled here too.
bool AwaitFrameCallback(WaylandWindow& window) {
    wl_display* display = window.display;
    const long long deadline = MonotonicMs() + frameCallbackLimitMs;
    for (;;) {
        while (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0) return Lost(window);
        }
        if (window.frameCallback == nullptr || !window.running) {
            wl_display_cancel_read(display);
            return window.frameCallback == nullptr;
        }
        const long long left = deadline - MonotonicMs();
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display);
            return Lost(window);
        }
        if (left <= 0) {
            wl_display_cancel_read(display);
            return false;
        }
        pollfd socket{wl_display_get_fd(display), POLLIN, 0};
        if (poll(&socket, 1, static_cast<int>(left)) <= 0) {
            wl_display_cancel_read(display);
            continue;  // the deadline is looked at again above
        }
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) return Lost(window);
        if (window.frameCallback == nullptr) return true;  // and nothing else waits: all was dispatched
    }
}

void RunPaced(WaylandWindow& window, int interval) {
    eglSwapInterval(window.eglDisplay, interval);
    while (window.running) {
        peer::DrawFrame();
        if (!AwaitFrameCallback(window) || !window.running) continue;
        window.frameCallback = wl_surface_frame(window.surface);
        wl_proxy_add_dispatcher(reinterpret_cast<wl_proxy*>(window.frameCallback), FrameDone, nullptr, &window);
        eglSwapBuffers(window.eglDisplay, window.eglSurface);
    }
}

// Each swap waits for the frame callback of the one before, reading the socket
// meanwhile: the compositor's other events are queued then and dispatched here.
void RunAtDefaultInterval(WaylandWindow& window) {
    while (window.running && wl_display_dispatch_pending(window.display) >= 0) {
        peer::DrawFrame();
        eglSwapBuffers(window.eglDisplay, window.eglSurface);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool paced = false;
    int interval = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--paced") == 0) {
            paced = true;
        } else if (std::strcmp(argv[i], "--interval") == 0 && i + 1 < argc) {
            interval = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: peer_wayland [--paced [--interval N]]\n");
            return 2;
        }
    }
    WaylandWindow window;
    if (!OpenToplevel(window) || !MakeContext(window)) return 1;
    peer::ResizeViewport(window.width, window.height);
    peer::InitRenderState();
    if (paced) {
        RunPaced(window, interval);
    } else {
        RunAtDefaultInterval(window);
    }
    if (window.frameCallback != nullptr) wl_callback_destroy(window.frameCallback);
    eglMakeCurrent(window.eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(window.eglDisplay, window.context);
    eglDestroySurface(window.eglDisplay, window.eglSurface);
    wl_egl_window_destroy(window.eglWindow);
    xdg_toplevel_destroy(window.toplevel);
    xdg_surface_destroy(window.xdgSurface);
    wl_surface_destroy(window.surface);
    eglTerminate(window.eglDisplay);
    wl_display_disconnect(window.display);
    return 0;
}
