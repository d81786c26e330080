// Fullscreen under a window manager that cannot be asked for it: twm (Debian's own
// config) has no EWMH at all, and frames any window, title bar and border, which
// pushed the fullscreen window's last rows off the switched screen. The fullscreen
// window is left out of its management instead: the whole screen is the program's
// dark red, the window lies at 0,0 with the mode's size, the keys (F1, Escape) reach
// it, the windowed window F1 gives is framed as usual, and the focus is given back
// when the program ends.
#include "tests/support/program_session.h"  // first: GoogleTest before Xlib

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "harness/pixels.h"
#include "tests/support/scene_colour.h"

namespace {

using vorntest::Milliseconds;

class UnframedFullScreenTest : public vorntest::ProgramSession {
protected:
    UnframedFullScreenTest() { focusWaitsForActivation_ = false; }  // twm has no _NET_ACTIVE_WINDOW

    void SetUp() override { StartServer(vorntest::ServerKind::XorgDummy, vorntest::WindowManagerKind::Twm); }

    Window FocusNow() {
        Window focus = 0;
        int revertTo = 0;
        XGetInputFocus(display_, &focus, &revertTo);
        return focus;
    }

    // The screen's corners, middle and the middle of its top and bottom rows (where a
    // title bar, or the rows pushed off, would show) are all dark red.
    bool ScreenAllDarkRed(int width, int height) {
        const std::vector<std::pair<int, int>> points{{0, 0},          {width - 1, 0},          {0, height - 1},
                                                      {width - 1, height - 1}, {width / 2, height / 2},
                                                      {width / 2, 2},  {width / 2, height - 2}};
        const std::vector<vorntest::Pixel> pixels = vorntest::ReadPixels(display_, DefaultRootWindow(display_), points);
        if (pixels.size() != points.size()) return false;
        return std::all_of(pixels.begin(), pixels.end(), [](const vorntest::Pixel& p) { return vorntest::IsSceneColour(p); });
    }

    // The fullscreen window covers the screen unframed, and takes the focus itself.
    void ExpectCoversTheScreen(Window window, int width, int height) {
        EXPECT_EQ(vorntest::TopLevelOf(display_, window), window) << "the window manager framed it";
        const vorntest::Geometry g = vorntest::WindowGeometry(display_, window);
        EXPECT_TRUE(g.x == 0 && g.y == 0 && g.width == width && g.height == height)
            << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
        EXPECT_TRUE(vorntest::WaitUntil([&] { return ScreenAllDarkRed(width, height); }, Milliseconds(5000)))
            << "the screen is not all the program's";
        EXPECT_TRUE(vorntest::WaitUntil([&] { return FocusNow() == window; }, Milliseconds(5000)))
            << "focus on " << FocusNow();
    }

    // F1 held, not given the focus by the test: the window has it already.
    Window F1Gives(Window window) {
        vorntest::KeyDown(Keyboard(), "F1");
        const Window next = WaitForNewWindow(window);
        vorntest::KeyUp(Keyboard(), "F1");
        XSync(Keyboard(), False);
        return next;
    }
};

TEST_F(UnframedFullScreenTest, CoversTheScreenTakesTheKeysAndGivesTheFocusBack) {
    const Window focusBefore = FocusNow();
    StartProgram();
    Window window = OpenFullScreen();
    ASSERT_NE(window, 0u);
    ExpectCoversTheScreen(window, 1024, 768);

    window = F1Gives(window);
    ASSERT_NE(window, 0u) << "F1 did not reach the fullscreen window; " << program_->Stderr();
    EXPECT_TRUE(ScreenBecomes("1920x1080"));
    EXPECT_NE(vorntest::TopLevelOf(display_, window), window) << "the windowed window is not framed";
    ASSERT_TRUE(vorntest::WaitUntil([&] { return FocusNow() == window; }, Milliseconds(5000)));

    window = F1Gives(window);
    ASSERT_NE(window, 0u) << "F1 did not reach the windowed window; " << program_->Stderr();
    EXPECT_TRUE(ScreenBecomes("640x480"));
    ExpectCoversTheScreen(window, 640, 480);

    vorntest::KeyDown(Keyboard(), "Escape");
    const bool ended = vorntest::WaitUntil([&] { return !program_->Running(); }, Milliseconds(10000));
    vorntest::KeyUp(Keyboard(), "Escape");
    XSync(Keyboard(), False);
    ASSERT_TRUE(ended) << "Escape did not reach the fullscreen window";
    EXPECT_EQ(program_->WaitForExit(Milliseconds(1000)), std::optional<int>(0)) << program_->Stderr();
    EXPECT_TRUE(ScreenBecomes("1920x1080"));
    EXPECT_EQ(FocusNow(), focusBefore) << "the focus was not given back";
}

}  // namespace
