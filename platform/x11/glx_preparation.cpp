#include "platform/x11/glx_preparation.h"

#include <cstdlib>
#include <tuple>

#include "platform/x11/x11_connection.h"

namespace {

X11GlxPreparation preparation;
bool prepared = false;

int ConfigAttribute(Display* display, GLXFBConfig config, int attribute) {
    int value = 0;
    glXGetFBConfigAttrib(display, config, attribute, &value);
    return value;
}

bool HasGlx(Display* display) {
    int errorBase = 0, eventBase = 0;
    return glXQueryExtension(display, &errorBase, &eventBase) == True;
}

// The first call of GLX on a display loads the driver; that is most of the wait.
void ReadConfigs(Display* display) {
    int count = 0;
    GLXFBConfig* all = glXGetFBConfigs(display, DefaultScreen(display), &count);
    if (all == nullptr) return;
    preparation.configs.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const bool drawsToWindows = (ConfigAttribute(display, all[i], GLX_DRAWABLE_TYPE) & GLX_WINDOW_BIT) != 0;
        preparation.configs.push_back(
            {all[i], static_cast<VisualID>(ConfigAttribute(display, all[i], GLX_VISUAL_ID)), drawsToWindows});
    }
    XFree(all);
}

// Smaller is better. A visual of the screen's own depth copies to the screen
// without a conversion. Multisampling is never what a pixel format request of
// Win32 gets. A depth buffer that shares its words with a stencil buffer cannot
// be cleared alone without keeping the stencil bits, which costs a software
// renderer most of a frame; so the window's formats leave stencil out. At least
// 24 depth bits fit the common requests, and a 24-bit one is stored whole-word.
using Rank = std::tuple<bool, bool, bool, bool, int, bool>;

Rank RankOf(Display* display, GLXFBConfig config, const XVisualInfo& visual) {
    const int screen = DefaultScreen(display);
    const int depthBits = ConfigAttribute(display, config, GLX_DEPTH_SIZE);
    return {visual.depth != DefaultDepth(display, screen), ConfigAttribute(display, config, GLX_SAMPLES) > 0,
            ConfigAttribute(display, config, GLX_STENCIL_SIZE) > 0, depthBits < 24, std::abs(depthBits - 24),
            visual.visual != DefaultVisual(display, screen)};
}

const XVisualInfo* FindVisual(const XVisualInfo* visuals, int count, VisualID id) {
    for (int i = 0; i < count; ++i) {
        if (visuals[i].visualid == id) return &visuals[i];
    }
    return nullptr;
}

void ChooseWindowVisual(Display* display) {
    const int candidatesWanted[] = {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                                    GLX_DOUBLEBUFFER,  True,           GLX_X_RENDERABLE, True, None};
    int candidateCount = 0, visualCount = 0;
    GLXFBConfig* candidates = glXChooseFBConfig(display, DefaultScreen(display), candidatesWanted, &candidateCount);
    XVisualInfo visualTemplate = {};
    visualTemplate.screen = DefaultScreen(display);
    XVisualInfo* visuals = XGetVisualInfo(display, VisualScreenMask, &visualTemplate, &visualCount);
    const XVisualInfo* best = nullptr;
    Rank bestRank;
    for (int i = 0; candidates != nullptr && i < candidateCount; ++i) {
        const VisualID id = static_cast<VisualID>(ConfigAttribute(display, candidates[i], GLX_VISUAL_ID));
        const XVisualInfo* visual = FindVisual(visuals, visualCount, id);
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
    if (candidates != nullptr) XFree(candidates);
}

// The context wglCreateContext would make for the first of the window visual's formats.
void MakeFirstContext(Display* display) {
    const VisualID id = XVisualIDFromVisual(preparation.windowVisual);
    for (const X11GlxConfig& config : preparation.configs) {
        if (config.visualId != id || !config.drawsToWindows) continue;
        X11ErrorTrap trap(display);
        const GLXContext context = glXCreateNewContext(display, config.config, GLX_RGBA_TYPE, nullptr, True);
        if (trap.Failed()) {
            if (context != nullptr) glXDestroyContext(display, context);
            return;
        }
        preparation.context = context;
        preparation.contextConfig = config.config;
        return;
    }
}

void Prepare(Display* display) {
    if (display == nullptr || !HasGlx(display)) return;
    ReadConfigs(display);
    ChooseWindowVisual(display);
    if (preparation.windowVisual != nullptr) MakeFirstContext(display);
}

}  // namespace

X11GlxPreparation& X11PreparedGlx() {
    if (!prepared) {
        prepared = true;
        Prepare(X11Display());
    }
    return preparation;
}
