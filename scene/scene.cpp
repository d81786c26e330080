#include "scene/scene.h"

#include <GL/gl.h>
#include <GL/glu.h>

namespace {
constexpr GLdouble fieldOfViewDegrees = 45.0;
constexpr GLdouble nearClipDistance = 0.1;
constexpr GLdouble farClipDistance = 100.0;
}  // namespace

void ResizeViewport(int width, int height) {
    if (height == 0) {
        height = 1;  // a minimised window reports 0; keep the aspect ratio finite
    }
    glViewport(0, 0, width, height);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The casts keep the fraction: 640 by 480 gives 1.333, where integer division would give 1.
    const double aspect = static_cast<double>(width) / static_cast<double>(height);
    gluPerspective(fieldOfViewDegrees, aspect, nearClipDistance, farClipDistance);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

bool InitRenderState() {
    glShadeModel(GL_SMOOTH);
    glClearColor(0.5f, 0.0f, 0.0f, 0.5f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    // With the depth cleared to 1.0, a later fragment at an equal depth still passes.
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    return true;
}

bool DrawFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    // Draw the scene here: FrameInput (scene/scene_input.h) holds the keys and the time.
    return true;
}
