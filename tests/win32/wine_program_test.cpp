// vorngl_skeleton.exe, the Windows build of the framework with the skeleton's scene,
// under Wine on private X servers: the same program seen from outside as the Linux
// end-to-end tests see theirs (the boxes answered with keys, the window's title,
// size and pixels, the screen's mode through XRandR, the exit status).
// GoogleTest comes before Xlib, whose macros (None, Bool) would break it.
#include "tests/support/program_session.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "harness/screen_reading.h"

namespace {

using vorntest::mainTitle;
using vorntest::Milliseconds;

// Wine's start-up (its server, the services of the prefix) comes before the first box.
constexpr Milliseconds firstBoxTimeout(30000);

class WineProgramTest : public vorntest::ProgramSession {
protected:
    WineProgramTest() {
        countFrames_ = false;  // the frame counter is a Linux preload; pixels show the frames here
        programCommand_ = {VORNTEST_WINE64, VORNTEST_WINDOWS_PROGRAM};
    }

    // Wine keeps the keyboard focus where the pointer is unless a window manager
    // moves it, so every test here runs one.
    void StartUnderWine(vorntest::ServerKind kind) {
        StartServer(kind, true);
        if (IsSkipped() || HasFatalFailure()) return;
        StartProgram({"WINEPREFIX=" VORNTEST_WINE_PREFIX, "WINEDEBUG=fixme-all"});
    }

    // The prefix's server and the programs it keeps (services, the desktop process)
    // end with each test: the next one starts on another X server.
    void TearDown() override {
        program_.reset();
        std::system("WINEPREFIX=" VORNTEST_WINE_PREFIX " " VORNTEST_WINESERVER " -k 2>/dev/null;"
                    "WINEPREFIX=" VORNTEST_WINE_PREFIX " " VORNTEST_WINESERVER " -w 2>/dev/null");
    }

    bool FillsTheScreen(Window window, int width, int height) {
        const vorntest::Geometry geometry = vorntest::WindowGeometry(display_, window);
        return geometry.x == 0 && geometry.y == 0 && geometry.width == width && geometry.height == height;
    }

    bool DarkRedSoon(Window window, int width, int height) {
        return vorntest::WaitUntil([&] { return AllDarkRed(window, width, height); }, Milliseconds(5000));
    }

    bool ExitsWithZero() { return program_->WaitForExit(Milliseconds(10000)) == std::optional<int>(0); }
};

// Xvfb has one mode, so every fullscreen request is refused.
class WineOnXvfbTest : public WineProgramTest {
protected:
    void SetUp() override { StartUnderWine(vorntest::ServerKind::Xvfb); }
};

// Xorg with the dummy driver switches modes for real (root only).
class WineOnXorgDummyTest : public WineProgramTest {
protected:
    void SetUp() override { StartUnderWine(vorntest::ServerKind::XorgDummy); }
};

TEST_F(WineOnXvfbTest, NoGivesTheDarkRedWindowAndF1IsRefusedThenYesGivesTheSmallWindow) {
    const Window window = OpenWindowed(firstBoxTimeout);
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(SizeBecomes(window, 1024, 768)) << "the client area";
    EXPECT_TRUE(DarkRedSoon(window, 1024, 768));
    vorntest::SaveScreenshot(display_, 0, vorntest::ArtifactDirectory() + "/wine-windowed-1024x768.png");

    ASSERT_TRUE(HoldUntil(window, "F1", [&] { return !vorntest::IsWindowViewable(display_, window); }));
    ASSERT_TRUE(Answer("Vorn GL", "y"));
    const Window small = WaitForNewWindow(window);
    ASSERT_NE(small, 0u);
    EXPECT_TRUE(SizeBecomes(small, 640, 480));
    EXPECT_TRUE(DarkRedSoon(small, 640, 480));

    EXPECT_TRUE(EscapeEndsWithStatusZero(small));
}

TEST_F(WineOnXvfbTest, YesIsRefusedThenYesGivesTheWindowWhichTheWindowManagerCloses) {
    const std::string desktop = ScreenSize();
    ASSERT_TRUE(Answer("Start FullScreen", "y", firstBoxTimeout));
    ASSERT_TRUE(Answer("Vorn GL", "y"));
    const Window window = WaitForNewWindow(0);
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(SizeBecomes(window, 1024, 768));
    EXPECT_EQ(ScreenSize(), desktop);

    server_->Run("wmctrl -c \"" + mainTitle + "\"");
    EXPECT_TRUE(ExitsWithZero());
}

TEST_F(WineOnXorgDummyTest, YesSwitchesTheScreenAndF1GoesBothWaysAndEscapeBringsTheDesktopBack) {
    const std::string desktop = ScreenSize();
    ASSERT_TRUE(Answer("Start FullScreen", "y", firstBoxTimeout));
    EXPECT_TRUE(ScreenBecomes("1024x768")) << "screen is " << ScreenSize();
    const Window fullScreen = WaitForNewWindow(0);
    ASSERT_NE(fullScreen, 0u);
    EXPECT_TRUE(vorntest::WaitUntil([&] { return FillsTheScreen(fullScreen, 1024, 768); }, Milliseconds(5000)));
    EXPECT_TRUE(DarkRedSoon(fullScreen, 1024, 768));
    vorntest::SaveScreenshot(display_, 0, vorntest::ArtifactDirectory() + "/wine-fullscreen-1024x768.png");

    const Window windowed = Toggle(fullScreen);
    ASSERT_NE(windowed, 0u);
    EXPECT_TRUE(ScreenBecomes(desktop));
    EXPECT_TRUE(SizeBecomes(windowed, 640, 480));

    const Window small = Toggle(windowed);
    ASSERT_NE(small, 0u);
    EXPECT_TRUE(ScreenBecomes("640x480"));
    EXPECT_TRUE(vorntest::WaitUntil([&] { return FillsTheScreen(small, 640, 480); }, Milliseconds(5000)));
    EXPECT_TRUE(DarkRedSoon(small, 640, 480));

    EXPECT_TRUE(EscapeEndsWithStatusZero(small));
    EXPECT_TRUE(ScreenBecomes(desktop)) << "screen is " << ScreenSize();
}

}  // namespace
