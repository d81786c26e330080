// Reading OpenGL state back, and the perspective matrix GLU is documented to build,
// worked out here from its formula so that the scene is checked against something
// other than itself.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cmath>

namespace readback {

struct Viewport {
    GLint x, y, width, height;
    bool operator==(const Viewport& other) const {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};

using Matrix = std::array<GLdouble, 16>;  // column-major, as OpenGL keeps it

inline Viewport CurrentViewport() {
    Viewport viewport{};
    glGetIntegerv(GL_VIEWPORT, &viewport.x);
    return viewport;
}

inline Matrix CurrentMatrix(GLenum which) {
    Matrix matrix{};
    glGetDoublev(which, matrix.data());
    return matrix;
}

inline GLint Integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

inline std::array<GLfloat, 4> ClearColour() {
    std::array<GLfloat, 4> colour{};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, colour.data());
    return colour;
}

inline Matrix Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// gluPerspective's matrix: f = cot(fovy / 2); with a zero aspect ratio GLU leaves
// the matrix as it was, which after glLoadIdentity is the identity.
inline Matrix Perspective(double fovyDegrees, double aspect, double zNear, double zFar) {
    if (aspect == 0.0) {
        return Identity();
    }
    const double f = 1.0 / std::tan(fovyDegrees * M_PI / 360.0);
    Matrix matrix{};
    matrix[0] = f / aspect;
    matrix[5] = f;
    matrix[10] = (zFar + zNear) / (zNear - zFar);
    matrix[11] = -1.0;
    matrix[14] = 2.0 * zFar * zNear / (zNear - zFar);
    return matrix;
}

// Element by element within a relative tolerance that allows for GL's single precision.
inline bool NearlyEqual(const Matrix& actual, const Matrix& expected) {
    for (int i = 0; i < 16; ++i) {
        const double tolerance = 1e-5 * std::fmax(1.0, std::fabs(expected[i]));
        if (!(std::fabs(actual[i] - expected[i]) <= tolerance)) {
            return false;
        }
    }
    return true;
}

// Fills the colour buffer with a colour the scene never uses, leaving the clear
// colour as it was: what is left of it afterwards shows whether a frame was drawn.
inline void PaintMarker() {
    const std::array<GLfloat, 4> saved = ClearColour();
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(saved[0], saved[1], saved[2], saved[3]);
}

}  // namespace readback
