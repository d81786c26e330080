// An example scene on the framework: a wave running out from the middle of a field
// of coloured columns. The arrow keys turn the view (left and right about the
// field, up and down over it), Space pauses the wave and sets it going again.
// All it knows of the keys and the time comes from FrameInput.
#include "scene/scene.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

namespace {

constexpr GLdouble fieldOfViewDegrees = 45.0;
constexpr GLdouble nearClipDistance = 0.1;
constexpr GLdouble farClipDistance = 100.0;
constexpr GLfloat clearColour[4] = {0.05f, 0.06f, 0.12f, 1.0f};

constexpr int columnsPerSide = 12;
constexpr GLfloat columnWidth = 0.8f;      // on a grid of 1: a gap of 0.2 between columns
constexpr double restingHeight = 1.5;
constexpr double waveHeight = 1.0;         // up and down from the resting height
constexpr double waveNumber = 1.1;         // radians a unit of distance from the middle
constexpr double waveSpeed = 2.5;          // radians a second
constexpr GLfloat viewDistance = 20.0f;

constexpr double turnDegreesPerSecond = 90.0;
constexpr double lowestPitchDegrees = 10.0;
constexpr double highestPitchDegrees = 85.0;

// The scene's own state: it outlives the rendering context, which F1 replaces.
struct ColumnsState {
    double yawDegrees = 30.0;    // about the field's vertical axis
    double pitchDegrees = 35.0;  // looking down onto it
    double waveSeconds = 0.0;    // how far the wave has run: the time it was not paused
    bool paused = false;
    GLuint columnList = 0;       // one column, made again in every new context
};
ColumnsState columns;

bool Held(int key) { return FrameInput.keysHeld[key]; }
bool PressedOddTimes(int key) { return FrameInput.keyPresses[key] % 2 == 1; }

double Clamp(double value, double low, double high) { return value < low ? low : (value > high ? high : value); }

void FollowTheKeys() {
    if (PressedOddTimes(VK_SPACE)) {
        columns.paused = !columns.paused;
    }
    const double turn = turnDegreesPerSecond * FrameInput.frameSeconds;
    columns.yawDegrees += (Held(VK_RIGHT) ? turn : 0.0) - (Held(VK_LEFT) ? turn : 0.0);
    columns.pitchDegrees += (Held(VK_DOWN) ? turn : 0.0) - (Held(VK_UP) ? turn : 0.0);
    columns.pitchDegrees = Clamp(columns.pitchDegrees, lowestPitchDegrees, highestPitchDegrees);
}

// A column one unit high standing on the origin: its top and four sides (the
// bottom is never seen), each with its normal for the light, corners counter-clockwise
// as seen from outside.
constexpr GLfloat half = columnWidth / 2.0f;
struct Face {
    GLfloat normal[3];
    GLfloat corners[4][3];
};
constexpr Face columnFaces[] = {
    {{0, 1, 0}, {{-half, 1, half}, {half, 1, half}, {half, 1, -half}, {-half, 1, -half}}},
    {{0, 0, 1}, {{-half, 0, half}, {half, 0, half}, {half, 1, half}, {-half, 1, half}}},
    {{0, 0, -1}, {{half, 0, -half}, {-half, 0, -half}, {-half, 1, -half}, {half, 1, -half}}},
    {{1, 0, 0}, {{half, 0, half}, {half, 0, -half}, {half, 1, -half}, {half, 1, half}}},
    {{-1, 0, 0}, {{-half, 0, -half}, {-half, 0, half}, {-half, 1, half}, {-half, 1, -half}}},
};

void MakeColumnList() {
    columns.columnList = glGenLists(1);
    glNewList(columns.columnList, GL_COMPILE);
    glBegin(GL_QUADS);
    for (const Face& face : columnFaces) {
        glNormal3fv(face.normal);
        for (const auto& corner : face.corners) {
            glVertex3fv(corner);
        }
    }
    glEnd();
    glEndList();
}

// Hue 0 to 1 round the colour wheel, at full saturation and brightness.
void SetHue(double hue) {
    const double sector = std::fmod(hue, 1.0) * 6.0;
    const double rising = sector - std::floor(sector);
    const GLfloat up = static_cast<GLfloat>(rising);
    const GLfloat down = 1.0f - up;
    switch (static_cast<int>(sector)) {
        case 0: glColor3f(1.0f, up, 0.0f); break;
        case 1: glColor3f(down, 1.0f, 0.0f); break;
        case 2: glColor3f(0.0f, 1.0f, up); break;
        case 3: glColor3f(0.0f, down, 1.0f); break;
        case 4: glColor3f(up, 0.0f, 1.0f); break;
        default: glColor3f(1.0f, 0.0f, down); break;
    }
}

void DrawColumn(int row, int column) {
    const double x = column - (columnsPerSide - 1) / 2.0;
    const double z = row - (columnsPerSide - 1) / 2.0;
    const double distance = std::sqrt(x * x + z * z);
    const double height = restingHeight + waveHeight * std::sin(waveNumber * distance - waveSpeed * columns.waveSeconds);
    SetHue(static_cast<double>(row + column) / (2 * columnsPerSide));
    glPushMatrix();
    glTranslated(x, 0.0, z);
    glScaled(1.0, height, 1.0);
    glCallList(columns.columnList);
    glPopMatrix();
}

}  // namespace

void ResizeViewport(int width, int height) {
    if (height == 0) {
        height = 1;  // a minimised window reports 0; keep the aspect ratio finite
    }
    glViewport(0, 0, width, height);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double aspect = static_cast<double>(width) / static_cast<double>(height);
    gluPerspective(fieldOfViewDegrees, aspect, nearClipDistance, farClipDistance);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// A new context knows nothing of the last one: the light and the column are made
// here, for each.
bool InitRenderState() {
    glShadeModel(GL_SMOOTH);
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);

    const GLfloat ambient[4] = {0.25f, 0.25f, 0.25f, 1.0f};
    const GLfloat diffuse[4] = {0.85f, 0.85f, 0.85f, 1.0f};
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_NORMALIZE);  // the columns are scaled to their heights, and their normals with them
    glEnable(GL_CULL_FACE);
    MakeColumnList();
    return true;
}

bool DrawFrame() {
    FollowTheKeys();
    if (!columns.paused) {
        columns.waveSeconds += FrameInput.frameSeconds;
    }

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    // The light comes from over the viewer's left shoulder, wherever the view turns.
    const GLfloat lightDirection[4] = {-0.4f, 0.8f, 0.6f, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, lightDirection);
    glTranslatef(0.0f, 0.0f, -viewDistance);
    glRotated(columns.pitchDegrees, 1.0, 0.0, 0.0);
    glRotated(columns.yawDegrees, 0.0, 1.0, 0.0);
    for (int row = 0; row < columnsPerSide; ++row) {
        for (int column = 0; column < columnsPerSide; ++column) {
            DrawColumn(row, column);
        }
    }
    return true;
}
