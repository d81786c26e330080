// Device contexts, pixel formats and OpenGL rendering contexts over GLX.
//
// Win32 sets a window's pixel format after the window exists; X fixes a window's
// visual when it is created. So the window gets, at creation, a visual that has a
// double-buffered RGBA GLX config, and the pixel formats of its device context are
// the double-buffered RGBA GLX configs of exactly that visual (visual/glx_preparation.h
// chooses it). A config of another visual can then never meet the window, which
// strict drivers would reject with BadMatch.
#include <dlfcn.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/gl/render_targets.h"
#include "platform/x11/gl/gl.h"
#include "platform/x11/visual/glx_preparation.h"
#include "platform/x11/windows/windows.h"

// The Win32 functions defined here stay global and call the layer by its own names.
using namespace x11;

namespace x11 {

namespace {

struct RenderContext {
    HGLRC handle;  // a serial number, never given out twice
    GLXContext context;
    GLXFBConfig config;
};

std::vector<RenderContext> liveContexts;
std::uintptr_t nextContextHandle = 0x30000;
std::vector<RenderTarget> renderTargets;  // of the live windows whose pixel format is set
bool endStepAsked = false;

RenderTarget* FindRenderTarget(HDC deviceContext) {
    for (RenderTarget& target : renderTargets) {
        if (target.deviceContext == deviceContext) return &target;
    }
    return nullptr;
}

// The device context's pixel formats: the double-buffered RGBA window configs of
// the window's visual. Format n is element n - 1.
const std::vector<GLXFBConfig>& WindowConfigs(HDC deviceContext) {
    static const std::vector<GLXFBConfig> none;
    const GlxPreparation& glx = PreparedGlx();
    return VisualOf(deviceContext) == glx.windowVisual ? glx.windowConfigs : none;
}

bool MeetsRequest(Display* display, GLXFBConfig config, const PIXELFORMATDESCRIPTOR& request) {
    const int renderBit = request.iPixelType == PFD_TYPE_RGBA ? GLX_RGBA_BIT : GLX_COLOR_INDEX_BIT;
    if ((ConfigAttribute(display, config, GLX_RENDER_TYPE) & renderBit) == 0) return false;
    if ((request.dwFlags & PFD_DOUBLEBUFFER) != 0 && ConfigAttribute(display, config, GLX_DOUBLEBUFFER) == 0) {
        return false;
    }
    return ConfigAttribute(display, config, GLX_DEPTH_SIZE) >= request.cDepthBits &&
           ConfigAttribute(display, config, GLX_STENCIL_SIZE) >= request.cStencilBits;
}

// Smaller is closer: first never fewer colour bits than asked when there are more,
// then the fewest extra colour bits, then the depth and stencil nearest the request.
std::tuple<int, int, int, int> Distance(Display* display, GLXFBConfig config, const PIXELFORMATDESCRIPTOR& request) {
    const int colour = ConfigAttribute(display, config, GLX_BUFFER_SIZE);
    const int depth = ConfigAttribute(display, config, GLX_DEPTH_SIZE);
    const int stencil = ConfigAttribute(display, config, GLX_STENCIL_SIZE);
    return {std::max(0, request.cColorBits - colour), std::max(0, colour - request.cColorBits),
            depth - request.cDepthBits, stencil - request.cStencilBits};
}

RenderContext* FindContext(HGLRC renderContext) {
    if (renderContext == nullptr) return nullptr;
    for (RenderContext& live : liveContexts) {
        if (live.handle == renderContext) return &live;
    }
    return nullptr;
}

HGLRC KeepContext(GLXContext context, GLXFBConfig config) {
    const HGLRC handle = reinterpret_cast<HGLRC>(nextContextHandle++);
    liveContexts.push_back(RenderContext{handle, context, config});
    return handle;
}

void ReleaseCurrent(Display* display) { glXMakeContextCurrent(display, None, None, nullptr); }

// At the layer's end what the program left behind goes while the connection serves,
// as Win32 ends a process's: the contexts (a current one released first), then the
// GLX windows.
void ReleaseEverything() {
    while (!liveContexts.empty()) wglDeleteContext(liveContexts.back().handle);
    while (!renderTargets.empty()) ReleaseWindowDrawable(renderTargets.back().deviceContext);
}

void ReleaseEverythingAtLayerEnd() {
    if (!endStepAsked) AtLayerEnd(ReleaseEverything);
    endStepAsked = true;
}

}  // namespace

// Mesa's software rasteriser sizes a window's buffers by XGetGeometry after every
// swap and uses the width and height even when the call fails. Once another client
// has destroyed the window, a frame drawn before the program has read the
// DestroyNotify then allocates and clears buffers of whatever size the stack held,
// and now and then corrupts the heap (glibc aborts later, in a free). No check of
// ours before a frame closes that gap: the window can go between the check and
// Mesa's call. So the program's XGetGeometry stands in front of Xlib's for the
// whole process (libGL finds the executable's definition first) and sets an empty
// geometry before asking: a failed call leaves it, and Mesa draws into nothing.
// Xlib's own is looked up once, as the program is loaded, rather than behind a
// function-local static: Mesa calls this at every swap, and the static's guard
// made the call cost some 40 instructions instead of a dozen. The lookup runs
// before every constructor of default priority, the guardian's among them, which
// reads the screen's size before main.
namespace {
using GeometryCall = Status (*)(Display*, Drawable, Window*, int*, int*, unsigned int*, unsigned int*,
                                unsigned int*, unsigned int*);
GeometryCall xlibGetGeometry = nullptr;

__attribute__((constructor(101))) void FindXlibGetGeometry() {
    xlibGetGeometry = reinterpret_cast<GeometryCall>(dlsym(RTLD_NEXT, "XGetGeometry"));
}
}  // namespace

}  // namespace x11

extern "C" Status XGetGeometry(Display* display, Drawable drawable, Window* root, int* x, int* y,
                               unsigned int* width, unsigned int* height, unsigned int* border,
                               unsigned int* depth) {
    *root = None;
    *x = *y = 0;
    *width = *height = *border = *depth = 0;
    return xlibGetGeometry(display, drawable, root, x, y, width, height, border, depth);
}

namespace x11 {

// Once another client has destroyed the window nothing drawn can be seen: until the
// program has torn it down its frames draw nowhere, as GL calls without a current
// context do, and it has no drawable to swap or make current. The drawable is
// forgotten rather than destroyed: it goes with the connection.
void ForgetDrawableOfDeadWindow(HDC deviceContext) {
    RenderTarget* target = FindRenderTarget(deviceContext);
    if (target == nullptr || target->glxWindow == 0) return;
    if (glXGetCurrentDrawable() == target->glxWindow) ReleaseCurrent(Connection());
    target->glxWindow = 0;
}

void ReleaseWindowDrawable(HDC deviceContext) {
    RenderTarget* target = FindRenderTarget(deviceContext);
    if (target == nullptr) return;
    if (target->glxWindow != 0) {
        Display* display = Connection();
        if (glXGetCurrentDrawable() == target->glxWindow) ReleaseCurrent(display);  // it is about to vanish
        glXDestroyWindow(display, target->glxWindow);
    }
    renderTargets.erase(renderTargets.begin() + (target - renderTargets.data()));
}

int ChoosePixelFormat(HDC deviceContext, const PIXELFORMATDESCRIPTOR* request) {
    if (WindowOfDeviceContext(deviceContext) == nullptr || request == nullptr) return 0;
    Display* display = Connection();
    const std::vector<GLXFBConfig>& configs = WindowConfigs(deviceContext);
    int best = 0;
    for (size_t i = 0; i < configs.size(); ++i) {
        if (!MeetsRequest(display, configs[i], *request)) continue;
        if (best == 0 || Distance(display, configs[i], *request) < Distance(display, configs[best - 1], *request)) {
            best = static_cast<int>(i) + 1;
        }
    }
    return best;
}

BOOL SetPixelFormat(HDC deviceContext, int format, const PIXELFORMATDESCRIPTOR*) {
    const Window surface = SurfaceOf(deviceContext);
    const WindowVisibility* visibility = VisibilityOf(deviceContext);
    if (surface == 0 || visibility == nullptr) return FALSE;
    if (const RenderTarget* set = FindRenderTarget(deviceContext)) {
        return format == set->pixelFormat ? TRUE : FALSE;  // set once per window
    }
    Display* display = Connection();
    const std::vector<GLXFBConfig>& configs = WindowConfigs(deviceContext);
    if (format < 1 || format > static_cast<int>(configs.size())) return FALSE;
    const GLXFBConfig config = configs[static_cast<size_t>(format) - 1];
    ErrorTrap trap(display);
    const GLXWindow glxWindow = glXCreateWindow(display, config, surface, nullptr);
    if (trap.Failed() || glxWindow == 0) return FALSE;
    RenderTarget target;
    target.deviceContext = deviceContext;
    target.visibility = visibility;
    target.pixelFormat = format;
    target.config = config;
    target.glxWindow = glxWindow;
    renderTargets.push_back(target);
    ReleaseEverythingAtLayerEnd();
    return TRUE;
}

BOOL SwapBuffers(HDC deviceContext) {
    RenderTarget* target = FindRenderTarget(deviceContext);
    if (target == nullptr || target->glxWindow == 0) return FALSE;
    if (!target->visibility->shown || target->visibility->minimized) {
        PaceHiddenSwap(*target);
        return TRUE;
    }
    target->hiddenSwapInterval = timespec{0, 0};  // the mode may be another when it is hidden next
    glXSwapBuffers(Connection(), target->glxWindow);
    return TRUE;
}

HGLRC wglCreateContext(HDC deviceContext) {
    const RenderTarget* target = FindRenderTarget(deviceContext);
    if (target == nullptr) return nullptr;
    const GLXFBConfig config = target->config;
    Display* display = Connection();
    GlxPreparation& glx = PreparedGlx();
    if (glx.context != nullptr && glx.contextConfig == config) {
        const GLXContext prepared = glx.context;
        glx.context = nullptr;  // made ahead the same way as below; taken once
        return KeepContext(prepared, config);
    }
    ErrorTrap trap(display);
    // A context of the old kind: OpenGL 1.1 and GLU work on it as on Win32.
    const GLXContext context = glXCreateNewContext(display, config, GLX_RGBA_TYPE, nullptr, True);
    if (trap.Failed() || context == nullptr) {
        if (context != nullptr) glXDestroyContext(display, context);
        return nullptr;
    }
    return KeepContext(context, config);
}

BOOL wglMakeCurrent(HDC deviceContext, HGLRC renderContext) {
    Display* display = Connection();
    if (display == nullptr) return FALSE;
    if (renderContext == nullptr) {
        // Win32 looks at the device context only when no context is current: with
        // neither, there is nothing to release and the call fails.
        if (glXGetCurrentContext() == nullptr && deviceContext == nullptr) return FALSE;
        ReleaseCurrent(display);
        return TRUE;
    }
    RenderContext* context = FindContext(renderContext);
    const RenderTarget* target = FindRenderTarget(deviceContext);
    if (context == nullptr || target == nullptr || target->config != context->config) return FALSE;
    if (target->glxWindow == 0) return FALSE;  // its window is gone
    ErrorTrap trap(display);
    const Bool made = glXMakeContextCurrent(display, target->glxWindow, target->glxWindow, context->context);
    if (!made || trap.Failed()) return FALSE;
    LearnGlLimit(deviceContext);
    return TRUE;
}

BOOL wglDeleteContext(HGLRC renderContext) {
    RenderContext* context = FindContext(renderContext);
    if (context == nullptr) return FALSE;
    Display* display = Connection();
    if (glXGetCurrentContext() == context->context) ReleaseCurrent(display);
    glXDestroyContext(display, context->context);
    liveContexts.erase(liveContexts.begin() + (context - liveContexts.data()));
    return TRUE;
}

}  // namespace x11
