// A real OpenGL context with no display: Mesa's EGL on the surfaceless platform,
// drawing into a small pbuffer. The scripted layer gives one to every
// wglCreateContext so that the program's GL calls land in state a test can read.
#pragma once

#include <memory>

namespace scripted {

class OffscreenGlContext {
public:
    // Width and height of the pbuffer the context draws into, unless asked for another.
    static constexpr int surfaceWidth = 32;
    static constexpr int surfaceHeight = 32;

    // Null when EGL offers no surfaceless display or no fitting configuration.
    static std::unique_ptr<OffscreenGlContext> Create(int width = surfaceWidth, int height = surfaceHeight);
    ~OffscreenGlContext();

    OffscreenGlContext(const OffscreenGlContext&) = delete;
    OffscreenGlContext& operator=(const OffscreenGlContext&) = delete;

    bool MakeCurrent();
    // Leaves the calling thread with no current context.
    static void ReleaseCurrent();

private:
    OffscreenGlContext(void* context, void* surface) : context_(context), surface_(surface) {}
    void* context_;
    void* surface_;
};

}  // namespace scripted
