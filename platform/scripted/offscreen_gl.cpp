/*
 * Builds desktop OpenGL contexts on EGL's surfaceless platform, each paired with a pbuffer of its
 * own. Create goes from the shared display through the configuration to the surface and then the
 * context, and gives null at the first step that fails. The finished object owns the surface and
 * the context and destroys both, while the display stays initialised for later contexts.
 */
#include "platform/scripted/offscreen_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace scripted {
namespace {

// One display for the whole process: initialising EGL again for every context
// would cost more than the tests themselves.
EGLDisplay SurfacelessDisplay() {
    // The lambda runs on the first call only, so a failure is kept too: later calls get
    // EGL_NO_DISPLAY without another try.
    static EGLDisplay display = [] {
        EGLDisplay candidate = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (candidate == EGL_NO_DISPLAY || !eglInitialize(candidate, nullptr, nullptr)) {
            return EGL_NO_DISPLAY;
        }
        return candidate;
    }();
    return display;
}

bool ChooseConfig(EGLDisplay display, EGLConfig* config) {
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                 EGL_RED_SIZE,     8,               EGL_GREEN_SIZE,      8,
                                 EGL_BLUE_SIZE,    8,               EGL_ALPHA_SIZE,      8,
                                 EGL_DEPTH_SIZE,   16,              EGL_NONE};
    EGLint found = 0;
    // eglChooseConfig also succeeds when nothing matches, so the count tells whether config was
    // written.
    return eglChooseConfig(display, attributes, config, 1, &found) && found == 1;
}

}  // namespace

std::unique_ptr<OffscreenGlContext> OffscreenGlContext::Create(int width, int height) {
    EGLDisplay display = SurfacelessDisplay();
    EGLConfig config;
    // eglCreateContext makes a context for the API bound to the thread, which is OpenGL ES until
    // eglBindAPI changes it.
    if (display == EGL_NO_DISPLAY || !ChooseConfig(display, &config) || !eglBindAPI(EGL_OPENGL_API)) {
        return nullptr;
    }
    const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    if (surface == EGL_NO_SURFACE) {
        return nullptr;
    }
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) {
        // No object owns the surface yet, so it has to be destroyed by hand here.
        eglDestroySurface(display, surface);
        return nullptr;
    }
    return std::unique_ptr<OffscreenGlContext>(new OffscreenGlContext(context, surface));
}

OffscreenGlContext::~OffscreenGlContext() {
    EGLDisplay display = SurfacelessDisplay();
    // EGL puts off destroying a context that is still current, so it is released first.
    if (eglGetCurrentContext() == context_) {
        ReleaseCurrent();
    }
    eglDestroyContext(display, context_);
    eglDestroySurface(display, surface_);
}

bool OffscreenGlContext::MakeCurrent() {
    return eglMakeCurrent(SurfacelessDisplay(), surface_, surface_, context_) == EGL_TRUE;
}

void OffscreenGlContext::ReleaseCurrent() {
    EGLDisplay display = SurfacelessDisplay();
    if (display != EGL_NO_DISPLAY) {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
}

}  // namespace scripted
