// Device contexts, pixel formats (EGL configs), rendering contexts (EGL contexts on
// the OpenGL API) and swaps paced by each window's own frame callback.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <wayland-client.h>
#include <wayland-egl.h>

#include <algorithm>
#include <map>
#include <vector>

#include "platform/decisions/descriptor_shortage.h"
#include "platform/wayland/connection/connection.h"
#include "platform/wayland/gl/gl.h"
#include "platform/wayland/wayland_layer.h"
#include "platform/wayland/windows/windows.h"

namespace wayland {
namespace {

// Handles (platform/handle_values.h) above the windows': a window's one device
// context is this base plus its number; rendering contexts are never reused.
constexpr std::uintptr_t deviceContextBase = 0x4000000;
constexpr std::uintptr_t renderContextBase = 0x8000000;

struct RenderContext {
    EGLContext context = EGL_NO_CONTEXT;
    int pixelFormat = 0;
};

struct EglState {
    bool tried = false;
    EGLDisplay display = EGL_NO_DISPLAY;
    std::vector<EGLConfig> formats;  // pixel format n is formats[n - 1]
    std::map<std::uintptr_t, RenderContext> contexts;
    std::uintptr_t nextContext = 1;
    HGLRC current = nullptr;
    HDC currentDeviceContext = nullptr;
    // The window of currentDeviceContext while a context is current there: its
    // record goes only through ReleaseWindowGl, which makes nothing current first.
    WindowRecord* currentWindow = nullptr;
};
EglState egl;

// A compositor sends no frame callback to a surface it does not show: a swap waits
// this long at most for the last one, so that a hidden window's loop turns ten
// times a second and one shown again draws as soon as the compositor asks. A swap
// whose wait ran out presents nothing: nobody sees the window, and a software
// renderer's copy of a large frame to the compositor takes milliseconds.
constexpr auto frameCallbackLimit = std::chrono::milliseconds(100);

// The program's format: double-buffered RGBA, 8 bits a colour channel, a 16-bit
// depth buffer.
constexpr EGLint formatAttributes[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_RED_SIZE,     8,              EGL_GREEN_SIZE,      8,
                                       EGL_BLUE_SIZE,    8,              EGL_DEPTH_SIZE,      16,
                                       EGL_NONE};

EGLint Attribute(EGLDisplay display, EGLConfig config, EGLint name) {
    EGLint value = 0;
    eglGetConfigAttrib(display, config, name, &value);
    return value;
}

// A compositor blends a buffer with alpha over what lies behind it, and the program
// clears with an alpha of its own: a window's pixels are opaque on Win32 and X11
// (a 24-bit visual), so the formats without alpha, and with exactly 8 bits a
// channel, come first.
void PutOpaqueFormatsFirst(EGLDisplay display, std::vector<EGLConfig>& configs) {
    auto opaqueEightBits = [display](EGLConfig config) {
        return Attribute(display, config, EGL_ALPHA_SIZE) == 0 && Attribute(display, config, EGL_RED_SIZE) == 8 &&
               Attribute(display, config, EGL_GREEN_SIZE) == 8 && Attribute(display, config, EGL_BLUE_SIZE) == 8;
    };
    std::stable_partition(configs.begin(), configs.end(), opaqueEightBits);
}

bool StartEglDisplay() {
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR, Connection().display, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) return false;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        eglTerminate(display);
        return false;
    }
    EGLint count = 0;
    eglChooseConfig(display, formatAttributes, nullptr, 0, &count);
    std::vector<EGLConfig> configs(static_cast<std::size_t>(count > 0 ? count : 0));
    if (count <= 0 || !eglChooseConfig(display, formatAttributes, configs.data(), count, &count)) {
        eglTerminate(display);
        return false;
    }
    configs.resize(static_cast<std::size_t>(count));
    PutOpaqueFormatsFirst(display, configs);
    egl.display = display;
    egl.formats = configs;
    return true;
}

bool StartEgl() {
    if (egl.tried) return egl.display != EGL_NO_DISPLAY;
    egl.tried = true;
    if (!Connected()) return false;
    if (!StartEglDisplay()) {
        decisions::SayWhenOutOfDescriptors("loading OpenGL");  // the driver cannot be loaded without one
        return false;
    }
    return true;
}

HWND WindowOfDeviceContext(HDC deviceContext) {
    const std::uintptr_t value = HandleValue(deviceContext);
    if (value < deviceContextBase || value >= renderContextBase) return nullptr;
    HWND window = MakeHandle<HWND>(value - deviceContextBase + windowBase);
    return FindWindow(window) != nullptr ? window : nullptr;
}

RenderContext* FindContext(HGLRC handle) {
    const std::uintptr_t value = HandleValue(handle);
    if (value < renderContextBase) return nullptr;
    auto found = egl.contexts.find(value - renderContextBase);
    return found != egl.contexts.end() ? &found->second : nullptr;
}

void ReleaseCurrent() {
    eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    egl.current = nullptr;
    egl.currentDeviceContext = nullptr;
    egl.currentWindow = nullptr;
}

// A frame callback has one event, done, and comes every frame: libwayland hands it
// to a dispatcher directly, where a listener would be called through libffi, which
// costs more than all the rest of the layer's own work in a frame. Its user data is
// its window's record, which outlives it: ReleaseWindowGl destroys it first.
int FrameDone(const void*, void* target, std::uint32_t, const wl_message*, wl_argument*) {
    auto* callback = static_cast<wl_callback*>(target);
    auto* window = static_cast<WindowRecord*>(wl_callback_get_user_data(callback));
    wl_callback_destroy(callback);
    if (window->frameCallback == callback) window->frameCallback = nullptr;
    return 0;
}

// Whether the current window's last frame callback came (at once, or within the
// limit); false too when the window stopped being current meanwhile.
bool AwaitFrameCallback(WindowRecord* window) {
    if (window->frameCallback == nullptr) return true;
    auto now = Clock::now();
    const auto deadline = now + frameCallbackLimit;
    for (;;) {
        PumpEvents(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                   std::chrono::milliseconds(1));
        if (egl.currentWindow != window) return false;
        if (window->frameCallback == nullptr) return true;
        now = Clock::now();
        if (now >= deadline) return false;
    }
}

}  // namespace

void ReleaseWindowGl(HWND handle) {
    WindowRecord* record = FindWindow(handle);
    if (record == nullptr) return;
    WindowRecord& window = *record;
    if (egl.currentWindow == &window) ReleaseCurrent();
    if (window.frameCallback != nullptr) wl_callback_destroy(window.frameCallback);
    window.frameCallback = nullptr;
    if (window.eglSurface != nullptr) eglDestroySurface(egl.display, window.eglSurface);
    window.eglSurface = nullptr;
    if (window.eglWindow != nullptr) wl_egl_window_destroy(window.eglWindow);
    window.eglWindow = nullptr;
}

HDC GetDC(HWND window) {
    if (FindWindow(window) == nullptr) return nullptr;
    return MakeHandle<HDC>(HandleValue(window) - windowBase + deviceContextBase);
}

// The window's own device context is never released, whoever asks.
int ReleaseDC(HWND, HDC deviceContext) { return WindowOfDeviceContext(deviceContext) != nullptr ? 1 : 0; }

int ChoosePixelFormat(HDC deviceContext, const PIXELFORMATDESCRIPTOR* request) {
    if (request == nullptr || WindowOfDeviceContext(deviceContext) == nullptr || !StartEgl()) return 0;
    return 1;  // the first config EGL lists is its best for the program's request
}

BOOL SetPixelFormat(HDC deviceContext, int format, const PIXELFORMATDESCRIPTOR*) {
    HWND handle = WindowOfDeviceContext(deviceContext);
    if (handle == nullptr || !StartEgl() || format < 1 || format > static_cast<int>(egl.formats.size())) {
        return FALSE;
    }
    WindowRecord& window = *FindWindow(handle);
    if (window.pixelFormat != 0) return window.pixelFormat == format ? TRUE : FALSE;  // set once
    wl_egl_window* eglWindow = wl_egl_window_create(window.surface, window.width, window.height);
    if (eglWindow == nullptr) return FALSE;
    EGLSurface surface = eglCreateWindowSurface(egl.display, egl.formats[static_cast<std::size_t>(format - 1)],
                                                reinterpret_cast<EGLNativeWindowType>(eglWindow), nullptr);
    if (surface == EGL_NO_SURFACE) {
        wl_egl_window_destroy(eglWindow);
        return FALSE;
    }
    window.eglWindow = eglWindow;
    window.eglSurface = surface;
    window.pixelFormat = format;
    return TRUE;
}

BOOL SwapBuffers(HDC deviceContext) {
    // EGL swaps only the surface current here: a window not current shows nothing,
    // as a hidden Win32 window does.
    WindowRecord* window = egl.currentWindow;
    if (window == nullptr || deviceContext != egl.currentDeviceContext) {
        WindowRecord* other = FindWindow(WindowOfDeviceContext(deviceContext));
        return other != nullptr && other->eglSurface != nullptr ? TRUE : FALSE;
    }
    // Nothing may reach the surface before its first configure is acknowledged.
    if (!window->configured) return TRUE;
    const bool shown = AwaitFrameCallback(window);
    if (egl.currentWindow != window) {
        return FindWindow(WindowOfDeviceContext(deviceContext)) != nullptr ? TRUE : FALSE;
    }
    if (!shown) return TRUE;
    window->frameCallback = wl_surface_frame(window->surface);
    wl_proxy_add_dispatcher(reinterpret_cast<wl_proxy*>(window->frameCallback), FrameDone, nullptr, window);
    if (!eglSwapBuffers(egl.display, window->eglSurface)) return FALSE;
    FrameCommitted(*window);
    return TRUE;
}

HGLRC wglCreateContext(HDC deviceContext) {
    WindowRecord* window = FindWindow(WindowOfDeviceContext(deviceContext));
    if (window == nullptr || window->pixelFormat == 0) return nullptr;
    EGLContext context = eglCreateContext(egl.display, egl.formats[static_cast<std::size_t>(window->pixelFormat - 1)],
                                          EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) return nullptr;
    const std::uintptr_t number = egl.nextContext++;
    egl.contexts[number] = RenderContext{context, window->pixelFormat};
    return MakeHandle<HGLRC>(renderContextBase + number);
}

BOOL wglMakeCurrent(HDC deviceContext, HGLRC renderContext) {
    if (renderContext == nullptr) {
        // Releasing: through a device context it always succeeds; with neither, only
        // when something was current.
        if (egl.current != nullptr) {
            ReleaseCurrent();
            return TRUE;
        }
        return WindowOfDeviceContext(deviceContext) != nullptr ? TRUE : FALSE;
    }
    RenderContext* context = FindContext(renderContext);
    WindowRecord* window = FindWindow(WindowOfDeviceContext(deviceContext));
    if (context == nullptr || window == nullptr || window->pixelFormat != context->pixelFormat) return FALSE;
    if (!eglMakeCurrent(egl.display, window->eglSurface, window->eglSurface, context->context)) return FALSE;
    // Mesa's default interval waits for a frame callback with no limit, which a
    // hidden window never gets; the swap waits for its own, with one. Only a
    // current context takes the interval.
    eglSwapInterval(egl.display, 0);
    egl.current = renderContext;
    egl.currentDeviceContext = deviceContext;
    egl.currentWindow = window;
    return TRUE;
}

BOOL wglDeleteContext(HGLRC renderContext) {
    RenderContext* context = FindContext(renderContext);
    if (context == nullptr) return FALSE;
    if (egl.current == renderContext) ReleaseCurrent();
    eglDestroyContext(egl.display, context->context);
    egl.contexts.erase(HandleValue(renderContext) - renderContextBase);
    return TRUE;
}

}  // namespace wayland
