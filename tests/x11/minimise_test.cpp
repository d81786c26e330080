// Minimising and restoring as the window procedure hears of it, under a window
// manager that unmaps only its frame (the client stays mapped, unviewable: WM_STATE
// and _NET_WM_STATE_HIDDEN alone say so) and under one that unmaps the client too.
// Both must read as Win32's minimise and restore.
#include "tests/x11/layer_harness.h"  // first: GoogleTest before Xlib

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "harness/window_inspection.h"
#include "tests/support/case_name.h"

namespace vorntest {
namespace {

struct IconifyCase {
    const char* name;
    bool unmapsClient;
};

void PrintTo(const IconifyCase& c, std::ostream* out) { *out << c.name; }

class MinimiseTest : public ::testing::TestWithParam<IconifyCase> {
protected:
    void SetUp() override {
        std::vector<std::string> command{VORNTEST_FRAME_ONLY_WINDOW_MANAGER};
        if (GetParam().unmapsClient) command.push_back("--unmap-client");
        ASSERT_TRUE(SharedServer().StartWindowManager(command)) << "the stand-in window manager did not start";
    }
    void TearDown() override { SharedServer().StopWindowManager(); }

    // The messages Win32 sends a window that is minimised or restored, in order.
    static std::vector<std::string> StateMessages() {
        std::vector<std::string> seen;
        for (const Delivered& d : DeliveredMessages()) {
            if (d.message == WM_ACTIVATE) {
                seen.push_back(std::string(LOWORD(d.wParam) == WA_INACTIVE ? "WM_ACTIVATE inactive" : "WM_ACTIVATE active") +
                               (HIWORD(d.wParam) != 0 ? " minimised" : ""));
            } else if (d.message == WM_SIZE) {
                seen.push_back(d.wParam == SIZE_MINIMIZED
                                   ? "WM_SIZE minimised"
                                   : "WM_SIZE " + std::to_string(LOWORD(d.lParam)) + "x" +
                                         std::to_string(HIWORD(d.lParam)));
            }
        }
        return seen;
    }

    static bool Seen(const std::string& message) {
        const std::vector<std::string> seen = StateMessages();
        return std::find(seen.begin(), seen.end(), message) != seen.end();
    }

    static std::string WmState(Window window) {
        const std::string state = WindowProperty(SharedServer().Connection(), window, "WM_STATE");
        return state.substr(0, state.find(','));
    }
};

TEST_P(MinimiseTest, TheProcedureHearsOfMinimiseAndRestore) {
    TestWindow window(u"Minimised by the window manager", WS_OVERLAPPEDWINDOW, 60, 60, 320, 240);
    ASSERT_TRUE(ShowAndFocus(window));
    Display* display = SharedServer().Connection();
    const Window xid = window.Xid();
    ASSERT_TRUE(PumpUntil([&] { return Seen("WM_SIZE 320x240"); }, Milliseconds(5000)));
    DeliveredMessages().clear();

    XIconifyWindow(display, xid, DefaultScreen(display));
    XSync(display, False);
    ASSERT_TRUE(WaitUntil([&] { return WmState(xid) == "3"; }, Milliseconds(5000))) << "not iconified";
    EXPECT_EQ(IsWindowViewable(display, xid), false);
    EXPECT_TRUE(PumpUntil([&] { return Seen("WM_SIZE minimised"); }, Milliseconds(5000)));
    // The window manager may take the focus away first, which is a deactivation of its own.
    std::vector<std::string> seen = StateMessages();
    if (!seen.empty() && seen.front() == "WM_ACTIVATE inactive") seen.erase(seen.begin());
    EXPECT_EQ(seen, (std::vector<std::string>{"WM_ACTIVATE inactive minimised", "WM_SIZE minimised"}));
    DeliveredMessages().clear();

    vorntest::AskWindowManagerToActivate(display, xid);
    ASSERT_TRUE(WaitUntil([&] { return WmState(xid) == "1"; }, Milliseconds(5000))) << "not restored";
    EXPECT_TRUE(PumpUntil([&] { return Seen("WM_ACTIVATE active"); }, Milliseconds(5000)));
    EXPECT_EQ(StateMessages(), (std::vector<std::string>{"WM_SIZE 320x240", "WM_ACTIVATE active"}));
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, MinimiseTest,
                         ::testing::Values(IconifyCase{"UnmapsOnlyItsFrame", false},
                                           IconifyCase{"UnmapsTheClientToo", true}),
                         CaseName());

}  // namespace
}  // namespace vorntest
