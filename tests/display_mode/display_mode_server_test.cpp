// ChangeDisplaySettingsW against a real XRandR server (Xorg with the dummy driver,
// modes 1920x1080, 1024x768 and 640x480), and the guardian that puts the desktop
// back however the switching process ends. The screen is read from the test's own
// connection, as any other client would see it.
// GoogleTest comes before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "platform/x11/display_modes/display_mode.h"
#include "tests/display_mode/mode_request.h"
#include "harness/screen_reading.h"
#include "harness/x_session.h"
#include "tests/support/case_name.h"

namespace {

using vorntest::Milliseconds;

using modetest::ModeRequest;
using modetest::SwitchTo;

class DisplayModeServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string why;
        server = vorntest::XServer::Start(vorntest::ServerKind::XorgDummy, &why).release();
        skipReason = why;
        if (server != nullptr) {
            // The layer opens its connection from $DISPLAY on first use.
            setenv("DISPLAY", server->Name().c_str(), 1);
        }
    }
    static void TearDownTestSuite() {
        ChangeDisplaySettingsW(nullptr, 0);
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (server == nullptr) {
            GTEST_SKIP() << "no Xorg with the dummy driver here: " << skipReason;
        }
        ChangeDisplaySettingsW(nullptr, 0);
        ASSERT_EQ(screen_reading::Read(Test()).Size(), "1920x1080") << "the desktop is not at its start mode";
        ownGuardians_ = screen_reading::GuardiansOf(server->Name());
    }
    static Display* Test() { return server->Connection(); }

    // Guardians other than the one this test process started for its own switches.
    std::vector<int> SwitcherGuardians() const {
        std::vector<int> found;
        for (int pid : screen_reading::GuardiansOf(server->Name())) {
            if (std::find(ownGuardians_.begin(), ownGuardians_.end(), pid) == ownGuardians_.end()) {
                found.push_back(pid);
            }
        }
        return found;
    }
    std::vector<int> ownGuardians_;

    static vorntest::XServer* server;
    static std::string skipReason;
};
vorntest::XServer* DisplayModeServerTest::server = nullptr;
std::string DisplayModeServerTest::skipReason;

TEST_F(DisplayModeServerTest, SwitchesTheOutputAndTheWholeScreen) {
    ASSERT_EQ(SwitchTo(1024, 768, 32), DISP_CHANGE_SUCCESSFUL);
    const screen_reading::Screen seen = screen_reading::Read(Test());
    EXPECT_EQ(seen.Size(), "1024x768");
    EXPECT_EQ(seen.crtcWidth, 1024);
    EXPECT_EQ(seen.crtcHeight, 768);
    int width = 0, height = 0;
    x11::CurrentScreenSize(&width, &height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
}

TEST_F(DisplayModeServerTest, RestoresTheModeFromBeforeTheFirstSwitch) {
    const screen_reading::Screen desktop = screen_reading::Read(Test());
    ASSERT_EQ(SwitchTo(1024, 768, 32), DISP_CHANGE_SUCCESSFUL);
    ASSERT_EQ(SwitchTo(640, 480, 16), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(screen_reading::Read(Test()).Size(), "640x480");
    EXPECT_EQ(ChangeDisplaySettingsW(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    const screen_reading::Screen back = screen_reading::Read(Test());
    EXPECT_EQ(back.Size(), "1920x1080");
    EXPECT_EQ(back.crtcMode, desktop.crtcMode);
    EXPECT_EQ(back.widthMm, desktop.widthMm);
    EXPECT_EQ(back.heightMm, desktop.heightMm);
    int width = 0, height = 0;
    x11::CurrentScreenSize(&width, &height);
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1080);
}

TEST_F(DisplayModeServerTest, RestoringWithNothingSwitchedChangesNothing) {
    const screen_reading::Screen before = screen_reading::Read(Test());
    EXPECT_EQ(ChangeDisplaySettingsW(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(screen_reading::Read(Test()).configTimestamp, before.configTimestamp);
}

struct Refusal {
    const char* name;
    DEVMODEW mode;
    LONG result;
};

TEST_F(DisplayModeServerTest, RefusedRequestsChangeNothing) {
    const Refusal refusals[] = {
        {"size the output lacks", ModeRequest(1000, 700, 32), DISP_CHANGE_BADMODE},
        {"colour depth X cannot give", ModeRequest(1024, 768, 8), DISP_CHANGE_BADMODE},
        {"15 bits", ModeRequest(640, 480, 15), DISP_CHANGE_BADMODE},
        {"width alone, keeping a height no mode has", ModeRequest(1024, 0, 0, DM_PELSWIDTH), DISP_CHANGE_BADMODE},
    };
    const screen_reading::Screen before = screen_reading::Read(Test());
    for (Refusal refusal : refusals) {
        EXPECT_EQ(ChangeDisplaySettingsW(&refusal.mode, CDS_FULLSCREEN), refusal.result) << refusal.name;
        const screen_reading::Screen after = screen_reading::Read(Test());
        EXPECT_EQ(after.configTimestamp, before.configTimestamp) << refusal.name;
        EXPECT_EQ(after.Size(), "1920x1080") << refusal.name;
    }
}

// Win32 lists modes at 16 and 32 bits; the deep screen meets both as it is, and
// refuses 24 as Win32 does.
TEST_F(DisplayModeServerTest, EveryListedColourDepthIsMetByTheDeepScreen) {
    for (DWORD bits : {16u, 32u}) {
        ASSERT_EQ(SwitchTo(640, 480, bits), DISP_CHANGE_SUCCESSFUL) << bits;
        EXPECT_EQ(screen_reading::Read(Test()).Size(), "640x480") << bits;
        EXPECT_EQ(DefaultDepth(Test(), DefaultScreen(Test())), 24);
        ChangeDisplaySettingsW(nullptr, 0);
    }
    const std::string before = screen_reading::Read(Test()).Size();
    EXPECT_EQ(SwitchTo(640, 480, 24), DISP_CHANGE_BADMODE);
    EXPECT_EQ(screen_reading::Read(Test()).Size(), before) << "nothing changed";
}

TEST_F(DisplayModeServerTest, TheModeInForceSucceedsWithoutASwitch) {
    const screen_reading::Screen before = screen_reading::Read(Test());
    EXPECT_EQ(SwitchTo(1920, 1080, 32), DISP_CHANGE_SUCCESSFUL);
    DEVMODEW depthOnly = ModeRequest(0, 0, 16, DM_BITSPERPEL);
    EXPECT_EQ(ChangeDisplaySettingsW(&depthOnly, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(screen_reading::Read(Test()).configTimestamp, before.configTimestamp);
}

TEST_F(DisplayModeServerTest, OnlyTheNamedFieldsCount) {
    DEVMODEW mode = ModeRequest(1024, 768, 8, DM_PELSWIDTH | DM_PELSHEIGHT);  // the depth is not named
    EXPECT_EQ(ChangeDisplaySettingsW(&mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(screen_reading::Read(Test()).Size(), "1024x768");
}

TEST_F(DisplayModeServerTest, AGrowingSwitchBetweenTwoSwitchedModes) {
    ASSERT_EQ(SwitchTo(640, 480, 16), DISP_CHANGE_SUCCESSFUL);
    ASSERT_EQ(SwitchTo(1024, 768, 32), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(screen_reading::Read(Test()).Size(), "1024x768");
}

TEST_F(DisplayModeServerTest, OtherOutputsAreLeftAsTheyAre) {
    auto secondOutput = [] { return server->Output("xrandr | grep '^DUMMY1 ' | cut -d' ' -f1-3"); };
    ASSERT_EQ(server->Run("xrandr --addmode DUMMY1 640x480 && xrandr --output DUMMY1 --mode 640x480 --pos 1280x600"), 0);
    const std::string before = secondOutput();
    ASSERT_NE(before.find("640x480+1280+600"), std::string::npos) << before;

    EXPECT_EQ(SwitchTo(1024, 768, 32), DISP_CHANGE_SUCCESSFUL);
    const screen_reading::Screen switched = screen_reading::Read(Test());
    EXPECT_EQ(switched.crtcWidth, 1024);
    EXPECT_EQ(switched.Size(), "1920x1080") << "the screen must still hold the other output";
    EXPECT_EQ(secondOutput(), before);

    EXPECT_EQ(ChangeDisplaySettingsW(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(screen_reading::Read(Test()).crtcWidth, 1920);
    EXPECT_EQ(secondOutput(), before);
    EXPECT_EQ(server->Run("xrandr --output DUMMY1 --off"), 0);
}

// The desktop's mode goes from the server while a switch is in force (a mode a user
// added and removed again): putting it back cannot succeed, and says so.
TEST_F(DisplayModeServerTest, ARestoreTheServerRefusesFails) {
    ASSERT_EQ(server->Run("xrandr --newmode vorntest-desk 40 800 840 968 1056 600 601 605 628 && "
                          "xrandr --addmode DUMMY0 vorntest-desk && xrandr --output DUMMY0 --mode vorntest-desk --fb 800x600"),
              0);
    ASSERT_EQ(SwitchTo(1024, 768, 32), DISP_CHANGE_SUCCESSFUL);
    ASSERT_EQ(server->Run("xrandr --delmode DUMMY0 vorntest-desk && xrandr --rmmode vorntest-desk"), 0);

    EXPECT_EQ(ChangeDisplaySettingsW(nullptr, 0), DISP_CHANGE_FAILED);
    const screen_reading::Screen after = screen_reading::Read(Test());
    EXPECT_EQ(after.Size(), "1024x768");
    EXPECT_EQ(after.crtcWidth, 1024);

    ASSERT_EQ(server->Run("xrandr --output DUMMY0 --mode 1920x1080 --fb 1920x1080"), 0);
    EXPECT_EQ(ChangeDisplaySettingsW(nullptr, 0), DISP_CHANGE_SUCCESSFUL) << "nothing of ours is in force now";
    EXPECT_EQ(screen_reading::DesktopRecord(Test()), "");
}

// --- The guardian -------------------------------------------------------------

struct Ending {
    const char* name;
    const char* how;  // the switcher's argument
    int signal;       // sent once the mode is switched; 0 when the switcher ends itself
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

class GuardianTest : public DisplayModeServerTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(GuardianTest, PutsTheDesktopBackWhenTheProgramDies) {
    const Ending& ending = GetParam();
    screen_reading::SizeWatcher announced(Test());
    auto switcher =
        vorntest::ChildProcess::Start({MODE_SWITCHER, "1024", "768", ending.how}, {server->DisplayEnv()}, true);
    ASSERT_TRUE(switcher);
    ASSERT_TRUE(vorntest::WaitUntil([&] { return switcher->Stderr().find("switched") != std::string::npos; },
                                    Milliseconds(10000)));
    ASSERT_NE(switcher->Stderr().find("switched 0"), std::string::npos) << switcher->Stderr();
    if (ending.signal != 0) {
        EXPECT_TRUE(vorntest::WaitUntil([&] { return SwitcherGuardians().size() == 1; },
                                        Milliseconds(5000)))
            << "no guardian while the mode is switched";
        EXPECT_EQ(screen_reading::Read(Test()).Size(), "1024x768");
        EXPECT_TRUE(screen_reading::ChildrenOf(switcher->Pid()).empty()) << "the switcher has a child (a zombie?)";
        switcher->Signal(ending.signal);
    }
    ASSERT_TRUE(switcher->WaitForExit(Milliseconds(10000)).has_value());
    EXPECT_TRUE(vorntest::WaitUntil([&] { return screen_reading::Read(Test()).Size() == "1920x1080"; },
                                    Milliseconds(1000), Milliseconds(2)))
        << "the desktop was not back within a second";
    // A shrinking switch announces the CRTC's change at the old size first.
    EXPECT_EQ(announced.Sizes(), (std::vector<std::string>{"1920x1080", "1024x768", "1920x1080"}));
    EXPECT_TRUE(vorntest::WaitUntil([&] { return SwitcherGuardians().empty(); },
                                    Milliseconds(3000)))
        << "a guardian is left";
}

INSTANTIATE_TEST_SUITE_P(Endings, GuardianTest,
                         ::testing::Values(Ending{"Exit", "exit", 0}, Ending{"Abort", "abort", 0},
                                           Ending{"Segv", "segv", 0}, Ending{"Sigkill", "wait", SIGKILL},
                                           Ending{"Sigterm", "wait", SIGTERM}),
                         vorntest::CaseName());

TEST_F(DisplayModeServerTest, ATeardownThatRestoredLeavesTheGuardianNothingToDo) {
    auto switcher = vorntest::ChildProcess::Start({MODE_SWITCHER, "640", "480", "restore-then-wait"},
                                                  {server->DisplayEnv()}, true);
    ASSERT_TRUE(switcher);
    ASSERT_TRUE(vorntest::WaitUntil([&] { return switcher->Stderr().find("restored") != std::string::npos; },
                                    Milliseconds(10000)));
    ASSERT_NE(switcher->Stderr().find("switched 0"), std::string::npos) << switcher->Stderr();
    EXPECT_EQ(screen_reading::Read(Test()).Size(), "1920x1080");
    EXPECT_TRUE(vorntest::WaitUntil([&] { return SwitcherGuardians().size() == 1; },
                                    Milliseconds(5000)))
        << "the guardian stays for a later switch";
    // Someone else now picks another mode; the program's end must not undo that.
    ASSERT_EQ(server->Run("xrandr --output DUMMY0 --mode 1024x768 --fb 1024x768"), 0);
    switcher->Signal(SIGKILL);
    ASSERT_TRUE(switcher->WaitForExit(Milliseconds(10000)).has_value());
    EXPECT_TRUE(vorntest::WaitUntil([&] { return SwitcherGuardians().empty(); },
                                    Milliseconds(3000)));
    EXPECT_EQ(screen_reading::Read(Test()).Size(), "1024x768");
    ASSERT_EQ(server->Run("xrandr --output DUMMY0 --mode 1920x1080 --fb 1920x1080"), 0);
}

TEST_F(DisplayModeServerTest, NoGuardianWithoutASwitch) {
    auto switcher =
        vorntest::ChildProcess::Start({MODE_SWITCHER, "1000", "700", "wait"}, {server->DisplayEnv()}, true);
    ASSERT_TRUE(switcher);
    ASSERT_TRUE(vorntest::WaitUntil([&] { return switcher->Stderr().find("switched") != std::string::npos; },
                                    Milliseconds(10000)));
    EXPECT_NE(switcher->Stderr().find("switched -2"), std::string::npos) << switcher->Stderr();
    EXPECT_EQ(screen_reading::ProcessesOfBinary(MODE_SWITCHER, server->DisplayEnv()), std::vector<int>{switcher->Pid()});
}

// --- Several programs: the desktop they share ----------------------------------

// One scenario: switchers start one at a time, each switching to its mode while the
// others' modes may be in force, and end in the order given. Steps are "A+640x480"
// (A starts and switches) and "A-escape" (SIGUSR1: A restores and exits, as the
// program's teardown does), "A-kill" (SIGKILL: A's guardian acts), "A-crash"
// (SIGSEGV on SIGUSR1: the guardian acts).
struct SharedScenario {
    const char* name;
    const char* steps;
};

void PrintTo(const SharedScenario& scenario, std::ostream* out) { *out << scenario.name; }

class SharedDesktopTest : public DisplayModeServerTest, public ::testing::WithParamInterface<SharedScenario> {
protected:
    struct Switcher {
        std::unique_ptr<vorntest::ChildProcess> process;
        int guardian = 0;
    };

    static std::vector<std::string> Steps(const char* text) {
        std::istringstream in(text);
        std::vector<std::string> steps;
        for (std::string step; in >> step;) steps.push_back(step);
        return steps;
    }

    // How each switcher of the scenario will end decides how it is started.
    static std::string EndingArgument(const std::vector<std::string>& steps, char name) {
        for (const std::string& step : steps) {
            if (step[0] == name && step[1] == '-') {
                const std::string how = step.substr(2);
                return how == "escape" ? "restore-on-usr1" : how == "crash" ? "segv-on-usr1" : "wait";
            }
        }
        return "wait";
    }

    void Start(char name, const std::string& size, const std::string& ending) {
        const std::size_t x = size.find('x');
        const std::vector<int> guardiansBefore = SwitcherGuardians();
        Switcher& switcher = switchers_[name];
        switcher.process = vorntest::ChildProcess::Start(
            {MODE_SWITCHER, size.substr(0, x), size.substr(x + 1), ending}, {server->DisplayEnv()}, true);
        ASSERT_TRUE(switcher.process);
        ASSERT_TRUE(vorntest::WaitUntil(
            [&] { return switcher.process->Stderr().find("switched") != std::string::npos; }, Milliseconds(10000)));
        ASSERT_NE(switcher.process->Stderr().find("switched 0"), std::string::npos) << switcher.process->Stderr();
        EXPECT_EQ(screen_reading::Read(Test()).Size(), size) << name << " did not switch";
        ASSERT_TRUE(vorntest::WaitUntil(
            [&] {
                for (int pid : SwitcherGuardians()) {
                    if (std::find(guardiansBefore.begin(), guardiansBefore.end(), pid) == guardiansBefore.end()) {
                        switcher.guardian = pid;
                    }
                }
                return switcher.guardian != 0;
            },
            Milliseconds(5000)))
            << name << " has no guardian";
    }

    // Ends the switcher and waits until its guardian, if it had to act, has done so.
    void End(char name, const std::string& how) {
        Switcher& switcher = switchers_[name];
        switcher.process->Signal(how == "kill" ? SIGKILL : SIGUSR1);
        ASSERT_TRUE(switcher.process->WaitForExit(Milliseconds(10000)).has_value()) << name;
        // A guardian that has ended may stay a zombie for a while: its command line is gone at once.
        EXPECT_TRUE(vorntest::WaitUntil(
            [&] {
                const std::vector<int> left = SwitcherGuardians();
                return std::find(left.begin(), left.end(), switcher.guardian) == left.end();
            },
            Milliseconds(3000), Milliseconds(2)))
            << name << "'s guardian stays";
    }

    std::map<char, Switcher> switchers_;
};

TEST_P(SharedDesktopTest, TheDesktopComesBackAfterEveryEndingAndNoRecordStays) {
    const std::vector<std::string> steps = Steps(GetParam().steps);
    for (const std::string& step : steps) {
        const char name = step[0];
        if (step[1] == '+') {
            Start(name, step.substr(2), EndingArgument(steps, name));
            if (HasFatalFailure()) return;
        } else {
            End(name, step.substr(2));
            // Win32 puts the desktop's own mode back whichever program ends first.
            EXPECT_EQ(screen_reading::Read(Test()).Size(), "1920x1080") << "after " << step;
        }
    }
    EXPECT_EQ(screen_reading::Read(Test()).Size(), "1920x1080");
    EXPECT_EQ(screen_reading::DesktopRecord(Test()), "") << "a desktop record is left";
    EXPECT_TRUE(SwitcherGuardians().empty()) << "a guardian is left";
}

INSTANTIATE_TEST_SUITE_P(
    Orders, SharedDesktopTest,
    ::testing::Values(
        // Two programs, the second switching while the first's mode is in force.
        SharedScenario{"FirstEndsFirst", "A+640x480 B+1024x768 A-escape B-escape"},
        SharedScenario{"SecondEndsFirst", "B+1024x768 A+640x480 B-escape A-escape"},
        SharedScenario{"FirstKilled", "A+640x480 B+1024x768 A-kill B-escape"},
        SharedScenario{"SecondCrashesFirstKilled", "A+640x480 B+1024x768 B-crash A-kill"},
        // Three programs, every order of ending, each way of ending in each place.
        SharedScenario{"EndingABC", "A+640x480 B+1024x768 C+640x480 A-escape B-kill C-crash"},
        SharedScenario{"EndingACB", "A+640x480 B+1024x768 C+640x480 A-crash C-escape B-kill"},
        SharedScenario{"EndingBAC", "A+640x480 B+1024x768 C+640x480 B-kill A-crash C-escape"},
        SharedScenario{"EndingBCA", "A+640x480 B+1024x768 C+640x480 B-escape C-kill A-crash"},
        SharedScenario{"EndingCAB", "A+640x480 B+1024x768 C+640x480 C-crash A-escape B-kill"},
        SharedScenario{"EndingCBA", "A+640x480 B+1024x768 C+640x480 C-kill B-crash A-escape"},
        // A program that starts after the desktop came back while another is still
        // fullscreen takes the desktop as it is then.
        SharedScenario{"StartAfterAPutBack", "A+640x480 B+1024x768 A-escape C+640x480 B-kill C-escape"}),
    vorntest::CaseName());

}  // namespace
