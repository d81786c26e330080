// Device contexts, pixel formats (WebGL context attributes), rendering contexts
// (WebGL contexts made so that Emscripten's legacy GL emulation serves them) and the
// swaps, each of which waits for the browser's next animation frame.
#include <map>

#include "platform/handle_values.h"
#include "platform/web/gl/gl.h"
#include "platform/web/page/page.h"
#include "platform/web/windows/windows.h"

extern "C" {
int vornglGlCreateContext(int windowNumber, int alpha, int stencil);
void vornglGlMakeCurrent(int context);
void vornglGlDeleteContext(int context);
void vornglGlFrameShown();
}

namespace web {
namespace {

// Handles above the windows': a window's one device context is this base plus its
// number; rendering contexts are never reused.
constexpr std::uintptr_t deviceContextBase = 0x4000000;
constexpr std::uintptr_t renderContextBase = 0x8000000;

// What WebGL can be asked for: 8 bits a colour channel, alpha or none, a depth
// buffer of at least 16 bits, a stencil buffer or none, always double-buffered (the
// page shows what was drawn when the program lets the browser run). Pixel format n
// is formats[n - 1]; the program's request, without alpha or stencil, finds the first.
struct Format {
    bool alpha;
    bool stencil;
};
constexpr Format formats[] = {{false, false}, {true, false}, {false, true}, {true, true}};
constexpr int formatCount = sizeof formats / sizeof formats[0];

struct RenderContext {
    int page = 0;  // the page's number for the WebGL context
    HWND window = nullptr;  // null once the window has gone
};

std::map<std::uintptr_t, RenderContext> contexts;
std::uintptr_t nextContext = 1;
HGLRC current = nullptr;
HDC currentDeviceContext = nullptr;

HWND WindowOfDeviceContext(HDC deviceContext) {
    const std::uintptr_t value = HandleValue(deviceContext);
    if (value < deviceContextBase || value >= renderContextBase) return nullptr;
    HWND window = MakeHandle<HWND>(value - deviceContextBase + windowBase);
    return FindWindow(window) != nullptr ? window : nullptr;
}

RenderContext* FindContext(HGLRC handle) {
    const std::uintptr_t value = HandleValue(handle);
    if (value < renderContextBase) return nullptr;
    auto found = contexts.find(value - renderContextBase);
    return found != contexts.end() ? &found->second : nullptr;
}

void ReleaseCurrent() {
    vornglGlMakeCurrent(0);
    current = nullptr;
    currentDeviceContext = nullptr;
}

}  // namespace

void ReleaseWindowGl(HWND window) {
    if (WindowOfDeviceContext(currentDeviceContext) == window) ReleaseCurrent();
    for (auto& entry : contexts) {
        if (entry.second.window == window) entry.second.window = nullptr;
    }
}

HDC GetDC(HWND window) {
    if (FindWindow(window) == nullptr) return nullptr;
    return MakeHandle<HDC>(HandleValue(window) - windowBase + deviceContextBase);
}

// The window's own device context is never released, whoever asks.
int ReleaseDC(HWND, HDC deviceContext) { return WindowOfDeviceContext(deviceContext) != nullptr ? 1 : 0; }

int ChoosePixelFormat(HDC deviceContext, const PIXELFORMATDESCRIPTOR* request) {
    if (request == nullptr || WindowOfDeviceContext(deviceContext) == nullptr) return 0;
    const bool alpha = request->cAlphaBits > 0;
    const bool stencil = request->cStencilBits > 0;
    for (int format = 1; format <= formatCount; ++format) {
        if (formats[format - 1].alpha == alpha && formats[format - 1].stencil == stencil) return format;
    }
    return 1;
}

BOOL SetPixelFormat(HDC deviceContext, int format, const PIXELFORMATDESCRIPTOR*) {
    WindowRecord* window = FindWindow(WindowOfDeviceContext(deviceContext));
    if (window == nullptr || format < 1 || format > formatCount) return FALSE;
    if (window->pixelFormat != 0) return window->pixelFormat == format ? TRUE : FALSE;  // set once
    window->pixelFormat = format;
    return TRUE;
}

BOOL SwapBuffers(HDC deviceContext) {
    HWND window = WindowOfDeviceContext(deviceContext);
    const WindowRecord* record = FindWindow(window);
    if (record == nullptr || record->pixelFormat == 0) return FALSE;
    if (deviceContext != currentDeviceContext) return TRUE;  // nothing drawn there to show
    // What was drawn shows when the browser next paints, once the program lets it run:
    // the swap waits for that frame, so the program draws at the display's rate, and
    // not at all while the tab is hidden. What cannot wait for a frame ends the wait.
    vornglGlFrameShown();
    AwaitPage(static_cast<std::int32_t>(Wait::Frame) | static_cast<std::int32_t>(Wait::Urgent), -1);
    return TRUE;
}

HGLRC wglCreateContext(HDC deviceContext) {
    HWND window = WindowOfDeviceContext(deviceContext);
    const WindowRecord* record = FindWindow(window);
    if (record == nullptr || record->pixelFormat == 0) return nullptr;
    const Format& format = formats[record->pixelFormat - 1];
    // The browser makes the new context current; Win32 leaves the current one so.
    const int page = vornglGlCreateContext(WindowNumber(window), format.alpha ? 1 : 0, format.stencil ? 1 : 0);
    if (page == 0) return nullptr;
    if (RenderContext* wasCurrent = FindContext(current)) {
        vornglGlMakeCurrent(wasCurrent->page);
    } else {
        vornglGlMakeCurrent(0);
    }
    const std::uintptr_t number = nextContext++;
    contexts[number] = RenderContext{page, window};
    return MakeHandle<HGLRC>(renderContextBase + number);
}

BOOL wglMakeCurrent(HDC deviceContext, HGLRC renderContext) {
    if (renderContext == nullptr) {
        if (current == nullptr && deviceContext == nullptr) return FALSE;  // nothing to release
        ReleaseCurrent();
        return TRUE;
    }
    RenderContext* context = FindContext(renderContext);
    HWND window = WindowOfDeviceContext(deviceContext);
    if (context == nullptr || window == nullptr || context->window != window) return FALSE;
    vornglGlMakeCurrent(context->page);
    current = renderContext;
    currentDeviceContext = deviceContext;
    return TRUE;
}

BOOL wglDeleteContext(HGLRC renderContext) {
    RenderContext* context = FindContext(renderContext);
    if (context == nullptr) return FALSE;
    if (renderContext == current) ReleaseCurrent();
    vornglGlDeleteContext(context->page);
    contexts.erase(HandleValue(renderContext) - renderContextBase);
    return TRUE;
}

}  // namespace web
