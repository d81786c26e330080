// The real program on a private Xvfb with openbox, driven and watched from outside
// as a user and a window manager would.
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <thread>

// GoogleTest comes before Xlib, whose macros (None, Bool) would break it.
#include "tests/support/program_session.h"

#include "tests/support/case_name.h"

#include <X11/Xatom.h>

namespace vorntest {
namespace {

// Every box is drawn here: one that falls back to standard error is not there to
// answer, and the test fails on it.
class ProgramTest : public ProgramSession {
protected:
    void SetUp() override { StartServer(ServerKind::Xvfb, WindowManagerKind::Openbox); }

    // Started and answered No, with a screenshot of the question: its window.
    Window StartWindowed() {
        StartProgram();
        if (!Answer("Start FullScreen", "n", Milliseconds(10000), "question-box.png")) return 0;
        const Window window = WaitForWindow(display_, mainTitle, Milliseconds(10000));
        EXPECT_NE(window, 0u) << program_->Stderr();
        return window;
    }

    // A key held as a person holds it: the program looks at its key table between
    // messages, so a press and release taken in one go would leave no trace.
    void Tap(const std::string& key) {
        KeyDown(Keyboard(), key);
        std::this_thread::sleep_for(Milliseconds(100));
        KeyUp(Keyboard(), key);
    }
};

TEST_F(ProgramTest, NoGivesDecoratedDarkRedWindowOfExactlyTheSize) {
    const Window window = StartWindowed();
    ASSERT_NE(window, 0u);
    EXPECT_EQ(WindowProperty(display_, window, "WM_CLASS"), std::string("OpenGl\0OpenGl\0", 14));
    const Geometry geometry = WindowGeometry(display_, window);
    EXPECT_EQ(geometry.width, 1024);
    EXPECT_EQ(geometry.height, 768);
    EXPECT_TRUE(WaitUntil([&] { return !WindowProperty(display_, window, "_NET_FRAME_EXTENTS").empty(); },
                          Milliseconds(3000)));
    const std::string extents = WindowProperty(display_, window, "_NET_FRAME_EXTENTS");
    EXPECT_NE(extents, "0,0,0,0") << "the window manager framed it";
    EXPECT_TRUE(WaitUntil([&] { return AllDarkRed(window, 1024, 768); }, Milliseconds(5000)));
    SaveScreenshot(display_, 0, ArtifactDirectory() + "/windowed-1024x768.png");
}

TEST_F(ProgramTest, FramesFollowAResizeByTheWindowManager) {
    const Window window = StartWindowed();
    ASSERT_NE(window, 0u);
    server_->Run("xdotool windowsize --sync " + std::to_string(window) + " 1200 900");
    EXPECT_TRUE(WaitUntil([&] { return WindowGeometry(display_, window).width == 1200; }, Milliseconds(3000)));
    EXPECT_TRUE(WaitUntil([&] { return AllDarkRed(window, 1200, 900); }, Milliseconds(5000)))
        << "the new corners are drawn too";
}

TEST_F(ProgramTest, EscapeEndsTheProgramAtOnceLeavingNoWindow) {
    const Window window = StartWindowed();
    ASSERT_NE(window, 0u);
    Focus(window);
    Tap("Escape");
    EXPECT_EQ(program_->WaitForExit(Milliseconds(1000)), std::optional<int>(0));
    EXPECT_EQ(FindWindowByTitle(display_, mainTitle), 0u);
}

TEST_F(ProgramTest, ClosingThroughTheWindowManagerEndsTheProgram) {
    const Window window = StartWindowed();
    ASSERT_NE(window, 0u);
    server_->Run("wmctrl -c \"" + mainTitle + "\"");
    EXPECT_EQ(program_->WaitForExit(Milliseconds(1000)), std::optional<int>(0));
    EXPECT_EQ(FindWindowByTitle(display_, mainTitle), 0u);
}

// The main loop swaps on while minimised; the layer's swap of a window nobody can
// see puts nothing on the screen and waits (in ppoll) for the refresh interval or
// the server, instead of returning at once.
TEST_F(ProgramTest, MinimisedWindowWaitsInItsSwapsWithoutDrawingUntilRestored) {
    const Window window = StartWindowed();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(WaitUntil([&] { return counts_.Clears() > 10; }, Milliseconds(5000))) << "it draws";
    server_->Run("xdotool windowminimize --sync " + std::to_string(window));
    std::this_thread::sleep_for(Milliseconds(300));  // let the minimise messages through
    const std::uint64_t clears = counts_.Clears();
    const std::uint64_t swaps = counts_.Swaps();
    EXPECT_TRUE(WaitUntil([&] { return SystemCallWaitedIn(program_->Pid()) == SYS_ppoll; }, Milliseconds(3000),
                          Milliseconds(1)))
        << "the swaps of the minimised window do not wait";
    std::this_thread::sleep_for(Milliseconds(300));
    EXPECT_EQ(counts_.Clears(), clears) << "no frame is drawn while minimised";
    EXPECT_EQ(counts_.Swaps(), swaps) << "nothing is put on the screen while minimised";

    server_->Run("xdotool windowactivate --sync " + std::to_string(window));
    EXPECT_TRUE(WaitUntil([&] { return counts_.Clears() > clears + 10; }, Milliseconds(5000))) << "drawing resumes";
    EXPECT_GT(counts_.Swaps(), swaps) << "the restored window is swapped again";
    bool waited = false;
    for (int sample = 0; sample < 200 && !waited; ++sample) {
        waited = SystemCallWaitedIn(program_->Pid()) == SYS_ppoll;
        std::this_thread::sleep_for(Milliseconds(1));
    }
    EXPECT_FALSE(waited) << "the restored window's swaps still wait";
}

TEST_F(ProgramTest, F1OnXvfbIsRefusedAndYesGivesTheSmallWindow) {
    const Window window = StartWindowed();
    ASSERT_NE(window, 0u);
    Focus(window);
    Tap("F1");
    ASSERT_TRUE(Answer("Vorn GL", "y", Milliseconds(10000), "refusal-box.png"));
    const Window small = WaitForWindow(display_, mainTitle, Milliseconds(10000));
    ASSERT_NE(small, 0u);
    EXPECT_TRUE(WaitUntil(
        [&] {
            const Geometry g = WindowGeometry(display_, small);
            return g.width == 640 && g.height == 480;
        },
        Milliseconds(5000)));
    EXPECT_TRUE(WaitUntil([&] { return AllDarkRed(small, 640, 480); }, Milliseconds(5000)));

    Focus(small);
    Tap("F1");
    ASSERT_TRUE(Answer("Vorn GL", "n", Milliseconds(10000)));
    const Window closing = WaitForWindow(display_, "Error", Milliseconds(10000));
    ASSERT_NE(closing, 0u) << "Program Will Now Close.";
    SaveScreenshot(display_, closing, ArtifactDirectory() + "/program-will-now-close-box.png");
    Focus(closing);
    PressKey(display_, "Return");
    EXPECT_EQ(program_->WaitForExit(Milliseconds(3000)), std::optional<int>(1)) << "a window that could not be re-opened";
}

TEST_F(ProgramTest, YesOnXvfbIsRefusedAndYesGivesTheWindowedWindow) {
    StartProgram();
    ASSERT_TRUE(Answer("Start FullScreen", "y", Milliseconds(10000)));
    ASSERT_TRUE(Answer("Vorn GL", "y", Milliseconds(10000)));
    const Window window = WaitForWindow(display_, mainTitle, Milliseconds(10000));
    ASSERT_NE(window, 0u);
    const Geometry geometry = WindowGeometry(display_, window);
    EXPECT_EQ(geometry.width, 1024);
    EXPECT_EQ(geometry.height, 768);
    EXPECT_TRUE(WaitUntil([&] { return !WindowProperty(display_, window, "_NET_FRAME_EXTENTS").empty(); },
                          Milliseconds(3000)))
        << "windowed, so framed";
}

// A desktop set to 200 % writes Xft.dpi 192 to the server's resources: the boxes are
// drawn at twice their size, and the window keeps the pixels the program asks for,
// as a Win32 program that declares no DPI awareness gets them.
TEST_F(ProgramTest, OnADesktopAt200PercentTheBoxGrowsAndTheWindowKeepsItsPixels) {
    const std::string resources = "Xft.dpi:\t192\n";
    XChangeProperty(display_, DefaultRootWindow(display_), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
    XSync(display_, False);
    StartProgram();
    const Window box = WaitForBox("Start FullScreen");
    ASSERT_NE(box, 0u);
    EXPECT_GT(WindowGeometry(display_, box).width, 600) << "under 400 at 96 dpi";
    ASSERT_TRUE(Answer("Start FullScreen", "n", Milliseconds(10000), "question-box-192dpi.png"));
    const Window window = WaitForWindow(display_, mainTitle, Milliseconds(10000));
    ASSERT_NE(window, 0u);
    const Geometry geometry = WindowGeometry(display_, window);
    EXPECT_EQ(geometry.width, 1024);
    EXPECT_EQ(geometry.height, 768);
    EXPECT_TRUE(WaitUntil([&] { return AllDarkRed(window, 1024, 768); }, Milliseconds(5000)));
}

// Mesa finds no driver: the window's context cannot be made, and after its box the
// program ends with a failure status.
TEST_F(ProgramTest, WithoutAGlDriverTheErrorBoxComesAndTheProgramExitsWithOne) {
    StartProgram({"LIBGL_DRIVERS_PATH=/nonexistent"});
    ASSERT_TRUE(Answer("Start FullScreen", "n", Milliseconds(10000)));
    const Window box = WaitForWindow(display_, "Error", Milliseconds(10000));
    ASSERT_NE(box, 0u) << program_->Stderr();
    EXPECT_EQ(FindWindowByTitle(display_, mainTitle), 0u) << "no window without a context";
    Focus(box);
    PressKey(display_, "Return");
    EXPECT_EQ(program_->WaitForExit(Milliseconds(3000)), std::optional<int>(1)) << program_->Stderr();
}

struct DisplaySetting {
    const char* name;
    std::string environment;  // a bare name removes the variable
    std::string why;          // said once on standard error before any box text
};

void PrintTo(const DisplaySetting& setting, std::ostream* out) { *out << setting.name; }

class ProgramWithoutDisplayTest : public ::testing::TestWithParam<DisplaySetting> {};

TEST_P(ProgramWithoutDisplayTest, SaysWhyOnceBeforeTheBoxTextsAndExitsWithOne) {
    auto program = ChildProcess::Start({ProgramPath()}, {GetParam().environment}, true);
    ASSERT_TRUE(program);
    EXPECT_EQ(program->WaitForExit(Milliseconds(10000)), std::optional<int>(1));
    const std::string text = program->Stderr();
    const std::size_t why = text.find(GetParam().why);
    ASSERT_NE(why, std::string::npos) << text;
    EXPECT_EQ(text.find(GetParam().why, why + 1), std::string::npos) << "said more than once: " << text;
    const std::size_t question = text.find("Start FullScreen: Would You Like To Run In FullScreen Mode?");
    ASSERT_NE(question, std::string::npos) << text;
    EXPECT_LT(why, question) << text;
    EXPECT_NE(text.find("Error: Failed To Register The Window Class.", question), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ProgramWithoutDisplayTest,
    ::testing::Values(DisplaySetting{"Unset", "DISPLAY", "vorngl: cannot open the X display: DISPLAY is not set.\n"},
                      DisplaySetting{"Empty", "DISPLAY=", "vorngl: cannot open the X display: DISPLAY is not set.\n"},
                      // No server listens on a display number this high on these machines.
                      DisplaySetting{"NoServerThere", "DISPLAY=:987",
                                     "vorngl: cannot open the X display \":987\".\n"}),
    CaseName());

}  // namespace
}  // namespace vorntest
