// The program on native Wayland, seen from outside under a private headless sway
// (WAYLAND_DISPLAY set, no DISPLAY): keys typed by wtype and held across frames,
// pixels read by grim, windows as swaymsg -t get_tree sees them, its CPU from
// /proc/PID/stat and its frames from the preloaded GL call counter.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "harness/child_process.h"
#include "harness/locations.h"
#include "harness/process_watch.h"
#include "harness/sway_session.h"
#include "tests/support/case_name.h"
#include "tests/support/wayland_program_looks.h"

namespace {

using vorntest::Milliseconds;
using vorntest::OutputImage;
using vorntest::Pixel;
using vorntest::SwayView;
using namespace vorntest::wayland_looks;
using Clock = std::chrono::steady_clock;

const std::string floatingConfig = "for_window [app_id=\"OpenGl\"] floating enable";

std::string Describe(const Pixel& pixel) {
    return "(" + std::to_string(pixel.red) + "," + std::to_string(pixel.green) + "," + std::to_string(pixel.blue) +
           ")";
}

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The CPU time the process has used so far, user and system, all its threads, in
// clock ticks; -1 once it is gone.
class SwayProgramTest : public ::testing::Test {
protected:
    void StartSway(const vorntest::SwayOptions& options = {}) {
        std::string why;
        sway_ = vorntest::SwaySession::Start(options, &why);
        ASSERT_TRUE(sway_) << why;
    }

    // sway's session as a user's Wayland desktop gives it, the program choosing its
    // layer, its frames counted.
    void StartProgram(const std::vector<std::string>& environment = {}) {
        std::vector<std::string> all = {sway_->WaylandEnv(), "DISPLAY", "VORNGL_PLATFORM", "XDG_SESSION_TYPE"};
        for (const std::string& setting : counts_.Environment(VORNTEST_GL_COUNTER)) all.push_back(setting);
        all.insert(all.end(), environment.begin(), environment.end());
        program_ = vorntest::ChildProcess::Start({VORNTEST_WAYLAND_PROGRAM}, all, true);
        ASSERT_TRUE(program_);
    }

    // A key pressed and held across several frames, as a person presses it.
    void Press(const std::string& key) {
        ASSERT_EQ(sway_->Run("wtype -P " + key + " -s 300 -p " + key), 0) << "wtype could not type " << key;
    }

    std::optional<SwayView> ViewWhen(const std::string& id, const std::function<bool(const SwayView&)>& condition,
                                     Milliseconds timeout = Milliseconds(10000)) {
        std::optional<SwayView> view;
        vorntest::WaitUntil(
            [&] {
                view = sway_->View(id);
                return view && condition(*view);
            },
            timeout, Milliseconds(50));
        return view && condition(*view) ? view : std::nullopt;
    }

    // Starts the program and answers its question; the program's view once it shows
    // in the mode asked for.
    std::optional<SwayView> StartAnswered(bool fullscreen, const std::vector<std::string>& environment = {}) {
        StartProgram(environment);
        if (!DrawnQuestionBox(*sway_)) {
            ADD_FAILURE() << "no drawn box; sway's tree: " << sway_->Tree() << program_->Stderr();
            return std::nullopt;
        }
        Press(fullscreen ? "y" : "n");
        auto view = ViewWhen(appId, [&](const SwayView& v) { return v.fullscreen == fullscreen && v.contentWidth > 0; });
        if (!view) ADD_FAILURE() << "no view in the mode asked for: " << sway_->Tree() << program_->Stderr();
        return view;
    }

    // Waits until every pixel of the view's surface on the output is dark red; the
    // first pixel seen otherwise, on the last look.
    std::string WholeSurfaceDarkRed(const SwayView& view) {
        std::string wrong;
        vorntest::WaitUntil(
            [&] {
                const OutputImage image = sway_->Screenshot();
                if (image.Empty()) {
                    wrong = "grim took no screenshot";
                    return false;
                }
                const int left = view.x + view.contentX, top = view.y + view.contentY;
                for (int y = top; y < top + view.contentHeight; ++y) {
                    for (int x = left; x < left + view.contentWidth; ++x) {
                        if (x < 0 || y < 0 || x >= image.width || y >= image.height) {
                            wrong = "the surface reaches beyond the output";
                            return false;
                        }
                        if (!Near(image.At(x, y), darkRed)) {
                            wrong = Describe(image.At(x, y)) + " at " + std::to_string(x) + "," + std::to_string(y);
                            return false;
                        }
                    }
                }
                wrong.clear();
                return true;
            },
            Milliseconds(10000), Milliseconds(100));
        return wrong;
    }

    // Waits until the program has drawn `frames` more; the seconds it took, or
    // nullopt when it did not within the limit.
    std::optional<double> SecondsForFrames(std::uint64_t frames, Milliseconds limit = Milliseconds(10000)) {
        const std::uint64_t start = counts_.Clears();
        const Clock::time_point began = Clock::now();
        if (!vorntest::WaitUntil([&] { return counts_.Clears() >= start + frames; }, limit, Milliseconds(5))) {
            return std::nullopt;
        }
        return SecondsSince(began);
    }


    std::unique_ptr<vorntest::SwaySession> sway_;
    vorntest::GlCallCounts counts_;
    std::unique_ptr<vorntest::ChildProcess> program_;
};

// Answered No, the 1024 x 768 window sway decorates: tiled, sway sizes it to its
// tile; floating, it keeps the size asked for. Every pixel of its surface is the
// scene's, and stays so when sway resizes it, larger or smaller.
struct WindowCase {
    const char* name;
    const char* config;        // sway's rule for the window
    int width, height;         // the surface's size as shown; 0: sway's tile, larger than asked
    const char* resize;        // what the compositor does to it then
    int resizedWidth, resizedHeight;  // about what sway then gives it
};

void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.name; }

class SwayWindowTest : public SwayProgramTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(SwayWindowTest, TheWindowIsDecoratedDrawnWholeAndFollowsTheCompositorsResize) {
    vorntest::SwayOptions options;
    options.extraConfig = GetParam().config;
    StartSway(options);
    const auto view = StartAnswered(false);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->shell, "xdg_shell");
    EXPECT_EQ(view->border, "normal") << "a title bar drawn by sway";
    if (GetParam().width > 0) {
        EXPECT_EQ(view->contentWidth, GetParam().width) << sway_->Tree();
        EXPECT_EQ(view->contentHeight, GetParam().height) << sway_->Tree();
    } else {
        EXPECT_GT(view->contentWidth, 1024) << "sized to its tile";
        EXPECT_GT(view->contentHeight, 768) << "sized to its tile";
    }
    const std::string wrong = WholeSurfaceDarkRed(*view);
    EXPECT_EQ(wrong, "") << "the window as shown";

    ASSERT_EQ(sway_->Run(std::string("swaymsg '[app_id=\"OpenGl\"] ") + GetParam().resize + "' >/dev/null"), 0);
    const auto resized = ViewWhen(appId, [&](const SwayView& v) {
        return std::abs(v.contentWidth - GetParam().resizedWidth) <= 40 &&
               std::abs(v.contentHeight - GetParam().resizedHeight) <= 40;
    });
    ASSERT_TRUE(resized) << sway_->Tree();
    const std::string wrongResized = WholeSurfaceDarkRed(*resized);
    EXPECT_EQ(wrongResized, "") << "resized to " << resized->contentWidth << " x " << resized->contentHeight;
    EXPECT_TRUE(sway_->SaveScreenshot(vorntest::ArtifactDirectory() + "/wayland-resized-" + GetParam().name + ".png"));
}

INSTANTIATE_TEST_SUITE_P(
    Placements, SwayWindowTest,
    ::testing::Values(
        WindowCase{"Tiled", "", 0, 0, "floating enable, resize set width 800 px height 600 px", 800, 600},
        WindowCase{"Floating", floatingConfig.c_str(), 1024, 768, "resize set width 1500 px height 1000 px", 1500,
                   1000}),
    vorntest::CaseName());

// Answered Yes, the mode's 1024 x 768 buffer scaled to the output, aspect kept:
// on an output of 4 : 3 every pixel is the scene's; on a wider one it fills the
// middle, black beside it.
struct OutputCase {
    const char* name;
    int width, height;
};

void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.name; }

class SwayFullscreenTest : public SwayProgramTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(SwayFullscreenTest, YesCoversTheOutputWithTheScene) {
    vorntest::SwayOptions options;
    options.outputWidth = GetParam().width;
    options.outputHeight = GetParam().height;
    StartSway(options);
    const auto view = StartAnswered(true);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->width, GetParam().width);
    EXPECT_EQ(view->height, GetParam().height);
    // Where the scaled buffer lies; its edge pixels may blend with the bars.
    const double scale = std::min(GetParam().width / 1024.0, GetParam().height / 768.0);
    const int sceneWidth = static_cast<int>(1024 * scale + 0.5), sceneHeight = static_cast<int>(768 * scale + 0.5);
    const int left = (GetParam().width - sceneWidth) / 2, top = (GetParam().height - sceneHeight) / 2;
    std::string wrong;
    vorntest::WaitUntil(
        [&] {
            const OutputImage image = sway_->Screenshot();
            if (image.width != GetParam().width || image.height != GetParam().height) {
                wrong = "grim gave no screenshot of the output";
                return false;
            }
            for (int y = 0; y < image.height; ++y) {
                for (int x = 0; x < image.width; ++x) {
                    const bool inside = x >= left && x < left + sceneWidth && y >= top && y < top + sceneHeight;
                    const bool edge = (x == left - 1 || x == left || x == left + sceneWidth - 1 ||
                                       x == left + sceneWidth) &&
                                      left > 0;
                    if (edge) continue;
                    if (!Near(image.At(x, y), inside ? darkRed : black)) {
                        wrong = Describe(image.At(x, y)) + " at " + std::to_string(x) + "," + std::to_string(y);
                        return false;
                    }
                }
            }
            wrong.clear();
            return true;
        },
        Milliseconds(10000), Milliseconds(100));
    EXPECT_EQ(wrong, "") << "the scene over " << left << "," << top << " " << sceneWidth << " x " << sceneHeight;
}

INSTANTIATE_TEST_SUITE_P(Outputs, SwayFullscreenTest,
                         ::testing::Values(OutputCase{"FourByThree", 1280, 960}, OutputCase{"TheModesOwn", 1024, 768},
                                           OutputCase{"Wide", 1920, 1080}),
                         vorntest::CaseName());

// F1 from a floating window: fullscreen, then a window of the 640 x 480 asked for.
TEST_F(SwayProgramTest, F1FromAWindowGoesFullscreenAndBackToA640By480Window) {
    vorntest::SwayOptions options;
    options.extraConfig = floatingConfig;
    StartSway(options);
    ASSERT_TRUE(StartAnswered(false));
    Press("F1");
    ASSERT_TRUE(ViewWhen(appId, [](const SwayView& v) { return v.fullscreen; })) << sway_->Tree();
    Press("F1");
    const auto window = ViewWhen(appId, [](const SwayView& v) { return !v.fullscreen && v.contentWidth > 0; });
    ASSERT_TRUE(window) << sway_->Tree();
    EXPECT_EQ(window->border, "normal");
    EXPECT_EQ(window->contentWidth, 640);
    EXPECT_EQ(window->contentHeight, 480);
    EXPECT_EQ(WholeSurfaceDarkRed(*window), "");
}

// The ways a user or the compositor ends the program from its window: status 0.
struct EndCase {
    const char* name;
    bool fullscreen;
    bool byKey;  // Escape; else sway's close (swaymsg kill)
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class SwayEndTest : public SwayProgramTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(SwayEndTest, EndsWithZero) {
    StartSway();
    ASSERT_TRUE(StartAnswered(GetParam().fullscreen));
    if (GetParam().byKey) {
        Press("Escape");
    } else {
        ASSERT_EQ(sway_->Run("swaymsg '[app_id=\"OpenGl\"] kill' >/dev/null"), 0);
    }
    EXPECT_EQ(program_->WaitForExit(Milliseconds(10000)), std::optional<int>(0)) << program_->Stderr();
    EXPECT_TRUE(vorntest::WaitUntil([&] { return !sway_->View(appId); }, Milliseconds(5000))) << sway_->Tree();
}

INSTANTIATE_TEST_SUITE_P(Ends, SwayEndTest,
                         ::testing::Values(EndCase{"EscapeInAWindow", false, true},
                                           EndCase{"CompositorsCloseOfAWindow", false, false},
                                           EndCase{"EscapeFullscreen", true, true},
                                           EndCase{"CompositorsCloseFullscreen", true, false}),
                         vorntest::CaseName());

// Hidden on another workspace, the program swaps at the pace of its frame callback's
// time limit and sleeps between; shown again, sway's frame callbacks pace it at the
// output's rate at once.
struct HiddenCase {
    const char* name;
    bool fullscreen;
};

void PrintTo(const HiddenCase& c, std::ostream* out) { *out << c.name; }

class SwayHiddenTest : public SwayProgramTest, public ::testing::WithParamInterface<HiddenCase> {};

TEST_P(SwayHiddenTest, HiddenItSleepsShownItDrawsAtOnce) {
    StartSway();
    ASSERT_TRUE(StartAnswered(GetParam().fullscreen));
    ASSERT_TRUE(SecondsForFrames(30)) << "it draws";
    ASSERT_EQ(sway_->Run("swaymsg workspace 2 >/dev/null"), 0);
    ASSERT_TRUE(ViewWhen(appId, [](const SwayView& v) { return !v.visible; })) << sway_->Tree();
    // The frame sway had asked for before it hid the window goes by first.
    ASSERT_TRUE(SecondsForFrames(2)) << "it stopped drawing altogether";
    const std::uint64_t framesBefore = counts_.Clears();
    const double cores = vorntest::CoresUsedOver(program_->Pid(), Milliseconds(2000));
    const std::uint64_t framesHidden = counts_.Clears() - framesBefore;
    std::printf("[ hidden   ] %s: %.2f %% of a core, %llu frames in 2 s\n", GetParam().name, cores * 100,
                static_cast<unsigned long long>(framesHidden));
    ASSERT_GE(cores, 0) << "the program's CPU time could not be read";
    EXPECT_LT(cores, 0.01) << "hidden, the program does not sleep between its swaps";

    ASSERT_EQ(sway_->Run("swaymsg workspace 1 >/dev/null"), 0);
    ASSERT_TRUE(ViewWhen(appId, [](const SwayView& v) { return v.visible; })) << sway_->Tree();
    const std::optional<double> seconds = SecondsForFrames(60);
    ASSERT_TRUE(seconds) << "shown again, it does not draw";
    std::printf("[ shown    ] %s: 60 frames %.3f s after sway showed it\n", GetParam().name, *seconds);
    Press("Escape");
    EXPECT_EQ(program_->WaitForExit(Milliseconds(10000)), std::optional<int>(0)) << program_->Stderr();
}

INSTANTIATE_TEST_SUITE_P(Modes, SwayHiddenTest,
                         ::testing::Values(HiddenCase{"Window", false}, HiddenCase{"Fullscreen", true}),
                         vorntest::CaseName());

// Killed, the program leaves nothing: no process, no window or box on the desktop.
// Killed with it, the compositor takes the program along: status 1, at once.
enum class Stage { Box, Window, Fullscreen, Hidden };

struct KillCase {
    const char* name;
    Stage stage;
};

void PrintTo(const KillCase& c, std::ostream* out) { *out << c.name; }

class SwayKillTest : public SwayProgramTest, public ::testing::WithParamInterface<KillCase> {
protected:
    void ReachStage() {
        StartSway();
        if (GetParam().stage == Stage::Box) {
            StartProgram();
            ASSERT_TRUE(DrawnQuestionBox(*sway_)) << sway_->Tree() << program_->Stderr();
            return;
        }
        ASSERT_TRUE(StartAnswered(GetParam().stage != Stage::Window));
        ASSERT_TRUE(SecondsForFrames(10)) << "it draws";
        if (GetParam().stage == Stage::Hidden) {
            ASSERT_EQ(sway_->Run("swaymsg workspace 2 >/dev/null"), 0);
            ASSERT_TRUE(ViewWhen(appId, [](const SwayView& v) { return !v.visible; })) << sway_->Tree();
        }
    }
};

TEST_P(SwayKillTest, KilledTheProgramLeavesNothing) {
    ReachStage();
    const int pid = program_->Pid();
    const std::vector<int> children = vorntest::ChildProcessesOf(pid);
    program_->Signal(SIGKILL);
    EXPECT_EQ(program_->WaitForExit(Milliseconds(10000)), std::optional<int>(128 + SIGKILL));
    for (int child : children) EXPECT_FALSE(vorntest::ProcessExists(child)) << "process " << child << " outlived it";
    EXPECT_TRUE(vorntest::WaitUntil([&] { return !sway_->View(appId) && !sway_->View(boxAppId); },
                                    Milliseconds(10000)))
        << "a view is left: " << sway_->Tree();
}

TEST_P(SwayKillTest, TheCompositorKilledEndsItWithOne) {
    ReachStage();
    const std::vector<int> children = vorntest::ChildProcessesOf(program_->Pid());
    const Clock::time_point killed = Clock::now();
    sway_->Kill();
    const std::optional<int> status = program_->WaitForExit(Milliseconds(10000));
    const double seconds = SecondsSince(killed);
    std::printf("[ lost     ] %s: the program ended %.3f s after sway was killed\n", GetParam().name, seconds);
    ASSERT_TRUE(status) << "the program lives on without its compositor";
    EXPECT_EQ(*status, 1);
    EXPECT_NE(program_->Stderr().find("connection to the Wayland compositor was lost"), std::string::npos)
        << program_->Stderr();
    for (int child : children) EXPECT_FALSE(vorntest::ProcessExists(child)) << "process " << child << " outlived it";
}

INSTANTIATE_TEST_SUITE_P(Stages, SwayKillTest,
                         ::testing::Values(KillCase{"WithTheQuestionUp", Stage::Box},
                                           KillCase{"InAWindow", Stage::Window},
                                           KillCase{"Fullscreen", Stage::Fullscreen},
                                           KillCase{"HiddenOnAnotherWorkspace", Stage::Hidden}),
                         vorntest::CaseName());

// Forced to X11 in sway's session, the program runs the X11 layer on sway's own
// XWayland: its box and its window are X windows there. XWayland's keyboard comes
// with each of wtype's virtual keyboards and may miss a key typed at once, so each
// key is typed again until its effect shows.
class SwayXwaylandTest : public SwayProgramTest {
protected:
    bool PressUntil(const std::string& key, const std::function<bool()>& done) {
        return vorntest::WaitUntil(
            [&] {
                if (done()) return true;
                sway_->Run("wtype -s 500 -P " + key + " -s 300 -p " + key);
                return vorntest::WaitUntil(done, Milliseconds(1000));
            },
            Milliseconds(20000), Milliseconds(0));
    }
};

TEST_F(SwayXwaylandTest, ForcedToX11ItRunsOnSwaysXwayland) {
    vorntest::SwayOptions options;
    options.xwayland = true;
    StartSway(options);
    const std::vector<std::string> environment = {sway_->WaylandEnv(), sway_->XDisplayEnv(), "VORNGL_PLATFORM=x11",
                                                  "XDG_SESSION_TYPE"};
    program_ = vorntest::ChildProcess::Start(sway_->InSession({VORNTEST_WAYLAND_PROGRAM}), environment, true);
    ASSERT_TRUE(program_);
    const auto box = ViewWhen("MessageBox", [](const SwayView& v) { return v.contentWidth > 0; });
    ASSERT_TRUE(box) << sway_->Tree() << program_->Stderr();
    EXPECT_EQ(box->shell, "xwayland");
    EXPECT_FALSE(sway_->View(boxAppId)) << "no Wayland box";
    ASSERT_TRUE(PressUntil("n", [&] { return !sway_->View("MessageBox"); })) << sway_->Tree();
    const auto window = ViewWhen(appId, [](const SwayView& v) { return v.contentWidth > 0; });
    ASSERT_TRUE(window) << sway_->Tree() << program_->Stderr();
    EXPECT_EQ(window->shell, "xwayland");
    EXPECT_FALSE(window->fullscreen);
    EXPECT_EQ(WholeSurfaceDarkRed(*window), "");
    ASSERT_TRUE(PressUntil("Escape", [&] { return !program_->Running(); })) << sway_->Tree();
    EXPECT_EQ(program_->WaitForExit(Milliseconds(10000)), std::optional<int>(0)) << program_->Stderr();
}

}  // namespace
