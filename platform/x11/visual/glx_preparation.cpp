#include "platform/x11/visual/glx_preparation.h"

#include <cstdio>
#include <tuple>

#include "platform/decisions/descriptor_shortage.h"
#include "platform/x11/connection/x11_connection.h"

namespace x11 {

namespace {

GlxPreparation preparation;
bool prepared = false;

// FBConfigs, which every GL call of the layer goes through, came with GLX 1.3.
// Below that the display has no usable OpenGL, as with no GLX at all, and the
// program's first pixel format call fails; the line on standard error says why.
bool HasGlxWithConfigs(Display* display) {
    int errorBase = 0, eventBase = 0;
    if (glXQueryExtension(display, &errorBase, &eventBase) != True) return false;
    int major = 0, minor = 0;
    if (glXQueryVersion(display, &major, &minor) != True) return false;
    if (major > 1 || (major == 1 && minor >= 3)) return true;
    std::fprintf(stderr, "vorngl: the X server's GLX is version %d.%d; OpenGL needs 1.3 or later.\n", major, minor);
    std::fflush(stderr);
    return false;
}

// Smaller is better. A visual of the screen's own depth copies to the screen
// without a conversion. Multisampling is never what a pixel format request of
// Win32 gets. A depth buffer that shares its words with a stencil buffer cannot
// be cleared alone without keeping the stencil bits, which costs a software
// renderer most of a frame; so the window's formats leave stencil out. At least
// 24 depth bits fit the common requests. Among equals GLX's order decides, and it
// puts the deepest depth buffer first, as glXChooseVisual would pick it.
using Rank = std::tuple<bool, bool, bool, bool>;
constexpr Rank bestPossible{false, false, false, false};

Rank RankOf(Display* display, GLXFBConfig config, const XVisualInfo& visual) {
    return {visual.depth != DefaultDepth(display, DefaultScreen(display)),
            ConfigAttribute(display, config, GLX_SAMPLES) > 0,
            ConfigAttribute(display, config, GLX_STENCIL_SIZE) > 0,
            ConfigAttribute(display, config, GLX_DEPTH_SIZE) < 24};
}

const XVisualInfo* FindVisual(const XVisualInfo* visuals, int count, VisualID id) {
    for (int i = 0; i < count; ++i) {
        if (visuals[i].visualid == id) return &visuals[i];
    }
    return nullptr;
}

// Each attribute read looks the config up among all of the screen's, so as few
// are read as will do: the candidates come in GLX's own order of preference, and
// the first one that cannot be bettered ends the search.
void ChooseWindowVisual(Display* display, GLXFBConfig* candidates, int candidateCount,
                        std::vector<VisualID>& visualIds) {
    int visualCount = 0;
    XVisualInfo visualTemplate = {};
    visualTemplate.screen = DefaultScreen(display);
    XVisualInfo* visuals = XGetVisualInfo(display, VisualScreenMask, &visualTemplate, &visualCount);
    const XVisualInfo* best = nullptr;
    Rank bestRank;
    for (int i = 0; i < candidateCount && !(best != nullptr && bestRank == bestPossible); ++i) {
        visualIds[i] = static_cast<VisualID>(ConfigAttribute(display, candidates[i], GLX_VISUAL_ID));
        const XVisualInfo* visual = FindVisual(visuals, visualCount, visualIds[i]);
        if (visual == nullptr) continue;
        const Rank rank = RankOf(display, candidates[i], *visual);
        if (best == nullptr || rank < bestRank) {
            best = visual;
            bestRank = rank;
        }
    }
    if (best != nullptr) {
        preparation.windowVisual = best->visual;
        preparation.windowDepth = best->depth;
    }
    if (visuals != nullptr) XFree(visuals);
}

// The first call of GLX on a display loads the driver; that is most of the wait.
void ReadWindowConfigs(Display* display) {
    const int wanted[] = {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE,  GLX_RGBA_BIT,
                          GLX_DOUBLEBUFFER,  True,           GLX_X_RENDERABLE, True, None};
    int count = 0;
    GLXFBConfig* candidates = glXChooseFBConfig(display, DefaultScreen(display), wanted, &count);
    if (candidates == nullptr) return;
    std::vector<VisualID> visualIds(static_cast<size_t>(count), 0);
    ChooseWindowVisual(display, candidates, count, visualIds);
    if (preparation.windowVisual != nullptr) {
        const VisualID chosen = XVisualIDFromVisual(preparation.windowVisual);
        for (int i = 0; i < count; ++i) {
            if (visualIds[i] == 0) {
                visualIds[i] = static_cast<VisualID>(ConfigAttribute(display, candidates[i], GLX_VISUAL_ID));
            }
            if (visualIds[i] == chosen) preparation.windowConfigs.push_back(candidates[i]);
        }
    }
    XFree(candidates);
}

// A context made ahead and never taken goes at the layer's end.
void DestroyUntakenContext() {
    if (preparation.context == nullptr) return;
    glXDestroyContext(Connection(), preparation.context);
    preparation.context = nullptr;
}

// The context wglCreateContext would make for the window visual's first format.
void MakeFirstContext(Display* display) {
    const GLXFBConfig config = preparation.windowConfigs.front();
    ErrorTrap trap(display);
    const GLXContext context = glXCreateNewContext(display, config, GLX_RGBA_TYPE, nullptr, True);
    if (trap.Failed()) {
        if (context != nullptr) glXDestroyContext(display, context);
        return;
    }
    preparation.context = context;
    preparation.contextConfig = config;
    AtLayerEnd(DestroyUntakenContext);
}

// Without a descriptor the driver cannot be loaded, and GLX then looks absent.
void Prepare(Display* display) {
    if (display == nullptr) return;
    if (HasGlxWithConfigs(display)) ReadWindowConfigs(display);
    if (preparation.windowConfigs.empty()) {
        decisions::SayWhenOutOfDescriptors("loading OpenGL");
        return;
    }
    MakeFirstContext(display);
}

}  // namespace

int ConfigAttribute(Display* display, GLXFBConfig config, int attribute) {
    int value = 0;
    glXGetFBConfigAttrib(display, config, attribute, &value);
    return value;
}

GlxPreparation& PreparedGlx() {
    if (!prepared) {
        prepared = true;
        Prepare(Connection());
    }
    return preparation;
}

VisualChoice ChooseWindowVisual(Display* display) {
    const GlxPreparation& glx = PreparedGlx();
    if (glx.windowVisual != nullptr) return {glx.windowVisual, glx.windowDepth};
    const int screen = DefaultScreen(display);
    return {DefaultVisual(display, screen), DefaultDepth(display, screen)};
}

}  // namespace x11
