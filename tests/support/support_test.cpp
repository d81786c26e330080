// The test support itself: the servers start, and a window is seen as a user would.
#include "tests/support/x_session.h"

#include <gtest/gtest.h>
// Xlib after GoogleTest: its macros would clash with GoogleTest's names.
#include <X11/Xlib.h>

namespace vorntest {
namespace {

void MapColouredWindow(Display* display, const char* title, unsigned long colour, Window* out) {
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 20, 200, 100, 0, 0, colour);
    XStoreName(display, window, title);
    XMapWindow(display, window);
    XSync(display, False);
    *out = window;
}

TEST(XSessionTest, XvfbWindowIsFoundWithItsSizeAndPixels) {
    std::string why;
    auto server = XServer::Start(ServerKind::Xvfb, &why);
    ASSERT_TRUE(server) << why;
    Window window = 0;
    MapColouredWindow(server->Connection(), "support probe", 0x00FF00, &window);
    const Window found = WaitForWindow(server->Connection(), "support probe", Milliseconds(3000));
    ASSERT_EQ(found, window);
    const Geometry geometry = WindowGeometry(server->Connection(), found);
    EXPECT_EQ(geometry.width, 200);
    EXPECT_EQ(geometry.height, 100);
    XClearWindow(server->Connection(), window);
    XSync(server->Connection(), False);
    const auto pixels = ReadPixels(server->Connection(), found, {{5, 5}, {199, 99}});
    ASSERT_EQ(pixels.size(), 2u);
    for (const Pixel& p : pixels) {
        EXPECT_EQ(p.red, 0);
        EXPECT_EQ(p.green, 255);
        EXPECT_EQ(p.blue, 0);
    }
}

TEST(XSessionTest, WindowManagerReparentsAndTitleIsStillFound) {
    std::string why;
    auto server = XServer::Start(ServerKind::Xvfb, &why);
    ASSERT_TRUE(server) << why;
    ASSERT_TRUE(server->StartWindowManager());
    Window window = 0;
    MapColouredWindow(server->Connection(), "managed probe", 0x0000FF, &window);
    EXPECT_EQ(WaitForWindow(server->Connection(), "managed probe", Milliseconds(3000)), window);
    EXPECT_TRUE(WaitUntil([&] { return !WindowProperty(server->Connection(), window, "_NET_FRAME_EXTENTS").empty(); },
                          Milliseconds(3000)))
        << server->Output("xprop -id " + std::to_string(window));
}

TEST(XSessionTest, XorgDummyServerSwitchesModes) {
    std::string why;
    auto server = XServer::Start(ServerKind::XorgDummy, &why);
    if (!server) GTEST_SKIP() << why;
    EXPECT_NE(server->Output("xrandr").find("1024x768"), std::string::npos);
    EXPECT_EQ(DisplayWidth(server->Connection(), 0), 1920);
}

}  // namespace
}  // namespace vorntest
