// The harness itself: children start as asked, the servers start, and a window is
// seen as a user would.
#include "harness/weston_session.h"
#include "harness/x_session.h"

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>
// Xlib after GoogleTest: its macros would clash with GoogleTest's names.
#include <X11/Xlib.h>

namespace vorntest {
namespace {

// The colour is the window's background, which the server paints by itself, so the tests need no
// drawing code. XSync returns once the server has handled the requests, but a window manager may
// still be busy with the window, so callers wait for it by title.
void MapColouredWindow(Display* display, const char* title, unsigned long colour, Window* out) {
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 20, 200, 100, 0, 0, colour);
    XStoreName(display, window, title);
    XMapWindow(display, window);
    XSync(display, False);
    *out = window;
}

// The child's argv, PATH lookup and environment are all made before the fork;
// they must come out as execvp and putenv in the child would have made them.
TEST(ChildProcessTest, TheEnvironmentIsReplacedAddedToAndRemovedFromAndTheNameFoundInPath) {
    // One variable is there to be overridden and one to be dropped, so plain inheritance by the
    // child would fail the comparison below.
    ASSERT_EQ(setenv("VORNTEST_REPLACED", "before", 1), 0);
    ASSERT_EQ(setenv("VORNTEST_REMOVED", "there", 1), 0);
    // The form ${NAME-unset} prints "unset" just for a variable that does not exist: one left
    // behind empty would print nothing and fail the test. The output goes to stderr because that
    // is the stream captured.
    auto child = ChildProcess::Start(
        {"sh", "-c", "printf '%s|%s|%s' \"$VORNTEST_REPLACED\" \"$VORNTEST_ADDED\" \"${VORNTEST_REMOVED-unset}\" >&2"},
        {"VORNTEST_REPLACED=after", "VORNTEST_ADDED=yes", "VORNTEST_REMOVED"}, true);
    // Cleared before the first assertion on the child, since a failed ASSERT leaves the test at
    // once and later tests would inherit the variables.
    unsetenv("VORNTEST_REPLACED");
    unsetenv("VORNTEST_REMOVED");
    ASSERT_TRUE(child);
    EXPECT_EQ(child->WaitForExit(Milliseconds(5000)), 0);
    EXPECT_EQ(child->Stderr(), "after|yes|unset");
}

TEST(ChildProcessTest, AProgramThatIsNotThereEndsWith127AndSaysWhy) {
    auto child = ChildProcess::Start({"vorntest-no-such-program", "argument"}, {}, true);
    // Start succeeds even here, because the fork worked. The failure happens in the child and
    // shows as its exit status and message.
    ASSERT_TRUE(child);
    EXPECT_EQ(child->WaitForExit(Milliseconds(5000)), 127);
    EXPECT_EQ(child->Stderr(), "cannot run vorntest-no-such-program: No such file or directory\n");
}

// The path holds a slash, so PATH is not searched. Root is refused too, as Linux wants at least
// one execute bit on the file.
TEST(ChildProcessTest, AFileThatIsNotExecutableIsRefusedAsExecvpRefusesIt) {
    char path[] = "/tmp/vorntest-not-executable-XXXXXX";
    const int file = mkstemp(path);  // mode 0600: no one may run it
    ASSERT_GE(file, 0);
    close(file);
    auto child = ChildProcess::Start({path}, {}, true);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->WaitForExit(Milliseconds(5000)), 127);
    EXPECT_EQ(child->Stderr(), std::string("cannot run ") + path + ": Permission denied\n");
    unlink(path);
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
    // Clearing repaints the background, and the XSync after it makes sure this is done before the
    // screen is read.
    XClearWindow(server->Connection(), window);
    XSync(server->Connection(), False);
    // In a 200x100 window {199, 99} is the last pixel. ReadPixels drops points outside the window,
    // so two results also prove that both lay inside.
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
    // The manager may put a frame between the root and the window. The search must go below the
    // frame and return the client's own window.
    EXPECT_EQ(WaitForWindow(server->Connection(), "managed probe", Milliseconds(3000)), window);
    // The manager sets this property in its own time, so it is polled for. The xprop dump is made
    // just when the wait fails.
    EXPECT_TRUE(WaitUntil([&] { return !WindowProperty(server->Connection(), window, "_NET_FRAME_EXTENTS").empty(); },
                          Milliseconds(3000)))
        << server->Output("xprop -id " + std::to_string(window));
}

TEST(XSessionTest, XorgDummyServerSwitchesModes) {
    std::string why;
    auto server = XServer::Start(ServerKind::XorgDummy, &why);
    if (!server) GTEST_SKIP() << why;
    EXPECT_NE(server->Output("xrandr").find("1024x768"), std::string::npos);
    // Xlib keeps the width it was told on connecting, so this is the start mode, the first in the
    // server's configuration.
    EXPECT_EQ(DisplayWidth(server->Connection(), 0), 1920);
}

// Xvfb behind the DPMS proxy: clients work through it as on Xvfb, and DPMS is there
// as xset sees it, with the monitor powered down once the idle time passes the
// off timer and back on at the next reset of the idle time.
TEST(XSessionTest, XvfbWithDpmsPassesClientsThroughAndPowersDownWhenIdle) {
    std::string why;
    auto server = XServer::Start(ServerKind::XvfbWithDpms, &why);
    ASSERT_TRUE(server) << why;
    Window window = 0;
    MapColouredWindow(server->Connection(), "proxied probe", 0xFF0000, &window);
    ASSERT_EQ(WaitForWindow(server->Connection(), "proxied probe", Milliseconds(3000)), window);
    const std::string settings = server->Output("xset q");
    EXPECT_NE(settings.find("DPMS is Enabled"), std::string::npos) << settings;
    ASSERT_EQ(server->Run("xset s reset dpms 0 0 2"), 0);
    EXPECT_TRUE(WaitUntil([&] { return server->Output("xset q").find("Monitor is Off") != std::string::npos; },
                          Milliseconds(6000)));
    const std::string afterReset = server->Output("xset s reset q");  // one client: the reset, then the reading
    EXPECT_NE(afterReset.find("Monitor is On"), std::string::npos) << afterReset;
}

// weston's XWayland: an X window shows on the compositor's output (the outer
// Xvfb) where XWayland says it is, and a key typed on the seat reaches it.
TEST(WestonSessionTest, AnXwaylandWindowShowsOnTheOutputAndTakesKeysFromTheSeat) {
    std::string why;
    auto weston = WestonSession::Start(&why);
    ASSERT_TRUE(weston) << why;
    Display* display = weston->Connection();
    EXPECT_NE(weston->Output("xrandr").find("XWAYLAND0 connected"), std::string::npos) << weston->Output("xrandr");
    Window window = 0;
    MapColouredWindow(display, "weston probe", 0x00FF00, &window);
    // Both waits further down depend on this mask: without it the server would send this client
    // neither FocusIn nor KeyPress.
    XSelectInput(display, window, KeyPressMask | FocusChangeMask);
    ASSERT_EQ(WaitForWindow(display, "weston probe", Milliseconds(5000)), window) << weston->Log();
    Geometry geometry;
    const bool shown = WaitUntil(
        [&] {
            // The geometry is read anew each round, as the compositor may still move the window.
            // For a 200x100 window the point looked at is 100 right of and 50 below its corner.
            geometry = WindowGeometry(display, window);
            const auto pixels =
                weston->OutputPixels({{geometry.x + geometry.width / 2, geometry.y + geometry.height / 2}});
            return pixels.size() == 1 && pixels[0].green == 255 && pixels[0].red == 0;
        },
        Milliseconds(5000));
    EXPECT_TRUE(shown) << "not on the output at " << geometry.x << "," << geometry.y;
    weston->SaveOutputScreenshot(ArtifactDirectory() + "/weston-probe.png");

    XEvent event;
    // The focus has to arrive before the key is typed, or the key would go to whatever holds the
    // focus then.
    EXPECT_TRUE(WaitUntil([&] { return XCheckTypedWindowEvent(display, window, FocusIn, &event) == True; },
                          Milliseconds(5000)))
        << "weston did not focus the new window";
    // The key is pressed on the outer server's connection, not on XWayland's, so it has to pass
    // through weston to arrive.
    PressKey(weston->OutputConnection(), "a");
    EXPECT_TRUE(WaitUntil(
        [&] {
            XSync(display, False);
            return XCheckTypedWindowEvent(display, window, KeyPress, &event) == True;
        },
        Milliseconds(5000)))
        << "the key typed on the seat did not reach the focused window";
}

}  // namespace
}  // namespace vorntest
