// The real program on a private Xvfb with openbox, driven and watched from outside
// as a user and a window manager would.
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <thread>

#include <gtest/gtest.h>

#include "harness/process_watch.h"
#include "harness/x_session.h"

namespace vorntest {
namespace {

const std::string mainTitle = "Vorn's OpenGL Framework";

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        server_ = XServer::Start(ServerKind::Xvfb, &why);
        ASSERT_TRUE(server_) << why;
        ASSERT_TRUE(server_->StartWindowManager());
        display_ = server_->Connection();
    }

    void Start(const std::vector<std::string>& extraEnvironment = {}) {
        std::vector<std::string> environment = counts_.Environment(VORNTEST_GL_COUNTER);
        environment.push_back(server_->DisplayEnv());
        environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
        program_ = ChildProcess::Start({ProgramPath()}, environment, true);
        ASSERT_TRUE(program_);
    }

    // Waits for a box with this caption and answers it with a key; skips the test
    // while the program's boxes only write to standard error.
    Window Answer(const std::string& caption, const std::string& key, const std::string& screenshot = "") {
        const Window box = WaitForWindow(display_, caption, Milliseconds(10000));
        if (box == 0) {
            if (program_->Stderr().find(caption) != std::string::npos) {
                skipped_ = true;
                return 0;
            }
            ADD_FAILURE() << "no box titled " << caption << "; stderr: " << program_->Stderr();
            return 0;
        }
        if (!screenshot.empty()) SaveScreenshot(display_, box, ArtifactDirectory() + "/" + screenshot);
        Focus(box);
        PressKey(display_, key);
        return box;
    }

    void Focus(Window window) {
        server_->Run("xdotool windowactivate --sync " + std::to_string(window) + " >/dev/null 2>&1");
        server_->Run("xdotool windowfocus --sync " + std::to_string(window) + " >/dev/null 2>&1");
    }

    // A key held as a person holds it: the program looks at its key table between
    // messages, so a press and release taken in one go would leave no trace.
    void Tap(const std::string& key) {
        KeyDown(display_, key);
        std::this_thread::sleep_for(Milliseconds(100));
        KeyUp(display_, key);
    }

    Window OpenWindowed() {
        Start();
        Answer("Start FullScreen", "n", "question-box.png");
        if (skipped_) return 0;
        const Window window = WaitForWindow(display_, mainTitle, Milliseconds(10000));
        EXPECT_NE(window, 0u) << program_->Stderr();
        return window;
    }

    bool AllDarkRed(Window window, const std::vector<std::pair<int, int>>& points) {
        const auto pixels = ReadPixels(display_, window, points);
        if (pixels.size() != points.size()) return false;
        for (const Pixel& p : pixels) {
            if (std::abs(p.red - 128) > 2 || p.green > 2 || p.blue > 2) return false;
        }
        return true;
    }

    std::vector<std::pair<int, int>> CornersAndCentre(int width, int height) {
        return {{0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}, {width / 2, height / 2}};
    }

    std::unique_ptr<XServer> server_;
    Display* display_ = nullptr;
    GlCallCounts counts_;
    std::unique_ptr<ChildProcess> program_;
    bool skipped_ = false;
};

#define SKIP_WITHOUT_DRAWN_BOXES() \
    if (skipped_) GTEST_SKIP() << "the message box writes to standard error in this build; nothing to answer"

TEST_F(ProgramTest, NoGivesDecoratedDarkRedWindowOfExactlyTheSize) {
    const Window window = OpenWindowed();
    SKIP_WITHOUT_DRAWN_BOXES();
    ASSERT_NE(window, 0u);
    EXPECT_EQ(WindowProperty(display_, window, "WM_CLASS"), std::string("OpenGl\0OpenGl\0", 14));
    const Geometry geometry = WindowGeometry(display_, window);
    EXPECT_EQ(geometry.width, 1024);
    EXPECT_EQ(geometry.height, 768);
    EXPECT_TRUE(WaitUntil([&] { return !WindowProperty(display_, window, "_NET_FRAME_EXTENTS").empty(); },
                          Milliseconds(3000)));
    const std::string extents = WindowProperty(display_, window, "_NET_FRAME_EXTENTS");
    EXPECT_NE(extents, "0,0,0,0") << "the window manager framed it";
    EXPECT_TRUE(WaitUntil([&] { return AllDarkRed(window, CornersAndCentre(1024, 768)); }, Milliseconds(5000)));
    SaveScreenshot(display_, 0, ArtifactDirectory() + "/windowed-1024x768.png");
}

TEST_F(ProgramTest, FramesFollowAResizeByTheWindowManager) {
    const Window window = OpenWindowed();
    SKIP_WITHOUT_DRAWN_BOXES();
    ASSERT_NE(window, 0u);
    server_->Run("xdotool windowsize --sync " + std::to_string(window) + " 1200 900");
    EXPECT_TRUE(WaitUntil([&] { return WindowGeometry(display_, window).width == 1200; }, Milliseconds(3000)));
    EXPECT_TRUE(WaitUntil([&] { return AllDarkRed(window, CornersAndCentre(1200, 900)); }, Milliseconds(5000)))
        << "the new corners are drawn too";
}

TEST_F(ProgramTest, EscapeEndsTheProgramAtOnceLeavingNoWindow) {
    const Window window = OpenWindowed();
    SKIP_WITHOUT_DRAWN_BOXES();
    ASSERT_NE(window, 0u);
    Focus(window);
    Tap("Escape");
    EXPECT_EQ(program_->WaitForExit(Milliseconds(1000)), std::optional<int>(0));
    EXPECT_EQ(FindWindowByTitle(display_, mainTitle), 0u);
}

TEST_F(ProgramTest, ClosingThroughTheWindowManagerEndsTheProgram) {
    const Window window = OpenWindowed();
    SKIP_WITHOUT_DRAWN_BOXES();
    ASSERT_NE(window, 0u);
    server_->Run("wmctrl -c \"" + mainTitle + "\"");
    EXPECT_EQ(program_->WaitForExit(Milliseconds(1000)), std::optional<int>(0));
    EXPECT_EQ(FindWindowByTitle(display_, mainTitle), 0u);
}

// The main loop swaps on while minimised; the layer's swap of a window nobody can
// see puts nothing on the screen and waits (in ppoll) for the refresh interval or
// the server, instead of returning at once.
TEST_F(ProgramTest, MinimisedWindowWaitsInItsSwapsWithoutDrawingUntilRestored) {
    const Window window = OpenWindowed();
    SKIP_WITHOUT_DRAWN_BOXES();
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
    const Window window = OpenWindowed();
    SKIP_WITHOUT_DRAWN_BOXES();
    ASSERT_NE(window, 0u);
    Focus(window);
    Tap("F1");
    Answer("Vorn GL", "y", "refusal-box.png");
    const Window small = WaitForWindow(display_, mainTitle, Milliseconds(10000));
    ASSERT_NE(small, 0u);
    EXPECT_TRUE(WaitUntil(
        [&] {
            const Geometry g = WindowGeometry(display_, small);
            return g.width == 640 && g.height == 480;
        },
        Milliseconds(5000)));
    EXPECT_TRUE(WaitUntil([&] { return AllDarkRed(small, CornersAndCentre(640, 480)); }, Milliseconds(5000)));

    Focus(small);
    Tap("F1");
    Answer("Vorn GL", "n");
    const Window closing = WaitForWindow(display_, "Error", Milliseconds(10000));
    ASSERT_NE(closing, 0u) << "Program Will Now Close.";
    SaveScreenshot(display_, closing, ArtifactDirectory() + "/program-will-now-close-box.png");
    Focus(closing);
    PressKey(display_, "Return");
    EXPECT_EQ(program_->WaitForExit(Milliseconds(3000)), std::optional<int>(1)) << "a window that could not be re-opened";
}

TEST_F(ProgramTest, YesOnXvfbIsRefusedAndYesGivesTheWindowedWindow) {
    Start();
    Answer("Start FullScreen", "y");
    SKIP_WITHOUT_DRAWN_BOXES();
    Answer("Vorn GL", "y");
    const Window window = WaitForWindow(display_, mainTitle, Milliseconds(10000));
    ASSERT_NE(window, 0u);
    const Geometry geometry = WindowGeometry(display_, window);
    EXPECT_EQ(geometry.width, 1024);
    EXPECT_EQ(geometry.height, 768);
    EXPECT_TRUE(WaitUntil([&] { return !WindowProperty(display_, window, "_NET_FRAME_EXTENTS").empty(); },
                          Milliseconds(3000)))
        << "windowed, so framed";
}

// Mesa finds no driver: the window's context cannot be made, and after its box the
// program ends with a failure status.
TEST_F(ProgramTest, WithoutAGlDriverTheErrorBoxComesAndTheProgramExitsWithOne) {
    Start({"LIBGL_DRIVERS_PATH=/nonexistent"});
    Answer("Start FullScreen", "n");
    SKIP_WITHOUT_DRAWN_BOXES();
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
    [](const ::testing::TestParamInfo<DisplaySetting>& info) { return info.param.name; });

}  // namespace
}  // namespace vorntest
