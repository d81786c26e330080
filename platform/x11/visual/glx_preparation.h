// What GLX needs before a first window can draw, done once: loading the driver,
// reading the screen's configs, choosing the window visual and making a first
// context. A message box does it while it waits for its answer, so that a window
// asked for after the box is drawn soon. Only files in platform/x11 include this.
#pragma once

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <vector>

namespace x11 {

struct GlxPreparation {
    Visual* windowVisual = nullptr;  // null: no visual has a double-buffered RGBA window config
    int windowDepth = 0;
    std::vector<GLXFBConfig> windowConfigs;  // the visual's double-buffered RGBA window configs, GLX's best first
    GLXFBConfig contextConfig = nullptr;  // the config of the context made ahead
    GLXContext context = nullptr;         // made ahead, never current yet; null once taken
};

// One attribute of an FBConfig (0 when GLX does not say).
int ConfigAttribute(Display* display, GLXFBConfig config, int attribute);

// The preparation, made now on the layer's connection if it has not been made yet.
GlxPreparation& PreparedGlx();

// The visual a new window gets, so that an OpenGL pixel format can be set on it
// later: the prepared one, else the screen's default.
struct VisualChoice {
    Visual* visual;
    int depth;
};
VisualChoice ChooseWindowVisual(Display* display);

}  // namespace x11
