// The real program on a private Xvfb with openbox, driven and watched from outside
// as a user and a window manager would.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// The X server's program whatever the Wayland variables say: forced, or in a build
// without the Wayland layer (where the variables are not looked at) and in one with
// it (where the compositor named is tried first and is not there).
struct PlatformSetting {
    const char* name;
    std::vector<std::string> environment;
    std::string said;  // on standard error before the box; empty: nothing about the platform
};

void PrintTo(const PlatformSetting& setting, std::ostream* out) { *out << setting.name; }

class ProgramPlatformOnXTest : public ProgramTest, public ::testing::WithParamInterface<PlatformSetting> {};

TEST_P(ProgramPlatformOnXTest, RunsOnTheXServerAsWithoutTheSetting) {
    StartProgram(GetParam().environment);
    ASSERT_TRUE(Answer("Start FullScreen", "n", Milliseconds(10000)));
    const Window window = WaitForWindow(display_, mainTitle, Milliseconds(10000));
    ASSERT_NE(window, 0u) << program_->Stderr();
    EXPECT_TRUE(WaitUntil([&] { return AllDarkRed(window, 1024, 768); }, Milliseconds(5000)));
    Focus(window);
    Tap("Escape");
    EXPECT_EQ(program_->WaitForExit(Milliseconds(3000)), std::optional<int>(0));
    if (GetParam().said.empty()) {
        EXPECT_EQ(program_->Stderr().find("vorngl:"), std::string::npos) << program_->Stderr();
    } else {
        EXPECT_EQ(program_->Stderr().rfind(GetParam().said, 0), 0u) << program_->Stderr();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ProgramPlatformOnXTest,
    ::testing::Values(
        PlatformSetting{"ForcedX11InAWaylandSession",
                        {"VORNGL_PLATFORM=x11", "WAYLAND_DISPLAY=vorngl-test-no-compositor", "XDG_SESSION_TYPE=wayland"},
                        ""},
        PlatformSetting{"WaylandSessionWithoutCompositor",
                        {"VORNGL_PLATFORM", "WAYLAND_DISPLAY=vorngl-test-no-compositor", "XDG_SESSION_TYPE=wayland"},
#if VORNGL_WAYLAND_BUILT
                        "vorngl: cannot connect to the Wayland display \"vorngl-test-no-compositor\"; "
                        "trying the X display.\n"
#else
                        ""
#endif
                        }),
    CaseName());

// Run from outside any desktop: a Wayland session the tests run in is not asked.
const std::vector<std::string> noDesktop = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "VORNGL_PLATFORM"};

// A Wayland display nobody serves, for the program to try.
const std::string absentWaylandDisplay = "WAYLAND_DISPLAY=vorngl-test-no-compositor";

std::vector<std::string> WithoutDesktop(std::vector<std::string> environment) {
    environment.insert(environment.begin(), noDesktop.begin(), noDesktop.end());
    return environment;
}

struct DisplaySetting {
    const char* name;
    std::vector<std::string> environment;  // a bare name removes the variable
    std::vector<std::string> why;          // each said once on standard error, in order, before any box text
};

void PrintTo(const DisplaySetting& setting, std::ostream* out) { *out << setting.name; }

class ProgramWithoutDisplayTest : public ::testing::TestWithParam<DisplaySetting> {};

TEST_P(ProgramWithoutDisplayTest, SaysWhyOnceBeforeTheBoxTextsAndExitsWithOne) {
    auto program = ChildProcess::Start({ProgramPath()}, WithoutDesktop(GetParam().environment), true);
    ASSERT_TRUE(program);
    EXPECT_EQ(program->WaitForExit(Milliseconds(10000)), std::optional<int>(1));
    const std::string text = program->Stderr();
    std::size_t said = 0;
    for (const std::string& why : GetParam().why) {
        const std::size_t at = text.find(why, said);
        ASSERT_NE(at, std::string::npos) << "\"" << why << "\" in order in: " << text;
        EXPECT_EQ(text.find(why, at + 1), std::string::npos) << "said more than once: " << text;
        said = at + why.size();
    }
    const std::size_t question = text.find("Start FullScreen: Would You Like To Run In FullScreen Mode?");
    ASSERT_NE(question, std::string::npos) << text;
    EXPECT_LE(said, question) << text;
    EXPECT_NE(text.find("Error: Failed To Register The Window Class.", question), std::string::npos) << text;
}

const std::string noXDisplay = "vorngl: cannot open the X display: DISPLAY is not set.\n";

// What the program says of the Wayland display it tried before X, in a build that
// has the layer to try it with.
std::vector<std::string> TriedWaylandThen(const std::string& x11Why) {
#if VORNGL_WAYLAND_BUILT
    return {"vorngl: cannot connect to the Wayland display \"vorngl-test-no-compositor\"; trying the X display.\n",
            x11Why};
#else
    return {x11Why};
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ProgramWithoutDisplayTest,
    ::testing::Values(DisplaySetting{"Unset", {}, {noXDisplay}},
                      DisplaySetting{"Empty", {"DISPLAY="}, {noXDisplay}},
                      // No server listens on a display number this high on these machines.
                      DisplaySetting{"NoServerThere", {"DISPLAY=:987"}, {"vorngl: cannot open the X display \":987\".\n"}},
                      DisplaySetting{"ForcedX11", {"VORNGL_PLATFORM=x11", absentWaylandDisplay}, {noXDisplay}},
                      DisplaySetting{"NoCompositorThere", {absentWaylandDisplay}, TriedWaylandThen(noXDisplay)},
                      DisplaySetting{"NeitherThere", {absentWaylandDisplay, "DISPLAY=:987"},
                                     TriedWaylandThen("vorngl: cannot open the X display \":987\".\n")}),
    CaseName());

// A display whose socket accepts and never answers (a hung server, another program's
// socket under its name): the program says so within its limit, once, before the box
// texts, and ends as without a display.
class SilentDisplay {
public:
    SilentDisplay() {
        for (int candidate = 300; candidate < 1000 && listening_ < 0; ++candidate) {
            lock_ = "/tmp/.X" + std::to_string(candidate) + "-lock";
            const int lockFd = open(lock_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
            if (lockFd < 0) continue;
            close(lockFd);
            path_ = "/tmp/.X11-unix/X" + std::to_string(candidate);
            listening_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
            if (bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listening_, 4) == 0) {
                name_ = ":" + std::to_string(candidate);
            } else {
                close(listening_);
                listening_ = -1;
                unlink(lock_.c_str());
            }
        }
    }
    ~SilentDisplay() {
        if (listening_ < 0) return;
        close(listening_);
        unlink(path_.c_str());
        unlink(lock_.c_str());
    }
    const std::string& Name() const { return name_; }  // empty when no socket could be made

private:
    int listening_ = -1;  // the kernel takes the connection into its backlog: nobody accepts or answers
    std::string path_, lock_, name_;
};

TEST(ProgramSilentDisplayTest, SaysTheDisplayDoesNotAnswerBeforeTheBoxTextsAndExitsWithOne) {
    const SilentDisplay silent;
    ASSERT_FALSE(silent.Name().empty());
    auto program = ChildProcess::Start({ProgramPath()}, WithoutDesktop({"DISPLAY=" + silent.Name()}), true);
    ASSERT_TRUE(program);
    EXPECT_EQ(program->WaitForExit(Milliseconds(40000)), std::optional<int>(1));
    const std::string text = program->Stderr();
    const std::string why = "vorngl: cannot open the X display \"" + silent.Name() + "\": it does not answer.\n";
    EXPECT_EQ(text.rfind(why, 0), 0u) << text;
    EXPECT_NE(text.find("Start FullScreen: Would You Like To Run In FullScreen Mode?", why.size()), std::string::npos)
        << text;
}

// Asked for a layer it does not have, the program says so and ends before anything else.
TEST(ProgramPlatformTest, ForcedWaylandIsRefusedOrTriedAsTheBuildHasIt) {
    auto program =
        ChildProcess::Start({ProgramPath()}, WithoutDesktop({"VORNGL_PLATFORM=wayland", absentWaylandDisplay}), true);
    ASSERT_TRUE(program);
    EXPECT_EQ(program->WaitForExit(Milliseconds(10000)), std::optional<int>(1));
    const std::string text = program->Stderr();
#if VORNGL_WAYLAND_BUILT
    EXPECT_EQ(text.rfind("vorngl: cannot connect to the Wayland display \"vorngl-test-no-compositor\".\n", 0), 0u)
        << text;
    EXPECT_EQ(text.find("X display"), std::string::npos) << "X is not tried: " << text;
#else
    EXPECT_EQ(text,
              "vorngl: VORNGL_PLATFORM=wayland, but this build has no Wayland layer; "
              "unset VORNGL_PLATFORM or set it to x11.\n");
#endif
}

TEST(ProgramPlatformTest, AnUnknownPlatformIsRefusedBeforeAnythingElse) {
    auto program = ChildProcess::Start({ProgramPath()}, WithoutDesktop({"VORNGL_PLATFORM=gtk", "DISPLAY=:987"}), true);
    ASSERT_TRUE(program);
    EXPECT_EQ(program->WaitForExit(Milliseconds(10000)), std::optional<int>(1));
    EXPECT_EQ(program->Stderr().rfind("vorngl: VORNGL_PLATFORM=gtk names no platform; this build has x11", 0), 0u)
        << program->Stderr();
    EXPECT_EQ(program->Stderr().find("Start FullScreen"), std::string::npos) << program->Stderr();
}

}  // namespace
}  // namespace vorntest
