// Device contexts, pixel formats and rendering contexts of the X11 layer on a real
// GLX server, and the program's own window set-up and teardown run over them.

#include <cmath>
#include <ostream>
#include <string>

#include "app/run_application.h"
#include "window/app_state.h"
#include "tests/x11/layer_harness.h"  // gtest before X11 and its macros

#include <GL/glx.h>
#include "window/render_window.h"
#include "tests/support/scene_colour.h"

namespace vorntest {
namespace {

PIXELFORMATDESCRIPTOR Request(int colourBits, int depthBits) {
    PIXELFORMATDESCRIPTOR request = {};
    request.nSize = sizeof(request);
    request.nVersion = 1;
    request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    request.iPixelType = PFD_TYPE_RGBA;
    request.cColorBits = static_cast<BYTE>(colourBits);
    request.cDepthBits = static_cast<BYTE>(depthBits);
    return request;
}

// Gives the window's device context a 32-bit format with a 16-bit depth buffer and
// makes a new rendering context of it current; null if any step failed.
HGLRC MakeCurrentContext(HDC deviceContext) {
    const PIXELFORMATDESCRIPTOR request = Request(32, 16);
    if (!SetPixelFormat(deviceContext, ChoosePixelFormat(deviceContext, &request), &request)) return nullptr;
    const HGLRC context = wglCreateContext(deviceContext);
    if (context == nullptr || !wglMakeCurrent(deviceContext, context)) return nullptr;
    return context;
}

struct FormatCase {
    int colourBits;
    int depthBits;
    bool fits;
};

void PrintTo(const FormatCase& format, std::ostream* out) { *out << "colour " << format.colourBits << " depth " << format.depthBits; }

class PixelFormatTest : public ::testing::TestWithParam<FormatCase> {};

// The window gets a visual with 8-bit RGB and the deepest depth buffer without
// stencil; on Xvfb that is 32 bits.
TEST_P(PixelFormatTest, ChoosesAFormatOfTheWindowsVisualOrNone) {
    const FormatCase& c = GetParam();
    TestWindow window(u"format probe", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64);
    const HDC deviceContext = GetDC(window.Handle());
    ASSERT_NE(deviceContext, nullptr);
    const PIXELFORMATDESCRIPTOR request = Request(c.colourBits, c.depthBits);
    const int format = ChoosePixelFormat(deviceContext, &request);
    if (!c.fits) {
        EXPECT_EQ(format, 0);
        return;
    }
    ASSERT_GT(format, 0);
    ASSERT_TRUE(SetPixelFormat(deviceContext, format, &request));
    const HGLRC context = wglCreateContext(deviceContext);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(wglMakeCurrent(deviceContext, context));
    GLint depth = 0, red = 0, doubleBuffered = 0, stencil = -1;
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    glGetIntegerv(GL_RED_BITS, &red);
    glGetIntegerv(GL_DOUBLEBUFFER, &doubleBuffered);
    EXPECT_GE(depth, c.depthBits);
    EXPECT_EQ(red, 8) << "never fewer colour bits than the visual has";
    EXPECT_TRUE(doubleBuffered);
    EXPECT_EQ(stencil, 0) << "no stencil beside the depth buffer: clearing the depth alone stays one fill";
    EXPECT_TRUE(wglMakeCurrent(deviceContext, nullptr));
    EXPECT_TRUE(wglDeleteContext(context));
    EXPECT_EQ(ReleaseDC(window.Handle(), deviceContext), 1);
}

INSTANTIATE_TEST_SUITE_P(Requests, PixelFormatTest,
                         ::testing::Values(FormatCase{32, 16, true}, FormatCase{16, 16, true},
                                           FormatCase{24, 24, true}, FormatCase{48, 0, true},
                                           FormatCase{32, 32, true}, FormatCase{32, 48, false}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                             return "colour" + std::to_string(info.param.colourBits) + "depth" +
                                    std::to_string(info.param.depthBits);
                         });

// The rules of device contexts and pixel formats are the conformance suite's
// (tests/conformance).

TEST(RenderContextTest, CompatibilityContextDrawsIntoTheWindow) {
    TestWindow window(u"drawing probe", WS_OVERLAPPEDWINDOW, 0, 0, 160, 120);
    const HDC deviceContext = GetDC(window.Handle());
    const HGLRC context = MakeCurrentContext(deviceContext);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(glXGetCurrentContext() != nullptr, true);

    // Fixed-function calls work only on a legacy or compatibility context.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glBegin(GL_TRIANGLES);
    glEnd();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    ASSERT_TRUE(ShowAndFocus(window));
    Display* display = SharedServer().Connection();
    bool red = false;
    WaitUntil(
        [&] {
            glClearColor(vorntest::sceneClearColour[0], vorntest::sceneClearColour[1], vorntest::sceneClearColour[2],
                         vorntest::sceneClearColour[3]);
            glClear(GL_COLOR_BUFFER_BIT);
            SwapBuffers(deviceContext);
            const auto pixels = ReadPixels(display, window.Xid(), {{0, 0}, {159, 119}, {80, 60}});
            red = pixels.size() == 3;
            for (const Pixel& p : pixels) red = red && vorntest::IsSceneColour(p);
            return red;
        },
        Milliseconds(3000));
    EXPECT_TRUE(red) << "the cleared frame reaches the screen";

    EXPECT_TRUE(wglMakeCurrent(deviceContext, nullptr));
    EXPECT_EQ(glXGetCurrentContext(), nullptr) << "a null context releases the current one";
    EXPECT_TRUE(wglDeleteContext(context));
}

TEST(RenderContextTest, ContextOfAnotherPixelFormatIsRefused) {
    TestWindow first(u"first format probe", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64);
    TestWindow second(u"second format probe", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64);
    const HDC firstContext = GetDC(first.Handle());
    const HDC secondContext = GetDC(second.Handle());
    const PIXELFORMATDESCRIPTOR request = Request(32, 16);
    ASSERT_TRUE(SetPixelFormat(firstContext, ChoosePixelFormat(firstContext, &request), &request));
    const HGLRC context = wglCreateContext(firstContext);
    ASSERT_NE(context, nullptr);
    EXPECT_FALSE(wglMakeCurrent(secondContext, context)) << "the second window has no pixel format yet";
    ASSERT_TRUE(SetPixelFormat(secondContext, ChoosePixelFormat(secondContext, &request), &request));
    EXPECT_TRUE(wglMakeCurrent(secondContext, context)) << "the same format on another window is fine";
    EXPECT_TRUE(wglDeleteContext(context));
    EXPECT_EQ(glXGetCurrentContext(), nullptr) << "deleting the current context releases it";
}

// Another client destroys the window while a frame is on its way: until the layer
// has read the DestroyNotify, the frame is drawn into a window that is no more.
// Mesa then sizes its buffers by a failed XGetGeometry; the size it gets must be
// an empty one, never what the stack held (that corrupted the heap now and then).
TEST(RenderContextTest, FrameDrawnAfterAnotherClientDestroyedTheWindowGetsAnEmptySize) {
    TestWindow window(u"destroyed drawing probe", WS_OVERLAPPEDWINDOW, 0, 0, 160, 120);
    const HDC deviceContext = GetDC(window.Handle());
    const HGLRC context = MakeCurrentContext(deviceContext);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(ShowAndFocus(window));
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(SwapBuffers(deviceContext));

    Display* display = SharedServer().Connection();
    const Window xid = window.Xid();
    ASSERT_NE(xid, 0u);
    DeliveredMessages().clear();
    XDestroyWindow(display, xid);
    XSync(display, False);

    glClearColor(0.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    SwapBuffers(deviceContext);

    // The size Mesa got for that frame, asked the same way (the results start as
    // the leftovers of an earlier call would be).
    Window root = 1;
    int x = -1, y = -1;
    unsigned int width = 7, height = 7, border = 7, depth = 7;
    EXPECT_EQ(XGetGeometry(display, xid, &root, &x, &y, &width, &height, &border, &depth), 0);
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(height, 0u);

    const auto destroyed = [] {
        for (const Delivered& d : DeliveredMessages()) {
            if (d.message == WM_DESTROY) return true;
        }
        return false;
    };
    EXPECT_TRUE(PumpUntil(destroyed, Milliseconds(3000))) << "asked to close, the window ends";
    EXPECT_EQ(glXGetCurrentContext(), nullptr) << "the dead window's drawable is current no more";
    EXPECT_TRUE(wglDeleteContext(context));
}

// The program's own set-up and teardown, run over the real layer.
TEST(RenderWindowOnX11Test, OpensWithItsProjectionAndClosesLeavingNothing) {
    ASSERT_TRUE(OpenRenderWindow(windowTitle, 640, 480, 16, false));
    ASSERT_NE(AppState.window, nullptr);
    ASSERT_NE(AppState.deviceContext, nullptr);
    ASSERT_NE(AppState.renderContext, nullptr);
    Display* display = SharedServer().Connection();
    const Window xid = WaitForWindow(display, "Vorn's OpenGL Framework", Milliseconds(5000));
    ASSERT_NE(xid, 0u);
    EXPECT_EQ(WindowProperty(display, xid, "WM_CLASS"), std::string("OpenGl\0OpenGl\0", 14));
    const Geometry geometry = WindowGeometry(display, xid);
    EXPECT_EQ(geometry.width, 640);
    EXPECT_EQ(geometry.height, 480);

    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 480);
    GLdouble projection[16] = {};
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    const double focal = 1.0 / std::tan(22.5 * M_PI / 180.0);
    EXPECT_NEAR(projection[5], focal, 1e-6);
    EXPECT_NEAR(projection[0], focal * 3.0 / 4.0, 1e-6) << "aspect 4:3";
    GLint depthFunction = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunction);
    EXPECT_EQ(depthFunction, GL_LEQUAL);

    CloseRenderWindow();
    EXPECT_EQ(AppState.window, nullptr);
    EXPECT_EQ(AppState.deviceContext, nullptr);
    EXPECT_EQ(AppState.renderContext, nullptr);
    EXPECT_EQ(glXGetCurrentContext(), nullptr);
    EXPECT_TRUE(WaitUntil([&] { return FindWindowByTitle(display, "Vorn's OpenGL Framework") == 0; },
                          Milliseconds(2000)));
    EXPECT_FALSE(UnregisterClassW(u"OpenGl", AppState.instance)) << "the teardown unregistered the class";
}

TEST(RenderWindowOnX11Test, ViewportAndProjectionFollowAResize) {
    ASSERT_TRUE(OpenRenderWindow(windowTitle, 640, 480, 16, false));
    Display* display = SharedServer().Connection();
    const Window xid = WaitForWindow(display, "Vorn's OpenGL Framework", Milliseconds(5000));
    ASSERT_NE(xid, 0u);
    XResizeWindow(display, xid, 800, 400);
    XFlush(display);
    GLint viewport[4] = {};
    EXPECT_TRUE(PumpUntil(
        [&] {
            glGetIntegerv(GL_VIEWPORT, viewport);
            return viewport[2] == 800 && viewport[3] == 400;
        },
        Milliseconds(3000)))
        << viewport[2] << " x " << viewport[3];
    GLdouble projection[16] = {};
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    const double focal = 1.0 / std::tan(22.5 * M_PI / 180.0);
    EXPECT_NEAR(projection[0], focal / 2.0, 1e-6) << "aspect 2:1";
    CloseRenderWindow();
}

}  // namespace
}  // namespace vorntest
