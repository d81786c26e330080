// The program on the Wayland layer, which it chooses itself, seen from outside: the
// ways it ends and is ended, the same under sway and under weston. Each row names its
// compositor; what only one of them can show is in sway_program_test.cpp and
// weston_program_test.cpp.
#include "tests/support/wayland_program_session.h"  // first: GoogleTest before Xlib

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/case_name.h"

namespace {

using vorntest::Compositor;
using vorntest::Milliseconds;
using vorntest::SwayView;
using namespace vorntest::wayland_looks;
using Clock = std::chrono::steady_clock;

// The ways a user or the compositor ends the program from its window: status 0, and
// nothing of it left on the desktop. Only sway has a close to send from outside
// (weston's is libdecor's button, in wayland_decoration_test.cpp).
struct EndCase {
    const char* name;
    Compositor compositor;
    bool fullscreen;
    bool byKey;  // Escape; else the compositor's close (swaymsg kill)
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class WaylandProgramEndTest : public vorntest::WaylandProgramSession, public ::testing::WithParamInterface<EndCase> {};

TEST_P(WaylandProgramEndTest, EndsWithZero) {
    ASSERT_NO_FATAL_FAILURE(StartCompositor(GetParam().compositor));
    ASSERT_NO_FATAL_FAILURE(NoteTheDesktop());
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_TRUE(Answer(GetParam().fullscreen));
    if (GetParam().byKey) {
        PressUntil("Escape", [&] { return !program_->Running(); });
    } else {
        ASSERT_EQ(sway_->Run("swaymsg '[app_id=\"" + appId + "\"] kill' >/dev/null"), 0);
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
                      EndCase{"WestonEscapeFullscreen", Compositor::Weston, true, true}),
    vorntest::CaseName());

// Where the program is when it is killed, or its compositor goes.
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

class WaylandProgramStageTest : public vorntest::WaylandProgramSession,
                                public ::testing::WithParamInterface<StageCase> {
protected:
    void ReachStage() {
        ASSERT_NO_FATAL_FAILURE(StartCompositor(GetParam().compositor));
        ASSERT_NO_FATAL_FAILURE(NoteTheDesktop());
        ASSERT_NO_FATAL_FAILURE(StartProgram());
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

// Each compositor's: hidden on another workspace only sway's, which has workspaces.
const std::vector<StageCase> stages = {
    {"SwayWithTheQuestionUp", Compositor::Sway, Stage::Box},
    {"SwayInAWindow", Compositor::Sway, Stage::Window},
    {"SwayFullscreen", Compositor::Sway, Stage::Fullscreen},
    {"SwayHiddenOnAnotherWorkspace", Compositor::Sway, Stage::Hidden},
    {"WestonWithTheQuestionUp", Compositor::Weston, Stage::Box},
    {"WestonInAWindow", Compositor::Weston, Stage::Window},
    {"WestonFullscreenByYes", Compositor::Weston, Stage::Fullscreen},
    {"WestonFullscreenByF1", Compositor::Weston, Stage::FullscreenByF1},
};

INSTANTIATE_TEST_SUITE_P(Stages, WaylandProgramKilledTest, ::testing::ValuesIn(stages), vorntest::CaseName());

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
    std::vector<StageCase> gone = stages;
    gone.push_back({"SwayStoppedUnderTheFullscreen", Compositor::Sway, Stage::Fullscreen, true});
    return gone;
}

INSTANTIATE_TEST_SUITE_P(Stages, WaylandCompositorGoneTest, ::testing::ValuesIn(GoneStages()), vorntest::CaseName());

}  // namespace
