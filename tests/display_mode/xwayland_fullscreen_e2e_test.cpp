// The program's fullscreen mode under XWayland, on weston nested in a private
// Xvfb: keys are typed on weston's seat, and what the compositor shows is read
// from the Xvfb's root window. XWayland never resizes its screen; a mode set on
// its output is emulated for the program's own connection alone (XWayland writes
// the emulated monitor on that client's windows as _XWAYLAND_RANDR_EMU_MONITOR_RECTS),
// and every other client, xrandr among them, keeps seeing the desktop's mode.
// GoogleTest comes before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "harness/screen_reading.h"
#include "harness/weston_session.h"
#include "harness/x_session.h"
#include "tests/support/case_name.h"
#include "tests/support/scene_colour.h"

namespace {

using vorntest::Milliseconds;

const std::string mainTitle = "Vorn's OpenGL Framework";

class XwaylandFullScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        weston_ = vorntest::WestonSession::Start(&why);
        ASSERT_TRUE(weston_) << why;
        display_ = weston_->Connection();
        // A key held until the program has seen it is one press, however long.
        weston_->Run("xset r off");
        std::system(("DISPLAY=" + std::string(DisplayString(weston_->OutputConnection())) + " xset r off").c_str());
    }

    std::unique_ptr<vorntest::ChildProcess> StartProgram() {
        auto program = vorntest::ChildProcess::Start({vorntest::ProgramPath()}, {weston_->DisplayEnv()}, true);
        EXPECT_TRUE(program);
        return program;
    }

    // weston gives the focus to every new window; the key goes through its seat.
    bool Answer(vorntest::ChildProcess& program, const std::string& key) {
        const Window box = vorntest::WaitForWindow(display_, "Start FullScreen", Milliseconds(15000));
        if (box == 0) {
            ADD_FAILURE() << "no start-up question; " << program.Stderr() << weston_->Log();
            return false;
        }
        return HoldUntil(box, key, [&] { return !vorntest::IsWindowViewable(display_, box); });
    }

    // The program looks at its key table between frames: the key stays down until it acted.
    bool HoldUntil(Window window, const std::string& key, const std::function<bool()>& done) {
        EXPECT_TRUE(weston_->WaitUntilActive(window)) << "weston never activated the window";
        vorntest::KeyDown(weston_->OutputConnection(), key);
        const bool happened = vorntest::WaitUntil(done, Milliseconds(10000), Milliseconds(2));
        vorntest::KeyUp(weston_->OutputConnection(), key);
        XSync(weston_->OutputConnection(), False);
        return happened;
    }

    // A viewable window of the program's title other than the previous one and
    // another program's; 0 if none came. weston keeps a fullscreen window above the
    // others, so the new one need not be the topmost of its title.
    Window WaitForMainWindow(Window previous, Window otherPrograms = 0) {
        Window found = 0;
        const bool came = vorntest::WaitUntil(
            [&] {
                for (const Window window : vorntest::FindWindowsByTitle(display_, mainTitle)) {
                    if (window == previous || window == otherPrograms) continue;
                    if (!vorntest::IsWindowViewable(display_, window)) continue;
                    found = window;
                    return true;
                }
                return false;
            },
            Milliseconds(10000));
        return came ? found : 0;
    }

    // Answers the start-up question with "y" and waits until the window covers the output.
    void GoFullScreen(vorntest::ChildProcess& program, Window* window) {
        ASSERT_TRUE(Answer(program, "y"));
        *window = WaitForMainWindow(0);
        ASSERT_NE(*window, 0u) << program.Stderr();
        ASSERT_TRUE(vorntest::WaitUntil([&] { return OutputAllDarkRed(); }, Milliseconds(5000)));
    }

    bool WaitForSize(Window window, int width, int height) {
        return vorntest::WaitUntil(
            [&] {
                const vorntest::Geometry geometry = vorntest::WindowGeometry(display_, window);
                return geometry.width == width && geometry.height == height;
            },
            Milliseconds(5000));
    }

    Window Toggle(Window window, Window otherPrograms = 0) {
        HoldUntil(window, "F1", [&] { return !vorntest::IsWindowViewable(display_, window); });
        return WaitForMainWindow(window, otherPrograms);
    }

    bool HasState(Window window, const char* atomName) {
        const std::string values = vorntest::WindowProperty(display_, window, "_NET_WM_STATE");
        const std::string atom = std::to_string(XInternAtom(display_, atomName, False));
        return ("," + values + ",").find("," + atom + ",") != std::string::npos;
    }

    // The monitor XWayland emulates for the window's client: "0,0,W,H", or nothing.
    std::string EmulatedMonitor(Window window) {
        return vorntest::WindowProperty(display_, window, "_XWAYLAND_RANDR_EMU_MONITOR_RECTS");
    }

    // The current mode of XWAYLAND0 as any other client sees it, e.g. "1920x1080".
    std::string ModeSeenByOthers() {
        const std::string listing = weston_->Output("xrandr");
        const std::size_t star = listing.find('*');
        if (star == std::string::npos) return "none: " + listing;
        const std::size_t lineStart = listing.rfind('\n', star) + 1;
        const std::size_t begin = listing.find_first_not_of(' ', lineStart);
        return listing.substr(begin, listing.find(' ', begin) - begin);
    }

    // The points of the compositor's output that do not show the window's dark red,
    // on a grid finer than a pointer: where the window does not reach, or where weston
    // draws the pointer (it composites an X window's cursor into its output).
    std::vector<std::pair<int, int>> NotDarkRed() {
        std::vector<std::pair<int, int>> grid;
        for (int y = 0; y < weston_->OutputHeight(); y += 8) {
            for (int x = 0; x < weston_->OutputWidth(); x += 8) grid.push_back({x, y});
        }
        grid.push_back({weston_->OutputWidth() - 1, weston_->OutputHeight() - 1});
        const std::vector<vorntest::Pixel> pixels = weston_->OutputPixels(grid);
        std::vector<std::pair<int, int>> off;
        for (std::size_t i = 0; i < pixels.size() && i < grid.size(); ++i) {
            if (!vorntest::IsSceneColour(pixels[i])) off.push_back(grid[i]);
        }
        if (pixels.size() != grid.size()) off.push_back({-1, -1});
        return off;
    }
    bool OutputAllDarkRed() { return NotDarkRed().empty(); }

    // Checks the fullscreen window of a mode of width x height.
    void ExpectFullScreen(Window window, int width, int height, const std::string& screenshot) {
        const std::string emulated = "0,0," + std::to_string(width) + "," + std::to_string(height);
        EXPECT_TRUE(vorntest::WaitUntil([&] { return EmulatedMonitor(window) == emulated; }, Milliseconds(3000)))
            << "XWayland emulates " << EmulatedMonitor(window) << " for the program";
        EXPECT_EQ(ModeSeenByOthers(), "1920x1080") << "another client sees the program's mode";
        EXPECT_EQ(screen_reading::Read(display_).Size(), "1920x1080") << "XWayland's screen was resized";
        // The window manager sets the state when it has acted on the request, after the map.
        EXPECT_TRUE(
            vorntest::WaitUntil([&] { return HasState(window, "_NET_WM_STATE_FULLSCREEN"); }, Milliseconds(5000)));
        // Either the window manager follows XWayland's emulation and keeps the window at
        // the mode's size, which the compositor scales to the output, or (weston 10)
        // it sizes every fullscreen window to the output.
        vorntest::Geometry geometry;
        EXPECT_TRUE(vorntest::WaitUntil(
            [&] {
                geometry = vorntest::WindowGeometry(display_, window);
                const bool asked = geometry.width == width && geometry.height == height;
                const bool output =
                    geometry.width == weston_->OutputWidth() && geometry.height == weston_->OutputHeight();
                return geometry.x == 0 && geometry.y == 0 && (asked || output);
            },
            Milliseconds(5000)))
            << geometry.width << "x" << geometry.height << "+" << geometry.x << "+" << geometry.y;
        std::vector<std::pair<int, int>> off;
        EXPECT_TRUE(vorntest::WaitUntil([&] { return (off = NotDarkRed()).empty(); }, Milliseconds(5000)))
            << off.size() << " points of the output are not the window's (a shown pointer, or the window not "
            << "covering the output), the first at " << off[0].first << "," << off[0].second;
        weston_->SaveOutputScreenshot(vorntest::ArtifactDirectory() + "/" + screenshot);
    }

    // Nothing of the program's mode is left: no guardian, the desktop's mode for
    // everyone, the compositor showing the desktop again.
    void ExpectDesktopAsItWas() {
        EXPECT_TRUE(screen_reading::GuardiansOf(weston_->Name()).empty()) << "a guardian under XWayland";
        EXPECT_EQ(ModeSeenByOthers(), "1920x1080");
        EXPECT_EQ(screen_reading::Read(display_).Size(), "1920x1080");
        EXPECT_TRUE(vorntest::WaitUntil([&] { return !OutputAllDarkRed(); }, Milliseconds(5000)))
            << "the compositor still shows the program's window";
    }

    std::unique_ptr<vorntest::WestonSession> weston_;
    Display* display_ = nullptr;
};

TEST_F(XwaylandFullScreenTest, YesCoversTheOutputInTheEmulatedModeAndEscapeGivesTheDesktopBack) {
    auto program = StartProgram();
    ASSERT_TRUE(Answer(*program, "y"));
    const Window window = WaitForMainWindow(0);
    ASSERT_NE(window, 0u) << program->Stderr();
    EXPECT_EQ(vorntest::FindWindowByTitle(display_, "Vorn GL"), 0u) << "the refusal box came";
    ExpectFullScreen(window, 1024, 768, "xwayland-fullscreen-1024x768.png");

    EXPECT_TRUE(HoldUntil(window, "Escape", [&] { return !program->Running(); })) << program->Stderr();
    EXPECT_EQ(program->WaitForExit(Milliseconds(5000)), std::optional<int>(0)) << program->Stderr();
    ExpectDesktopAsItWas();
}

TEST_F(XwaylandFullScreenTest, F1GoesToAWindowOnTheDesktopAndBackToASmallerMode) {
    auto program = StartProgram();
    Window fullScreen = 0;
    ASSERT_NO_FATAL_FAILURE(GoFullScreen(*program, &fullScreen));

    const Window windowed = Toggle(fullScreen);
    ASSERT_NE(windowed, 0u) << program->Stderr();
    EXPECT_TRUE(WaitForSize(windowed, 640, 480));
    EXPECT_FALSE(HasState(windowed, "_NET_WM_STATE_FULLSCREEN"));
    EXPECT_EQ(EmulatedMonitor(windowed), "") << "the program's mode is still emulated";
    EXPECT_TRUE(vorntest::WaitUntil([&] { return !OutputAllDarkRed(); }, Milliseconds(3000)))
        << "the compositor still shows a fullscreen window";

    const Window small = Toggle(windowed);
    ASSERT_NE(small, 0u) << program->Stderr();
    ExpectFullScreen(small, 640, 480, "xwayland-fullscreen-640x480.png");

    EXPECT_TRUE(HoldUntil(small, "Escape", [&] { return !program->Running(); })) << program->Stderr();
    EXPECT_EQ(program->WaitForExit(Milliseconds(5000)), std::optional<int>(0));
    ExpectDesktopAsItWas();
}

// A second program started while the first is fullscreen sees the desktop's mode,
// not the first one's, and each one's mode ends with it alone.
TEST_F(XwaylandFullScreenTest, EachProgramsModeIsItsOwn) {
    auto first = StartProgram();
    Window fullScreen = 0;
    ASSERT_NO_FATAL_FAILURE(GoFullScreen(*first, &fullScreen));

    auto second = StartProgram();
    ASSERT_TRUE(Answer(*second, "y"));
    const Window secondWindow = WaitForMainWindow(fullScreen);
    ASSERT_NE(secondWindow, 0u) << second->Stderr();
    EXPECT_TRUE(vorntest::WaitUntil([&] { return EmulatedMonitor(secondWindow) == "0,0,1024,768"; }, Milliseconds(3000)));
    const Window secondWindowed = Toggle(secondWindow, fullScreen);
    ASSERT_NE(secondWindowed, 0u) << second->Stderr();
    EXPECT_TRUE(WaitForSize(secondWindowed, 640, 480));
    EXPECT_EQ(EmulatedMonitor(secondWindowed), "") << "the second program took the first one's mode for the desktop's";
    EXPECT_EQ(EmulatedMonitor(fullScreen), "0,0,1024,768") << "the second program's restore ended the first one's mode";

    second->Signal(SIGKILL);
    ASSERT_TRUE(second->WaitForExit(Milliseconds(5000)).has_value());
    EXPECT_EQ(EmulatedMonitor(fullScreen), "0,0,1024,768");
    EXPECT_TRUE(vorntest::WaitUntil([&] { return OutputAllDarkRed(); }, Milliseconds(5000)));
    first->Signal(SIGKILL);
    ASSERT_TRUE(first->WaitForExit(Milliseconds(5000)).has_value());
    ExpectDesktopAsItWas();
}

enum class Ending { Close, Sigterm, Sigkill };

struct EndingCase {
    const char* name;
    Ending ending;
};

void PrintTo(const EndingCase& endingCase, std::ostream* out) { *out << endingCase.name; }

class XwaylandEndingTest : public XwaylandFullScreenTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(XwaylandEndingTest, TheDesktopIsAsItWasAfterTheProgram) {
    auto program = StartProgram();
    Window window = 0;
    ASSERT_NO_FATAL_FAILURE(GoFullScreen(*program, &window));
    EXPECT_TRUE(screen_reading::GuardiansOf(weston_->Name()).empty()) << "a guardian under XWayland";
    switch (GetParam().ending) {
        case Ending::Close:
            vorntest::SendDeleteWindow(display_, window);  // as a window manager does when the user closes it
            EXPECT_EQ(program->WaitForExit(Milliseconds(10000)), std::optional<int>(0)) << program->Stderr();
            break;
        case Ending::Sigterm:
            program->Signal(SIGTERM);
            EXPECT_TRUE(program->WaitForExit(Milliseconds(10000)).has_value());
            break;
        case Ending::Sigkill:
            program->Signal(SIGKILL);
            EXPECT_TRUE(program->WaitForExit(Milliseconds(10000)).has_value());
            break;
    }
    ExpectDesktopAsItWas();
}

INSTANTIATE_TEST_SUITE_P(Endings, XwaylandEndingTest,
                         ::testing::Values(EndingCase{"Close", Ending::Close}, EndingCase{"Sigterm", Ending::Sigterm},
                                           EndingCase{"Sigkill", Ending::Sigkill}),
                         vorntest::CaseName());

}  // namespace
