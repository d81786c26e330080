// The program on the Wayland layer, which it chooses itself, seen from outside under
// every compositor the tests start: sway (headless), weston, mutter (GNOME's), kwin
// (KDE's) and cage (a kiosk), the last four nested in a private Xvfb whose seat
// types and clicks as a user does. One table, each row naming its compositor; a
// check a compositor cannot take part in says why where its rows would be. What
// only one of them can show is in sway_program_test.cpp and weston_program_test.cpp.
#include "tests/support/wayland_program_session.h"  // first: GoogleTest before Xlib

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "harness/locations.h"
#include "tests/support/case_name.h"
#include "tests/support/scene_colour.h"

namespace {

using vorntest::Area;
using vorntest::Compositor;
using vorntest::Milliseconds;
using vorntest::Pixel;
using vorntest::SwayView;
using namespace vorntest::wayland_looks;
using Clock = std::chrono::steady_clock;

// Where the title bar's close button lies from the top right corner of the client
// area, as libdecor's cairo plugin (weston, mutter) and kwin's breeze draw it. cage
// draws no title bars; sway's close is its kill command.
struct CloseButton {
    int fromTheRight, above;
};
std::optional<CloseButton> CloseButtonOf(Compositor compositor) {
    switch (compositor) {
        case Compositor::Weston:
        case Compositor::Mutter: return CloseButton{16, 12};
        case Compositor::Kwin: return CloseButton{18, 18};
        default: return std::nullopt;
    }
}

// Whether the compositor draws the pointer into its output (the others leave it to
// the Xvfb's own cursor, which no screenshot holds).
bool DrawsThePointer(Compositor compositor) {
    return compositor == Compositor::Weston || compositor == Compositor::Mutter;
}

class WaylandProgramTest : public vorntest::WaylandProgramSession {
protected:
    void StartAndNote(Compositor compositor) {
        ASSERT_NO_FATAL_FAILURE(StartCompositor(compositor));
        ASSERT_NO_FATAL_FAILURE(NoteTheDesktop());
        ASSERT_NO_FATAL_FAILURE(StartProgram());
    }

    void EscapeEndsItWithZero() {
        PressUntil("Escape", [&] { return !program_->Running(); });
        EXPECT_EQ(program_->WaitForExit(Milliseconds(10000)), std::optional<int>(0)) << program_->Stderr();
    }

    // The pointer out of the way of what is looked at: on the output's corner, where
    // only a kiosk's window lies.
    void ParkThePointer() {
        if (!sway_) MovePointer(OutputWidth() - 1, OutputHeight() - 1);
    }

    // The window's client area on a nested compositor: the scene's all over, at the
    // size asked for, with the compositor's title bar (or libdecor's) above it,
    // where the compositor decorates.
    void ExpectTheDecoratedWindow(int width, int height) {
        if (sway_) return;  // its title bar and size: sway_program_test.cpp, from sway's tree
        ParkThePointer();
        EXPECT_TRUE(vorntest::WaitUntil([&] { return ShowsTheWindow(width, height); }, Milliseconds(10000),
                                        Milliseconds(100)))
            << "the scene covers " << vorntest::Describe(SceneArea());
        if (Running() == Compositor::Cage) return;  // a kiosk's windows have no title bar
        const Area area = SceneArea();
        ASSERT_GE(area.top, 10) << "no room for a title bar above " << vorntest::Describe(area);
        const std::vector<Pixel> bar = OutputPixels({{area.left + area.Width() / 4, area.top - 8}});
        const std::vector<Pixel> desktop = OutputPixels({{1, OutputHeight() - 2}});
        ASSERT_EQ(bar.size(), 1u);
        ASSERT_EQ(desktop.size(), 1u);
        EXPECT_FALSE(vorntest::IsSceneColour(bar[0])) << "no title bar above the client area";
        EXPECT_FALSE(Near(bar[0], desktop[0])) << "the desktop shows above the client area: " << Describe(bar[0]);
    }

    void SaveTheOutput(const std::string& what) {
        const std::string path = vorntest::ArtifactDirectory() + "/wayland-" + vorntest::NameOf(Running()) + "-" +
                                 what + ".png";
        if (nested_) nested_->SaveScreenshot(path);
        if (sway_) sway_->SaveScreenshot(path);
    }
};

// ---------------------------------------------------------------------------
// The question answered: by its keys, and by a click on either button where the
// compositor has a pointer (headless sway has none); then Escape ends it with 0.
// ---------------------------------------------------------------------------
struct AnswerCase {
    const char* name;
    Compositor compositor;
    bool fullscreen;  // Yes, else No
    bool byKey;       // Y or N; else a click on the button
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

class WaylandAnswerTest : public WaylandProgramTest, public ::testing::WithParamInterface<AnswerCase> {
protected:
    // Whether the pointer's image shows at a point: anything but the scene's colours
    // just below and right of its hotspot.
    bool PointerShownAt(int x, int y) const {
        std::vector<std::pair<int, int>> region;
        for (int dy = 1; dy <= 16; ++dy) {
            for (int dx = 1; dx <= 10; ++dx) region.emplace_back(x + dx, y + dy);
        }
        for (const Pixel& pixel : OutputPixels(region)) {
            if (!vorntest::IsSceneColour(pixel) && !Near(pixel, black)) return true;
        }
        return false;
    }
};

TEST_P(WaylandAnswerTest, AKeyOrAClickAnswersTheQuestion) {
    const AnswerCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartAndNote(c.compositor));
    if (c.byKey) {
        ASSERT_TRUE(Answer(c.fullscreen));
    } else {
        int right = 0, barTop = 0;
        ASSERT_TRUE(vorntest::WaitUntil([&] { return FindBox(&right, &barTop); }, Milliseconds(10000),
                                        Milliseconds(100)))
            << "no box drawn; " << CompositorLog() << program_->Stderr();
        SaveTheOutput("question");
        // The buttons are 88 pixels wide, 8 apart, 11 from the strip's right edge and
        // top: Yes the one before the last.
        const int buttonX = right - 11 - 44 - (c.fullscreen ? 88 + 8 : 0), buttonY = barTop + 11 + 13;
        Click(buttonX, buttonY);
        if (c.fullscreen && DrawsThePointer(c.compositor)) {
            // The program hides the pointer in fullscreen: where the click left it,
            // over the window now, nothing but the scene shows.
            EXPECT_TRUE(vorntest::WaitUntil([&] { return ShowsFullscreen() && !PointerShownAt(buttonX, buttonY); },
                                            Milliseconds(10000), Milliseconds(100)))
                << "the pointer shows over the fullscreen window";
        }
    }
    if (c.fullscreen) {
        EXPECT_TRUE(vorntest::WaitUntil([&] { return ShowsFullscreen(); }, Milliseconds(10000), Milliseconds(100)))
            << "the scene covers " << (sway_ ? sway_->Tree() : vorntest::Describe(SceneArea()));
    } else {
        ExpectTheDecoratedWindow(1024, 768);
        if (nested_ && DrawsThePointer(c.compositor)) {
            const Area area = SceneArea();
            const int x = area.left + area.Width() / 2, y = area.top + area.Height() / 2;
            MovePointer(x, y);
            EXPECT_TRUE(vorntest::WaitUntil([&] { return PointerShownAt(x, y); }, Milliseconds(5000),
                                            Milliseconds(100)))
                << "no arrow over the window";
        }
    }
    SaveTheOutput(std::string(c.fullscreen ? "yes" : "no") + (c.byKey ? "-by-key" : "-by-click"));
    EscapeEndsItWithZero();
}

std::vector<AnswerCase> AnswerCases() {
    std::vector<AnswerCase> cases = {{"SwayKeyY", Compositor::Sway, true, true},
                                     {"SwayKeyN", Compositor::Sway, false, true}};
    const struct {
        const char* name;
        Compositor compositor;
    } seated[] = {{"Weston", Compositor::Weston},
                  {"Mutter", Compositor::Mutter},
                  {"Kwin", Compositor::Kwin},
                  {"Cage", Compositor::Cage}};
    static std::vector<std::string> names;  // the cases keep pointers to them
    names.reserve(16);
    for (const auto& compositor : seated) {
        for (const char* way : {"KeyY", "KeyN", "ClickYes", "ClickNo"}) {
            names.push_back(std::string(compositor.name) + way);
            const std::string wayName = way;
            cases.push_back({names.back().c_str(), compositor.compositor, wayName == "KeyY" || wayName == "ClickYes",
                             wayName.rfind("Key", 0) == 0});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Answers, WaylandAnswerTest, ::testing::ValuesIn(AnswerCases()), vorntest::CaseName());

// ---------------------------------------------------------------------------
// F1 both ways: from fullscreen to a window of the 640 x 480 asked for and back, or
// from the window to fullscreen and back; fullscreen covers the output each time.
// ---------------------------------------------------------------------------
struct ToggleCase {
    const char* name;
    Compositor compositor;
    bool startFullscreen;
};

void PrintTo(const ToggleCase& c, std::ostream* out) { *out << c.name; }

class WaylandToggleTest : public WaylandProgramTest, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(WaylandToggleTest, F1GoesEachWayAndFullscreenCoversTheOutput) {
    const ToggleCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartAndNote(c.compositor));
    ASSERT_TRUE(Answer(c.startFullscreen));
    ParkThePointer();
    // The window F1 gives is of the 640 x 480 asked for.
    const int width = 640, height = 480;
    for (bool fullscreen : {!c.startFullscreen, c.startFullscreen}) {
        ASSERT_TRUE(PressUntil("F1", [&] { return fullscreen ? ShowsFullscreen() : ShowsTheWindow(width, height); }))
            << "F1 did not go " << (fullscreen ? "fullscreen" : "to a window") << "; the scene covers "
            << (sway_ ? sway_->Tree() : vorntest::Describe(SceneArea())) << program_->Stderr();
        SaveTheOutput(std::string(c.name) + (fullscreen ? "-fullscreen" : "-window"));
        if (!fullscreen) ExpectTheDecoratedWindow(width, height);
    }
    EscapeEndsItWithZero();
}

INSTANTIATE_TEST_SUITE_P(
    Toggles, WaylandToggleTest,
    ::testing::Values(ToggleCase{"SwayFromFullscreen", Compositor::Sway, true},
                      ToggleCase{"SwayFromAWindow", Compositor::Sway, false},
                      ToggleCase{"WestonFromFullscreen", Compositor::Weston, true},
                      ToggleCase{"WestonFromAWindow", Compositor::Weston, false},
                      ToggleCase{"MutterFromFullscreen", Compositor::Mutter, true},
                      ToggleCase{"MutterFromAWindow", Compositor::Mutter, false},
                      ToggleCase{"KwinFromFullscreen", Compositor::Kwin, true},
                      ToggleCase{"KwinFromAWindow", Compositor::Kwin, false},
                      ToggleCase{"CageFromFullscreen", Compositor::Cage, true},
                      ToggleCase{"CageFromAWindow", Compositor::Cage, false}),
    vorntest::CaseName());

// ---------------------------------------------------------------------------
// The ways a user or the compositor ends the program from its window: status 0, and
// nothing of it left on the desktop. The compositor's close: sway's kill command,
// or a click on the close button of the title bar weston's, mutter's (libdecor's)
// and kwin's draw. A fullscreen window has no title bar: only sway closes it from
// outside. cage, a kiosk, draws no title bar and has no close.
// ---------------------------------------------------------------------------
struct EndCase {
    const char* name;
    Compositor compositor;
    bool fullscreen;
    bool byKey;  // Escape; else the compositor's close
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class WaylandProgramEndTest : public WaylandProgramTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(WaylandProgramEndTest, EndsWithZero) {
    const EndCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartAndNote(c.compositor));
    ASSERT_TRUE(Answer(c.fullscreen));
    if (c.byKey) {
        PressUntil("Escape", [&] { return !program_->Running(); });
    } else if (sway_) {
        ASSERT_EQ(sway_->Run("swaymsg '[app_id=\"" + appId + "\"] kill' >/dev/null"), 0);
    } else {
        ParkThePointer();
        Area area;
        ASSERT_TRUE(vorntest::WaitUntil(
            [&] {
                area = SceneArea();
                return !area.Empty();
            },
            Milliseconds(10000), Milliseconds(100)));
        // The compositor takes a press only over what its last motion picked: the
        // click is made again until the program goes, as a user clicks again.
        const CloseButton button = *CloseButtonOf(c.compositor);
        const int x = area.right - button.fromTheRight, y = area.top - button.above;
        Display* seat = Seat();
        vorntest::WaitUntil(
            [&] {
                MovePointer(x, y);
                XTestFakeButtonEvent(seat, 1, True, CurrentTime);
                XSync(seat, False);
                XTestFakeButtonEvent(seat, 1, False, CurrentTime);
                XSync(seat, False);
                return vorntest::WaitUntil([&] { return !program_->Running(); }, Milliseconds(1000));
            },
            Milliseconds(10000), Milliseconds(0));
    }
    EXPECT_EQ(program_->WaitForExit(Milliseconds(10000)), std::optional<int>(0)) << program_->Stderr();
    EXPECT_EQ(LeftOnTheDesktop(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Ends, WaylandProgramEndTest,
    ::testing::Values(EndCase{"SwayEscapeInAWindow", Compositor::Sway, false, true},
                      EndCase{"SwayCompositorsCloseOfAWindow", Compositor::Sway, false, false},
                      EndCase{"SwayEscapeFullscreen", Compositor::Sway, true, true},
                      EndCase{"SwayCompositorsCloseFullscreen", Compositor::Sway, true, false},
                      EndCase{"WestonEscapeInAWindow", Compositor::Weston, false, true},
                      EndCase{"WestonCloseButtonOfAWindow", Compositor::Weston, false, false},
                      EndCase{"WestonEscapeFullscreen", Compositor::Weston, true, true},
                      EndCase{"MutterEscapeInAWindow", Compositor::Mutter, false, true},
                      EndCase{"MutterCloseButtonOfAWindow", Compositor::Mutter, false, false},
                      EndCase{"MutterEscapeFullscreen", Compositor::Mutter, true, true},
                      EndCase{"KwinEscapeInAWindow", Compositor::Kwin, false, true},
                      EndCase{"KwinCloseButtonOfAWindow", Compositor::Kwin, false, false},
                      EndCase{"KwinEscapeFullscreen", Compositor::Kwin, true, true},
                      EndCase{"CageEscapeInAWindow", Compositor::Cage, false, true},
                      EndCase{"CageEscapeFullscreen", Compositor::Cage, true, true}),
    vorntest::CaseName());

// ---------------------------------------------------------------------------
// Where the program is when it is killed, or its compositor goes. Hidden is sway's
// alone (a window on another workspace): weston has no minimise, cage shows every
// window, and mutter's and kwin's minimised windows come back only through a
// shell's task list or switcher, which their nested sessions here do not run
// (sway_program_test.cpp measures the hidden program's CPU and frames).
// ---------------------------------------------------------------------------
enum class Stage {
    Box,
    Window,
    Fullscreen,      // by Yes
    FullscreenByF1,  // No, then F1
    Hidden,          // a window on another of sway's workspaces
};

struct StageCase {
    const char* name;
    Compositor compositor;
    Stage stage;
    bool compositorStopped = false;  // the compositor stopped (SIGTERM) rather than killed
};

void PrintTo(const StageCase& c, std::ostream* out) { *out << c.name; }

class WaylandProgramStageTest : public WaylandProgramTest, public ::testing::WithParamInterface<StageCase> {
protected:
    void ReachStage() {
        ASSERT_NO_FATAL_FAILURE(StartAndNote(GetParam().compositor));
        const Stage stage = GetParam().stage;
        if (stage == Stage::Box) {
            ASSERT_TRUE(WaitForQuestion()) << "no question drawn; " << program_->Stderr();
            return;
        }
        ASSERT_TRUE(Answer(stage == Stage::Fullscreen));
        ASSERT_TRUE(FramesAdvance(10)) << "it draws";
        if (stage == Stage::FullscreenByF1) {
            ASSERT_TRUE(PressUntil("F1", [&] { return ShowsFullscreen(); })) << "F1 did not go fullscreen";
        }
        if (stage == Stage::Hidden) {
            ASSERT_EQ(sway_->Run("swaymsg workspace 2 >/dev/null"), 0);
            ASSERT_TRUE(ViewWhen(appId, [](const SwayView& v) { return !v.visible; })) << sway_->Tree();
        }
    }
};

// Killed, the program leaves nothing: no process of it, and nothing of it on the desktop.
class WaylandProgramKilledTest : public WaylandProgramStageTest {};

TEST_P(WaylandProgramKilledTest, KilledTheProgramLeavesNothing) {
    ASSERT_NO_FATAL_FAILURE(ReachStage());
    const std::vector<int> children = vorntest::ChildProcessesOf(program_->Pid());
    program_->Signal(SIGKILL);
    EXPECT_EQ(program_->WaitForExit(Milliseconds(10000)), std::optional<int>(128 + SIGKILL));
    for (int child : children) EXPECT_FALSE(vorntest::ProcessExists(child)) << "process " << child << " outlived it";
    EXPECT_EQ(LeftOnTheDesktop(), "");
}

std::vector<StageCase> Stages() {
    std::vector<StageCase> stages = {
        {"SwayWithTheQuestionUp", Compositor::Sway, Stage::Box},
        {"SwayInAWindow", Compositor::Sway, Stage::Window},
        {"SwayFullscreen", Compositor::Sway, Stage::Fullscreen},
        {"SwayHiddenOnAnotherWorkspace", Compositor::Sway, Stage::Hidden},
    };
    const struct {
        Compositor compositor;
        const char* names[4];
    } nested[] = {
        {Compositor::Weston, {"WestonWithTheQuestionUp", "WestonInAWindow", "WestonFullscreenByYes", "WestonFullscreenByF1"}},
        {Compositor::Mutter, {"MutterWithTheQuestionUp", "MutterInAWindow", "MutterFullscreenByYes", "MutterFullscreenByF1"}},
        {Compositor::Kwin, {"KwinWithTheQuestionUp", "KwinInAWindow", "KwinFullscreenByYes", "KwinFullscreenByF1"}},
        {Compositor::Cage, {"CageWithTheQuestionUp", "CageInAWindow", "CageFullscreenByYes", "CageFullscreenByF1"}},
    };
    for (const auto& compositor : nested) {
        const Stage each[] = {Stage::Box, Stage::Window, Stage::Fullscreen, Stage::FullscreenByF1};
        for (int i = 0; i < 4; ++i) stages.push_back({compositor.names[i], compositor.compositor, each[i]});
    }
    return stages;
}

INSTANTIATE_TEST_SUITE_P(Stages, WaylandProgramKilledTest, ::testing::ValuesIn(Stages()), vorntest::CaseName());

// The compositor gone under it, killed as a crash ends it or stopped, the program
// ends with status 1 and says why; the bound is generous so that a loaded machine
// fails nothing, and the time is reported.
class WaylandCompositorGoneTest : public WaylandProgramStageTest {};

TEST_P(WaylandCompositorGoneTest, TheCompositorGoneEndsItWithOne) {
    ASSERT_NO_FATAL_FAILURE(ReachStage());
    const std::vector<int> children = vorntest::ChildProcessesOf(program_->Pid());
    const Clock::time_point gone = Clock::now();
    if (GetParam().compositorStopped) {
        StopCompositor();
    } else {
        KillCompositor();
    }
    const std::optional<int> status = program_->WaitForExit(Milliseconds(10000));
    std::printf("[ lost     ] %s: the program ended %.3f s after %s was %s\n", GetParam().name,
                std::chrono::duration<double>(Clock::now() - gone).count(), vorntest::NameOf(GetParam().compositor),
                GetParam().compositorStopped ? "stopped" : "killed");
    ASSERT_TRUE(status) << "the program lives on without its compositor";
    EXPECT_EQ(*status, 1);
    EXPECT_NE(program_->Stderr().find("connection to the Wayland compositor was lost"), std::string::npos)
        << program_->Stderr();
    for (int child : children) EXPECT_FALSE(vorntest::ProcessExists(child)) << "process " << child << " outlived it";
}

// The same stages, and sway stopped rather than killed.
std::vector<StageCase> GoneStages() {
    std::vector<StageCase> gone = Stages();
    gone.push_back({"SwayStoppedUnderTheFullscreen", Compositor::Sway, Stage::Fullscreen, true});
    return gone;
}

INSTANTIATE_TEST_SUITE_P(Stages, WaylandCompositorGoneTest, ::testing::ValuesIn(GoneStages()), vorntest::CaseName());

}  // namespace
