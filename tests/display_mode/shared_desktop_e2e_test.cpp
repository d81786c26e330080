// Several copies of the program on one Xorg with the dummy driver (1920x1080,
// 1024x768, 640x480) and openbox, as a user runs them: each one's fullscreen mode
// is temporary, and whichever order they end in, by Escape, SIGKILL or a crash,
// the desktop's own 1920x1080 comes back, never one of the others' modes.
// GoogleTest comes before Xlib, whose macros (None, Bool) would break it.
#include "tests/support/program_session.h"

#include <X11/Xlib.h>
#include <signal.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "harness/screen_reading.h"
#include "tests/support/case_name.h"

namespace {

using vorntest::mainTitle;
using vorntest::Milliseconds;

// Steps: "A:n" (A starts and answers No), "A:y" (Yes), "A:F1" (toggle),
// "A:Escape", "A:SIGKILL", "A:SIGSEGV"; each followed by "=WxH", the screen once
// the step has settled.
struct Scenario {
    const char* name;
    const char* steps;
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

struct Step {
    char program;
    std::string action;
    std::string screenAfter;
};

std::vector<Step> Parse(const char* text) {
    std::istringstream in(text);
    std::vector<Step> steps;
    for (std::string word; in >> word;) {
        const std::size_t colon = word.find(':');
        const std::size_t equals = word.find('=');
        steps.push_back({word[0], word.substr(colon + 1, equals - colon - 1), word.substr(equals + 1)});
    }
    return steps;
}

class SharedDesktopTest : public vorntest::ProgramSession, public ::testing::WithParamInterface<Scenario> {
protected:
    SharedDesktopTest() { countFrames_ = false; }

    struct Copy {
        std::unique_ptr<vorntest::ChildProcess> process;
        Window window = 0;
        std::vector<int> guardians;  // its own, once it has switched
    };

    // The program's viewable main window other than `previous`, told from the other
    // copies' by its _NET_WM_PID.
    Window MainWindowOf(int pid, Window previous) {
        Window found = 0;
        vorntest::WaitUntil(
            [&] {
                for (const Window window : vorntest::FindWindowsByTitle(display_, mainTitle)) {
                    if (window == previous || !vorntest::IsWindowViewable(display_, window)) continue;
                    if (vorntest::WindowProperty(display_, window, "_NET_WM_PID") != std::to_string(pid)) continue;
                    found = window;
                    return true;
                }
                return false;
            },
            Milliseconds(10000));
        return found;
    }

    std::vector<int> Guardians() { return screen_reading::GuardiansOf(server_->Name()); }

    void Run(const Step& step) {
        Copy& copy = copies_[step.program];
        const std::vector<int> guardiansBefore = Guardians();
        if (step.action == "n" || step.action == "y") {
            StartProgram();
            copy.process = std::move(program_);
            ASSERT_TRUE(Answer("Start FullScreen", step.action));
            copy.window = MainWindowOf(copy.process->Pid(), 0);
            ASSERT_NE(copy.window, 0u) << copy.process->Stderr();
        } else if (step.action == "F1") {
            HoldUntil(copy.window, "F1", [&] { return !vorntest::IsWindowViewable(display_, copy.window); });
            copy.window = MainWindowOf(copy.process->Pid(), copy.window);
            ASSERT_NE(copy.window, 0u) << copy.process->Stderr();
        } else if (step.action == "Escape") {
            ASSERT_TRUE(HoldUntil(copy.window, "Escape", [&] { return !copy.process->Running(); }))
                << copy.process->Stderr();
            EXPECT_EQ(copy.process->WaitForExit(Milliseconds(5000)), std::optional<int>(0)) << copy.process->Stderr();
        } else {
            copy.process->Signal(step.action == "SIGKILL" ? SIGKILL : SIGSEGV);
            ASSERT_TRUE(copy.process->WaitForExit(Milliseconds(10000)).has_value());
        }
        // A guardian started by this step is the copy's; one that the copy had must go
        // with it (after putting the desktop back, where that was left to it).
        for (int pid : Guardians()) {
            if (std::find(guardiansBefore.begin(), guardiansBefore.end(), pid) == guardiansBefore.end()) {
                copy.guardians.push_back(pid);
            }
        }
        if (!copy.process->Running()) {
            EXPECT_TRUE(vorntest::WaitUntil(
                [&] {
                    const std::vector<int> left = Guardians();
                    return std::none_of(copy.guardians.begin(), copy.guardians.end(), [&](int pid) {
                        return std::find(left.begin(), left.end(), pid) != left.end();
                    });
                },
                Milliseconds(3000)))
                << step.program << "'s guardian stays";
        }
        EXPECT_TRUE(ScreenBecomes(step.screenAfter, Milliseconds(3000)))
            << "after " << step.program << ":" << step.action << " the screen is " << ScreenSize();
    }

    std::map<char, Copy> copies_;
};

TEST_P(SharedDesktopTest, EveryCopyEndsWithTheDesktopsOwnMode) {
    StartServer(vorntest::ServerKind::XorgDummy, true);
    for (const Step& step : Parse(GetParam().steps)) {
        Run(step);
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(ScreenSize(), "1920x1080");
    EXPECT_EQ(screen_reading::DesktopRecord(display_), "") << "a desktop record is left";
    EXPECT_TRUE(Guardians().empty()) << "a guardian is left";
}

INSTANTIATE_TEST_SUITE_P(
    Orders, SharedDesktopTest,
    ::testing::Values(
        Scenario{"FirstToSwitchEndsFirst",
                 "A:n=1920x1080 A:F1=640x480 B:y=1024x768 A:Escape=1920x1080 B:Escape=1920x1080"},
        Scenario{"FirstToSwitchEndsLast",
                 "B:y=1024x768 A:n=1024x768 A:F1=640x480 B:Escape=1920x1080 A:Escape=1920x1080"},
        Scenario{"FirstToSwitchKilled",
                 "A:n=1920x1080 A:F1=640x480 B:y=1024x768 A:SIGKILL=1920x1080 B:Escape=1920x1080"},
        Scenario{"ThreeCopiesOneCrashing",
                 "A:y=1024x768 B:n=1024x768 B:F1=640x480 C:y=1024x768 B:SIGSEGV=1920x1080 "
                 "C:Escape=1920x1080 A:F1=1920x1080 A:Escape=1920x1080"}),
    vorntest::CaseName());

}  // namespace
