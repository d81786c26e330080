// The program minimised under window managers that iconify in either of the two ways
// seen: unmapping the client (openbox, and most others) or only their own frame
// (Enlightenment, and a stand-in of the tests' own, which can also do it the other
// way). However it is done, the minimised program draws nothing and sleeps in its
// swaps, and restored it draws at full speed again. Its CPU is read from outside
// (/proc/PID/stat) over two seconds; drawing flat out it took several cores.
#include <unistd.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/program_session.h"

namespace {

using vorntest::Milliseconds;

struct IconifyingManager {
    const char* name;
    vorntest::WindowManagerKind kind;
    std::vector<std::string> command;  // a window manager of the tests' own; empty: `kind`
};

void PrintTo(const IconifyingManager& manager, std::ostream* out) { *out << manager.name; }

const std::string standIn = VORNTEST_FRAME_ONLY_WINDOW_MANAGER;

class MinimisedWindowTest : public vorntest::ProgramSession,
                            public ::testing::WithParamInterface<IconifyingManager> {
protected:
    void SetUp() override {
        const IconifyingManager& manager = GetParam();
        if (manager.command.empty()) {
            StartServer(vorntest::ServerKind::Xvfb, manager.kind);
            return;
        }
        StartServer(vorntest::ServerKind::Xvfb, false);
        if (IsSkipped()) return;
        ASSERT_TRUE(server_->StartWindowManager(manager.command)) << server_->WindowManagerLog();
    }

    std::string WmState(Window window) {
        const std::string state = vorntest::WindowProperty(display_, window, "WM_STATE");
        return state.substr(0, state.find(','));
    }

};

TEST_P(MinimisedWindowTest, DrawsNothingAndSleepsUntilRestored) {
    StartProgram();
    const Window window = OpenWindowed();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(FramesAdvance(20)) << "it draws";

    ASSERT_EQ(RunOnDisplay("xdotool windowminimize " + std::to_string(window)), 0);
    ASSERT_TRUE(vorntest::WaitUntil([&] { return WmState(window) == "3"; }, Milliseconds(5000))) << "not iconified";
    std::this_thread::sleep_for(Milliseconds(300));  // the minimise messages go through
    const std::uint64_t clears = counts_.Clears();
    const double cores = vorntest::CoresUsedOver(program_->Pid(), Milliseconds(2000));
    std::cout << "[ minimised ] " << GetParam().name << ": " << cores * 100 << " % of a core" << std::endl;
    ASSERT_GE(cores, 0) << "the program's CPU time could not be read";
    EXPECT_LT(cores, 0.2) << "the minimised program does not sleep in its swaps";
    EXPECT_EQ(counts_.Clears(), clears) << "frames are drawn while minimised";

    ASSERT_EQ(RunOnDisplay("xdotool windowactivate " + std::to_string(window)), 0);
    EXPECT_TRUE(FramesAdvance(20)) << "drawing does not resume once restored";
    EXPECT_TRUE(EscapeEndsWithStatusZero(window)) << program_->Stderr();
}

INSTANTIATE_TEST_SUITE_P(
    WindowManagers, MinimisedWindowTest,
    ::testing::Values(IconifyingManager{"Openbox", vorntest::WindowManagerKind::Openbox, {}},
                      IconifyingManager{"Enlightenment", vorntest::WindowManagerKind::Enlightenment, {}},
                      IconifyingManager{"StandInUnmappingOnlyTheFrame", {}, {standIn}},
                      IconifyingManager{"StandInUnmappingTheClientToo", {}, {standIn, "--unmap-client"}}),
    vorntest::CaseName());

}  // namespace
