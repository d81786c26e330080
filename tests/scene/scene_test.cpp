// The tests of the scene in scene/: what the program vorngl draws, pinned. A scene of
// your own changes them: its projection, its render state, and a table of the colours
// its frames show at chosen points and moments (FrameInput's time and keys, set
// here as the window and the main loop would set them).
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/scripted/offscreen_gl.h"
#include "scene/scene.h"
#include "scene/scene_input.h"
#include "tests/scene/gl_readback.h"
#include "tests/support/case_name.h"
#include "tests/support/frame_probes.h"

namespace {

using readback::Matrix;
using readback::Viewport;

// The scene's clear colour, as glClearColor is given it, and as eight bits a channel.
constexpr std::array<GLfloat, 4> clearColour = {0.5f, 0.0f, 0.0f, 0.5f};
constexpr vorntest::Pixel clearPixel = {128, 0, 0};

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = scripted::OffscreenGlContext::Create();
        // A fatal failure here keeps GoogleTest from running the test body, so the bodies use
        // context_ without checking it. TearDown still runs, and resetting a null pointer does
        // nothing.
        ASSERT_NE(context_, nullptr) << "no offscreen OpenGL context from EGL";
        ASSERT_TRUE(context_->MakeCurrent());
    }
    void TearDown() override { context_.reset(); }

    // State a fresh context would never have, so that every setting read back
    // afterwards was written by the routine under test.
    static void ScrambleMatrices() {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glTranslated(3.0, 4.0, 5.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotated(30.0, 0.0, 0.0, 1.0);
        // The texture mode is left selected on purpose: the later GL_MATRIX_MODE check then passes
        // only if the resize itself selects the model-view matrix.
        glMatrixMode(GL_TEXTURE);
        glViewport(7, 8, 9, 10);
    }

    std::unique_ptr<scripted::OffscreenGlContext> context_;
};

struct ClientSize {
    int width, height;
    Viewport viewport;
    double aspect;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ClientSize.
void PrintTo(const ClientSize& size, std::ostream* out) { *out << size.width << "x" << size.height; }

class ResizeViewportTest : public SceneTest, public ::testing::WithParamInterface<ClientSize> {};

TEST_P(ResizeViewportTest, SetsViewportAndPerspectiveAndLeavesIdentityModelView) {
    const ClientSize size = GetParam();
    ScrambleMatrices();

    ResizeViewport(size.width, size.height);

    EXPECT_EQ(readback::CurrentViewport(), size.viewport);
    // For 1024 x 768, f is cot(22.5 degrees), about 2.414, so the matrix starts with 2.414 /
    // 1.333, about 1.811, and has 2.414 as its second diagonal element.
    const Matrix expected = readback::Perspective(45.0, size.aspect, 0.1, 100.0);
    EXPECT_TRUE(readback::NearlyEqual(readback::CurrentMatrix(GL_PROJECTION_MATRIX), expected))
        << ::testing::PrintToString(readback::CurrentMatrix(GL_PROJECTION_MATRIX)) << " expected "
        << ::testing::PrintToString(expected);
    EXPECT_EQ(readback::Integer(GL_MATRIX_MODE), GL_MODELVIEW);
    // Exact comparison works here because loading the identity involves no rounding; the
    // projection above needs a tolerance.
    EXPECT_EQ(readback::CurrentMatrix(GL_MODELVIEW_MATRIX), readback::Identity());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(
    ClientSizes, ResizeViewportTest,
    ::testing::Values(ClientSize{1024, 768, {0, 0, 1024, 768}, 1024.0 / 768.0},
                      ClientSize{640, 480, {0, 0, 640, 480}, 640.0 / 480.0},
                      ClientSize{1920, 1080, {0, 0, 1920, 1080}, 1920.0 / 1080.0},
                      ClientSize{300, 1000, {0, 0, 300, 1000}, 0.3},
                      ClientSize{1, 1, {0, 0, 1, 1}, 1.0},
                      // Only a zero height is replaced, by 1: the aspect ratio is then the width.
                      ClientSize{640, 0, {0, 0, 640, 1}, 640.0},
                      ClientSize{1, 0, {0, 0, 1, 1}, 1.0},
                      ClientSize{800, 1, {0, 0, 800, 1}, 800.0},
                      // Minimised: 0 x 0 gives viewport 0 x 1 and aspect 0, which GLU ignores.
                      ClientSize{0, 0, {0, 0, 0, 1}, 0.0},
                      ClientSize{0, 480, {0, 0, 0, 480}, 0.0}),
    [](const ::testing::TestParamInfo<ClientSize>& info) {
        // The name becomes part of the test's name, so it may hold only letters, digits and
        // underscores, and no size may appear twice in the table.
        return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
    });

TEST_F(SceneTest, ResizeWithNoContextCurrentLeavesTheContextAsItWas) {
    ResizeViewport(1024, 768);
    // With no context current the next resize has nothing to act on, so after switching back the
    // values of the first call must still be there, not those for 300 x 200.
    scripted::OffscreenGlContext::ReleaseCurrent();

    ResizeViewport(300, 200);

    ASSERT_TRUE(context_->MakeCurrent());
    EXPECT_EQ(readback::CurrentViewport(), (Viewport{0, 0, 1024, 768}));
    EXPECT_TRUE(readback::NearlyEqual(readback::CurrentMatrix(GL_PROJECTION_MATRIX),
                                      readback::Perspective(45.0, 1024.0 / 768.0, 0.1, 100.0)));
}

TEST_F(SceneTest, InitRenderStateSetsTheFixedState) {
    // The opposite of every setting, so none can pass by being a default.
    glShadeModel(GL_FLAT);
    glClearColor(0.1f, 0.2f, 0.3f, 0.4f);
    glClearDepth(0.25);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_GREATER);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);

    EXPECT_TRUE(InitRenderState());

    EXPECT_EQ(readback::Integer(GL_SHADE_MODEL), GL_SMOOTH);
    EXPECT_EQ(readback::ClearColour(), clearColour);
    GLdouble clearDepth = 0.0;
    glGetDoublev(GL_DEPTH_CLEAR_VALUE, &clearDepth);
    EXPECT_EQ(clearDepth, 1.0);
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_TRUE);
    EXPECT_EQ(readback::Integer(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_EQ(readback::Integer(GL_PERSPECTIVE_CORRECTION_HINT), GL_NICEST);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SceneTest, DrawFrameClearsToDarkRedAndFarDepthAndResetsTheModelView) {
    constexpr int width = scripted::OffscreenGlContext::surfaceWidth;
    constexpr int height = scripted::OffscreenGlContext::surfaceHeight;
    ResizeViewport(width, height);
    ASSERT_TRUE(InitRenderState());
    // Leave something in both buffers and the model-view matrix for the frame to undo.
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    readback::PaintMarker();
    glRotated(30.0, 0.0, 0.0, 1.0);
    const Matrix projection = readback::CurrentMatrix(GL_PROJECTION_MATRIX);

    EXPECT_TRUE(DrawFrame());

    std::vector<GLubyte> pixels(width * height * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Each channel within one step: a rasteriser may round 0.5 down, to 127.
    const auto isClearColour = [](const GLubyte* rgba) {
        for (int channel = 0; channel < 4; ++channel) {
            if (std::abs(rgba[channel] - static_cast<int>(clearColour[channel] * 255.0f + 0.5f)) > 1) return false;
        }
        return true;
    };
    int wrongPixels = 0;
    for (int i = 0; i < width * height; ++i) {
        wrongPixels += isClearColour(&pixels[i * 4]) ? 0 : 1;
    }
    EXPECT_EQ(wrongPixels, 0) << "first pixel " << int(pixels[0]) << "," << int(pixels[1]) << "," << int(pixels[2])
                              << "," << int(pixels[3]);
    std::vector<GLfloat> depth(width * height);
    glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    for (GLfloat value : depth) {
        ASSERT_EQ(value, 1.0f);
    }
    EXPECT_EQ(readback::CurrentMatrix(GL_MODELVIEW_MATRIX), readback::Identity());
    EXPECT_EQ(readback::CurrentMatrix(GL_PROJECTION_MATRIX), projection);
}

// A moment of the scene: the time and the keys FrameInput holds for the frame.
struct Moment {
    const char* name;
    double seconds;
    double frameSeconds;
    int heldKey;     // 0: none
    int pressedKey;  // pressed once since the frame before; 0: none
};

void PrintTo(const Moment& moment, std::ostream* out) { *out << moment.name; }

// The frame a 4:3 window shows, large enough for probes to sit well inside what they
// look at.
constexpr int frameWidth = 160;
constexpr int frameHeight = 120;

// Where the frame is pinned. The empty frame is its clear colour everywhere; a scene
// of your own lists here the points that show it: its background, its shapes, their
// colours lit and unlit.
const std::vector<vorntest::Probe> pinnedFrame = {
    {"bottom left", 2, 2, clearPixel},
    {"centre", frameWidth / 2, frameHeight / 2, clearPixel},
    {"top right", frameWidth - 3, frameHeight - 3, clearPixel},
};

class PinnedFrameTest : public ::testing::TestWithParam<Moment> {
protected:
    void SetUp() override {
        context_ = scripted::OffscreenGlContext::Create(frameWidth, frameHeight);
        ASSERT_NE(context_, nullptr) << "no offscreen OpenGL context from EGL";
        ASSERT_TRUE(context_->MakeCurrent());
        ResizeViewport(frameWidth, frameHeight);
        ASSERT_TRUE(InitRenderState());
    }
    void TearDown() override {
        FrameInput = SceneInput{noKeysHeld, {}, 0.0, 0.0};
        context_.reset();
    }

    bool held_[sceneKeyCount] = {};
    std::unique_ptr<scripted::OffscreenGlContext> context_;
};

TEST_P(PinnedFrameTest, ShowsThePinnedColoursAtItsProbes) {
    const Moment& moment = GetParam();
    held_[moment.heldKey] = moment.heldKey != 0;
    FrameInput = SceneInput{held_, {}, moment.seconds, moment.frameSeconds};
    FrameInput.keyPresses[moment.pressedKey] = moment.pressedKey != 0 ? 1 : 0;

    ASSERT_TRUE(DrawFrame());

    const vorntest::Frame frame = vorntest::Frame::Read(frameWidth, frameHeight);
    const std::string screenshot = frame.Save(std::string("scene-") + moment.name);
    EXPECT_EQ(frame.Misses(pinnedFrame), "") << "the frame: " << screenshot;
}

INSTANTIATE_TEST_SUITE_P(Moments, PinnedFrameTest,
                         ::testing::Values(Moment{"FirstFrame", 0.0, 0.0, 0, 0},
                                           Moment{"TenSecondsOn", 10.0, 0.05, 0, 0},
                                           Moment{"LeftHeld", 2.0, 0.05, VK_LEFT, 0},
                                           Moment{"SpacePressed", 3.0, 0.05, 0, VK_SPACE}),
                         vorntest::CaseName());

}  // namespace
