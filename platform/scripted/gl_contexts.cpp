// Device contexts, pixel formats, swapping and rendering contexts. Every rendering
// context is a real offscreen OpenGL context, so the GL calls the program makes
// while one is current land in state a test can read back.
#include <GL/gl.h>

#include "platform/scripted/scripted_state.h"

namespace scripted {
namespace {

std::string FormatRequest(const PIXELFORMATDESCRIPTOR* request) {
    if (request == nullptr) {
        return "null";
    }
    return "{size " + std::to_string(request->nSize) + ", version " + std::to_string(request->nVersion) +
           ", flags " + Hex(request->dwFlags) + ", colour " + std::to_string(request->cColorBits) + ", depth " +
           std::to_string(request->cDepthBits) + "}";
}

PixelFormatRecord& RecordPixelFormatCall(bool set, HDC deviceContext, int format,
                                         const PIXELFORMATDESCRIPTOR* request) {
    PixelFormatRecord record;
    record.set = set;
    record.deviceContext = deviceContext;
    record.format = format;
    record.hadRequest = request != nullptr;
    if (request != nullptr) {
        record.request = *request;
    }
    State().pixelFormatCalls.push_back(record);
    return State().pixelFormatCalls.back();
}

// The window a live device context draws on, or null.
Window* WindowOf(HDC deviceContext) {
    DeviceContext* context = FindDeviceContext(deviceContext);
    return context == nullptr ? nullptr : FindWindow(context->window);
}

std::array<unsigned char, 4> ReadBottomLeftPixel() {
    std::array<unsigned char, 4> pixel{};
    if (State().currentContext != nullptr) {
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    }
    return pixel;
}

void ReleaseCurrentContext() {
    OffscreenGlContext::ReleaseCurrent();
    State().currentContext = nullptr;
}

}  // namespace

DeviceContext* FindDeviceContext(HDC deviceContext) {
    auto found = State().deviceContexts.find(HandleValue(deviceContext) - deviceContextBase);
    return found != State().deviceContexts.end() && found->second.alive ? &found->second : nullptr;
}

RenderContext* FindRenderContext(HGLRC renderContext) {
    auto found = State().renderContexts.find(HandleValue(renderContext) - renderContextBase);
    return found != State().renderContexts.end() ? &found->second : nullptr;
}

}  // namespace scripted

using namespace scripted;

// A CS_OWNDC window has one device context for its life: every GetDC gives it, and
// releasing it is no release at all, so ReleaseDC succeeds every time, whatever
// window it names. Any other window gets a common device context per GetDC, to be
// released once by that window.
HDC GetDC(HWND window) {
    CallScope call("GetDC", Describe(window));
    if (call.Forced()) {
        return call.ForcedHandle<HDC>();
    }
    Window* found = FindWindow(window);
    if (found == nullptr) {
        return call.Return(static_cast<HDC>(nullptr));
    }
    if (found->ownDeviceContext != nullptr) {
        return call.Return(found->ownDeviceContext);
    }
    const std::uintptr_t id = State().nextDeviceContext++;
    State().deviceContexts[id] = DeviceContext{window, true, found->ownsDeviceContext};
    const HDC handle = MakeHandle<HDC>(deviceContextBase + id);
    if (found->ownsDeviceContext) {
        found->ownDeviceContext = handle;
    }
    return call.Return(handle);
}

int ReleaseDC(HWND window, HDC deviceContext) {
    CallScope call("ReleaseDC", Describe(window) + ", " + Describe(deviceContext));
    if (call.Forced()) {
        return static_cast<int>(*call.Forced());
    }
    DeviceContext* context = FindDeviceContext(deviceContext);
    if (context == nullptr) {
        return call.Return(0);
    }
    if (context->ownedByWindow) {
        return call.Return(1);
    }
    if (context->window != window) {
        return call.Return(0);
    }
    context->alive = false;
    return call.Return(1);
}

int ChoosePixelFormat(HDC deviceContext, const PIXELFORMATDESCRIPTOR* request) {
    CallScope call("ChoosePixelFormat", Describe(deviceContext) + ", " + FormatRequest(request));
    PixelFormatRecord& record = RecordPixelFormatCall(false, deviceContext, 0, request);
    int format = 0;
    if (call.Forced()) {
        format = static_cast<int>(*call.Forced());
    } else if (WindowOf(deviceContext) != nullptr && request != nullptr) {
        format = chosenPixelFormat;  // nSize and nVersion are not looked at, as on Win32
    }
    record.format = format;
    record.result = format;
    return call.Return(format);
}

BOOL SetPixelFormat(HDC deviceContext, int format, const PIXELFORMATDESCRIPTOR* request) {
    CallScope call("SetPixelFormat",
                   Describe(deviceContext) + ", " + std::to_string(format) + ", " + FormatRequest(request));
    PixelFormatRecord& record = RecordPixelFormatCall(true, deviceContext, format, request);
    if (call.Forced()) {
        record.result = static_cast<int>(*call.Forced());
        return record.result;
    }
    Window* window = WindowOf(deviceContext);
    BOOL result = FALSE;
    if (window != nullptr && format >= 1 && format <= pixelFormatCount) {
        // A window's pixel format is set once; only the same one may be set again.
        if (window->pixelFormat == 0 || window->pixelFormat == format) {
            window->pixelFormat = format;
            result = TRUE;
        }
    }
    record.result = result;
    return call.Return(result);
}

BOOL SwapBuffers(HDC deviceContext) {
    CallScope call("SwapBuffers", Describe(deviceContext));
    SwapRecord record{deviceContext, FALSE, ReadBottomLeftPixel()};
    if (call.Forced()) {
        record.result = static_cast<BOOL>(*call.Forced());
    } else {
        Window* window = WindowOf(deviceContext);
        record.result = window != nullptr && window->pixelFormat != 0 ? TRUE : FALSE;
    }
    State().swaps.push_back(record);
    return call.Return(record.result);
}

HGLRC wglCreateContext(HDC deviceContext) {
    CallScope call("wglCreateContext", Describe(deviceContext));
    if (call.Forced()) {
        return call.ForcedHandle<HGLRC>();
    }
    Window* window = WindowOf(deviceContext);
    if (window == nullptr || window->pixelFormat == 0) {
        return call.Return(static_cast<HGLRC>(nullptr));
    }
    std::unique_ptr<OffscreenGlContext> gl = OffscreenGlContext::Create();
    if (!gl) {
        return call.Return(static_cast<HGLRC>(nullptr));
    }
    const std::uintptr_t id = State().nextRenderContext++;
    State().renderContexts[id] = RenderContext{FindDeviceContext(deviceContext)->window, window->pixelFormat,
                                               std::move(gl)};
    return call.Return(MakeHandle<HGLRC>(renderContextBase + id));
}

BOOL wglMakeCurrent(HDC deviceContext, HGLRC renderContext) {
    CallScope call("wglMakeCurrent", Describe(deviceContext) + ", " + Describe(renderContext));
    if (call.Forced()) {
        return static_cast<BOOL>(*call.Forced());
    }
    if (renderContext == nullptr) {
        // Win32 looks at the device context only when no context is current: with
        // neither, there is nothing to release and the call fails.
        if (State().currentContext == nullptr && deviceContext == nullptr) {
            return call.Return(FALSE);
        }
        ReleaseCurrentContext();
        return call.Return(TRUE);
    }
    RenderContext* context = FindRenderContext(renderContext);
    Window* window = WindowOf(deviceContext);
    if (context == nullptr || window == nullptr || window->pixelFormat != context->pixelFormat ||
        !context->gl->MakeCurrent()) {
        return call.Return(FALSE);
    }
    State().currentContext = renderContext;
    return call.Return(TRUE);
}

BOOL wglDeleteContext(HGLRC renderContext) {
    CallScope call("wglDeleteContext", Describe(renderContext));
    if (call.Forced()) {
        return static_cast<BOOL>(*call.Forced());
    }
    auto found = State().renderContexts.find(HandleValue(renderContext) - renderContextBase);
    if (renderContext == nullptr || found == State().renderContexts.end()) {
        return call.Return(FALSE);
    }
    if (State().currentContext == renderContext) {
        ReleaseCurrentContext();  // a current context is released before it goes
    }
    State().renderContexts.erase(found);
    return call.Return(TRUE);
}
