// The display lost under the program: the X server killed while the program
// draws, windowed and fullscreen. The program must say so and end within moments,
// and the guardian with it; with the server alive but the window manager killed
// it carries on, and the desktop's mode is back when it ends.
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <ostream>

#include "tests/hostile/rough_session.h"  // first: GoogleTest before Xlib
#include "harness/screen_reading.h"

namespace hostile {
namespace {

const std::string lostMessage = "vorngl: the connection to the X display was lost; the program ends.";

// Gone, or a zombie waiting for whoever reaps it.
bool ProcessGone(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    const size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z';
}

struct LostCase {
    const char* name;
    vorntest::ServerKind kind;
    bool windowManager;
    bool fullScreen;
};

void PrintTo(const LostCase& lost, std::ostream* out) { *out << lost.name; }

class LostDisplayTest : public RoughSession, public ::testing::WithParamInterface<LostCase> {};

TEST_P(LostDisplayTest, TheProgramSaysSoAndEndsWithItsGuardian) {
    const LostCase lost = GetParam();
    StartServer(lost.kind, lost.windowManager);
    const Window window = StartAndOpen(lost.fullScreen);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(Draws()) << "no frames before the server goes";
    std::vector<int> guardians;
    if (lost.fullScreen) {
        ASSERT_TRUE(vorntest::WaitUntil(
            [&] { return (guardians = screen_reading::GuardiansOf(server_->Name())).size() == 1; },
            Milliseconds(5000)))
            << "no guardian while fullscreen";
    }

    const Clock::time_point killed = Clock::now();
    server_->Kill();
    const std::optional<int> status = program_->WaitForExit(Milliseconds(10000));
    const double seconds = SecondsSince(killed);
    std::printf("[ lost     ] %s: the program ended %.3f s after the server was killed\n", lost.name, seconds);
    ASSERT_TRUE(status.has_value()) << "the program hangs without its display";
    EXPECT_EQ(*status, 1);
    EXPECT_LT(seconds, 3.0);
    EXPECT_NE(program_->Stderr().find(lostMessage), std::string::npos) << program_->Stderr();
    ExpectNoErrorReport();
    for (int guardian : guardians) {
        EXPECT_TRUE(vorntest::WaitUntil([&] { return ProcessGone(guardian); }, Milliseconds(3000)))
            << "the guardian " << guardian << " stays after its display";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, LostDisplayTest,
    ::testing::Values(LostCase{"WindowedOnXvfb", vorntest::ServerKind::Xvfb, true, false},
                      LostCase{"FullScreenOnXorgAlone", vorntest::ServerKind::XorgDummy, false, true},
                      LostCase{"FullScreenOnXorgWithOpenbox", vorntest::ServerKind::XorgDummy, true, true}),
    CaseName());

class LostWindowManagerTest : public RoughSession {};

// openbox dies at once (its frames go, the server hands the window back to the
// root): the program keeps drawing, toggles without a window manager, and ends
// with the desktop's mode back.
TEST_F(LostWindowManagerTest, TheProgramCarriesOnAndPutsTheModeBack) {
    StartServer(vorntest::ServerKind::XorgDummy, true);
    Window window = StartAndOpen(true);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(Draws());
    server_->StopWindowManager(SIGKILL);
    EXPECT_TRUE(Draws()) << "drawing stopped with the window manager";
    ASSERT_TRUE(program_->Running()) << program_->Stderr();
    EXPECT_EQ(ScreenSize(), "1024x768");
    EXPECT_TRUE(vorntest::WaitUntil([&] { return vorntest::IsWindowViewable(display_, window); }, Milliseconds(3000)));

    window = Toggle(window);
    ASSERT_NE(window, 0u) << program_->Stderr();
    EXPECT_TRUE(ScreenBecomes("1920x1080"));
    window = Toggle(window);
    ASSERT_NE(window, 0u) << program_->Stderr();
    EXPECT_TRUE(ScreenBecomes("640x480"));
    EXPECT_TRUE(Draws());

    EXPECT_EQ(EndWithEscape(window), std::optional<int>(0)) << program_->Stderr();
    EXPECT_EQ(ScreenSize(), "1920x1080");
    ExpectNoErrorReport();
}

// A window manager that ended by a signal (or crashed) leaves the root's
// _NET_SUPPORTING_WM_CHECK naming its window, which went with it. The next run finds
// no window manager: it still asks its question, the screen untouched, and No gives
// the window.
struct EndedManagerCase {
    const char* name;
    vorntest::ServerKind kind;
    int signalNumber;
};

void PrintTo(const EndedManagerCase& ended, std::ostream* out) { *out << ended.name; }

class EndedWindowManagerTest : public RoughSession, public ::testing::WithParamInterface<EndedManagerCase> {
protected:
    // The window the root's check names, or 0.
    Window CheckWindow() {
        const std::string named =
            vorntest::WindowProperty(display_, DefaultRootWindow(display_), "_NET_SUPPORTING_WM_CHECK");
        return named.empty() ? 0 : static_cast<Window>(std::stoul(named));
    }
};

TEST_P(EndedWindowManagerTest, TheQuestionIsAskedAndNoGivesTheWindow) {
    const EndedManagerCase ended = GetParam();
    StartServer(ended.kind, true);
    if (IsSkipped()) return;
    server_->StopWindowManager(ended.signalNumber, vorntest::RootAfterManager::AsLeft);
    const Window check = CheckWindow();
    ASSERT_NE(check, 0u) << "the ended window manager left no check to test with";
    XWindowAttributes attributes;
    ASSERT_EQ(XGetWindowAttributes(display_, check, &attributes), 0) << "its check window is still there";

    const std::string screen = ScreenSize();
    StartProgram();
    ASSERT_NE(WaitForBox("Start FullScreen"), 0u) << program_->Stderr();
    EXPECT_EQ(ScreenSize(), screen) << "the screen changed before the answer";
    ASSERT_TRUE(Answer("Start FullScreen", "n")) << program_->Stderr();
    const Window window = WaitForNewWindow(0);
    ASSERT_NE(window, 0u) << program_->Stderr();
    EXPECT_TRUE(vorntest::WaitUntil([&] { return AllDarkRed(window, 1024, 768); }, Milliseconds(5000)));
    EXPECT_TRUE(HasSize(window, 1024, 768));
    EXPECT_EQ(ScreenSize(), screen);
    EXPECT_EQ(EndWithEscape(window), std::optional<int>(0)) << program_->Stderr();
    ExpectNoErrorReport();
}

INSTANTIATE_TEST_SUITE_P(
    Endings, EndedWindowManagerTest,
    ::testing::Values(EndedManagerCase{"SigtermOnXvfb", vorntest::ServerKind::Xvfb, SIGTERM},
                      EndedManagerCase{"SigkillOnXvfb", vorntest::ServerKind::Xvfb, SIGKILL},
                      EndedManagerCase{"SigtermOnXorg", vorntest::ServerKind::XorgDummy, SIGTERM}),
    CaseName());

}  // namespace
}  // namespace hostile
