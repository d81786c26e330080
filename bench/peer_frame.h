// The frame every peer draws, identical to the program's: same window size, same
// render state, same projection, same per-frame work. Each peer only differs in
// the library that gives it a window, a context and events.
#pragma once

#include <GL/gl.h>
#include <GL/glu.h>

namespace peer {

constexpr int windowWidth = 1024;
constexpr int windowHeight = 768;
constexpr int depthBits = 16;

inline void ResizeViewport(int width, int height) {
    if (height == 0) {
        height = 1;
    }
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(width) / static_cast<double>(height), 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

inline void InitRenderState() {
    glShadeModel(GL_SMOOTH);
    glClearColor(0.5f, 0.0f, 0.0f, 0.5f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}

inline void DrawFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
}

}  // namespace peer
