// Other clients working against the program: its window destroyed or reparented
// behind its back, its connection killed, the window manager restarted, the focus
// taken away while a box waits for an answer. The program must neither crash nor
// report an X error: it carries on drawing, or ends through its own teardown.
#include <signal.h>

#include <cstdio>
#include <ostream>
#include <thread>

#include "tests/hostile/rough_session.h"  // first: GoogleTest before Xlib
#include "harness/screen_reading.h"

namespace hostile {
namespace {

struct WindowCase {
    const char* name;
    vorntest::ServerKind kind;
    bool windowManager;
    bool fullScreen;
};

void PrintTo(const WindowCase& windowCase, std::ostream* out) { *out << windowCase.name; }

const auto windowCases = ::testing::Values(
    WindowCase{"WindowedWithOpenbox", vorntest::ServerKind::Xvfb, true, false},
    WindowCase{"WindowedAlone", vorntest::ServerKind::Xvfb, false, false},
    WindowCase{"FullScreenAlone", vorntest::ServerKind::XorgDummy, false, true},
    WindowCase{"FullScreenWithOpenbox", vorntest::ServerKind::XorgDummy, true, true});

class OtherClientTest : public RoughSession, public ::testing::WithParamInterface<WindowCase> {
protected:
    Window Open() {
        const WindowCase& c = GetParam();
        StartServer(c.kind, c.windowManager);
        if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return 0;
        return StartAndOpen(c.fullScreen);
    }
};

// Win32 would never let another process destroy the window; the nearest thing a
// user knows is the window closed under the program: it ends as after the close
// button, through its own teardown, with the desktop's mode back.
TEST_P(OtherClientTest, ItsWindowDestroyedEndsTheProgramCleanly) {
    const Window window = Open();
    if (IsSkipped()) return;
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(Draws());
    const Clock::time_point destroyed = Clock::now();
    XDestroyWindow(display_, window);
    XSync(display_, False);
    const std::optional<int> status = program_->WaitForExit(Milliseconds(10000));
    std::printf("[ destroy  ] %s: %s %.3f s after its window was destroyed\n", GetParam().name,
                status ? "the program ended" : "the program still ran", SecondsSince(destroyed));
    EXPECT_EQ(status, std::optional<int>(0)) << program_->Stderr();
    EXPECT_EQ(ScreenSize(), "1920x1080");
    EXPECT_EQ(vorntest::FindWindowByTitle(display_, mainTitle), 0u);
    EXPECT_TRUE(vorntest::WaitUntil([&] { return screen_reading::GuardiansOf(server_->Name()).empty(); },
                                    Milliseconds(3000)));
    ExpectNoErrorReport();
}

// XKillClient closes the program's connection: the lost-display path, and the
// guardian puts the mode back. The program may be writing to the connection as it
// closes, or reading: a few rounds on one server meet both.
TEST_P(OtherClientTest, ItsClientKilledEndsTheProgramAsALostDisplay) {
    const WindowCase& c = GetParam();
    Window window = Open();
    if (IsSkipped()) return;
    for (int round = 0; round < 3; ++round) {
        if (round > 0) window = StartAndOpen(c.fullScreen);
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(Draws());
        const Clock::time_point killed = Clock::now();
        XKillClient(display_, window);
        XSync(display_, False);
        const std::optional<int> status = program_->WaitForExit(Milliseconds(10000));
        std::printf("[ killcl   ] %s: the program ended %.3f s after XKillClient\n", c.name, SecondsSince(killed));
        EXPECT_EQ(status, std::optional<int>(1)) << "round " << round << "; " << program_->Stderr();
        EXPECT_NE(program_->Stderr().find("the connection to the X display was lost"), std::string::npos)
            << program_->Stderr();
        EXPECT_TRUE(ScreenBecomes("1920x1080", Milliseconds(3000))) << ScreenSize();
        EXPECT_TRUE(vorntest::WaitUntil([&] { return screen_reading::GuardiansOf(server_->Name()).empty(); },
                                        Milliseconds(3000)));
        ExpectNoErrorReport();
    }
}

// Taken into another client's window and given back: the program draws on and
// still ends on Escape.
TEST_P(OtherClientTest, ItsWindowReparentedAndBackTheProgramCarriesOn) {
    const Window window = Open();
    if (IsSkipped()) return;
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(Draws());
    const Window root = DefaultRootWindow(display_);
    const Window holder = XCreateSimpleWindow(display_, root, 0, 0, 1200, 900, 0, 0, 0);
    XSetWindowAttributes attributes = {};
    attributes.override_redirect = True;  // no window manager's frame around it
    XChangeWindowAttributes(display_, holder, CWOverrideRedirect, &attributes);
    XMapRaised(display_, holder);
    XSync(display_, False);
    for (int round = 0; round < 3; ++round) {
        XReparentWindow(display_, window, holder, 20, 20);
        XSync(display_, False);
        std::this_thread::sleep_for(Milliseconds(300));
        EXPECT_TRUE(program_->Running()) << "round " << round << ": " << program_->Stderr();
        XReparentWindow(display_, window, root, 0, 0);
        // A window manager drops a window taken out of its frame; the client that
        // took it gives it back mapped, for the manager to take up again.
        XMapWindow(display_, window);
        XSync(display_, False);
        EXPECT_TRUE(vorntest::WaitUntil([&] { return vorntest::IsWindowViewable(display_, window); },
                                        Milliseconds(5000)))
            << "round " << round << ": the window is not back";
        EXPECT_TRUE(Draws()) << "round " << round << ": no frames after the window came back";
    }
    XDestroyWindow(display_, holder);
    XSync(display_, False);
    EXPECT_EQ(EndWithEscape(window), std::optional<int>(0)) << program_->Stderr();
    EXPECT_EQ(ScreenSize(), "1920x1080");
    ExpectNoErrorReport();
}

INSTANTIATE_TEST_SUITE_P(Windows, OtherClientTest, windowCases, CaseName());

// openbox ended and started again while the program runs: the new one takes the
// window over (frames a windowed one; a fullscreen one keeps the whole switched
// screen), and the program draws on.
struct RestartCase {
    const char* name;
    int signalNumber;
    bool fullScreen;
};

void PrintTo(const RestartCase& restart, std::ostream* out) { *out << restart.name; }

class WindowManagerRestartTest : public RoughSession, public ::testing::WithParamInterface<RestartCase> {
protected:
    bool TakenOver(Window window) {
        if (GetParam().fullScreen) {
            const vorntest::Geometry g = vorntest::WindowGeometry(display_, window);
            return !vorntest::WindowProperty(display_, window, "WM_STATE").empty() && g.x == 0 && g.y == 0 &&
                   g.width == 1024 && g.height == 768;
        }
        const std::string frame = vorntest::WindowProperty(display_, window, "_NET_FRAME_EXTENTS");
        return !frame.empty() && frame != "0,0,0,0";
    }
};

TEST_P(WindowManagerRestartTest, TheProgramCarriesOnUnderTheNewOne) {
    const RestartCase c = GetParam();
    StartServer(c.fullScreen ? vorntest::ServerKind::XorgDummy : vorntest::ServerKind::Xvfb, true);
    if (IsSkipped()) return;
    const Window window = StartAndOpen(c.fullScreen);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(Draws());
    for (int round = 0; round < 2; ++round) {
        server_->StopWindowManager(c.signalNumber);
        EXPECT_TRUE(Draws()) << "round " << round << ": no frames without a window manager";
        ASSERT_TRUE(server_->StartWindowManager()) << "openbox did not come back";
        EXPECT_TRUE(vorntest::WaitUntil([&] { return TakenOver(window); }, Milliseconds(5000)))
            << "round " << round << ": the new window manager did not take the window over";
        EXPECT_TRUE(vorntest::IsWindowViewable(display_, window));
        EXPECT_TRUE(Draws()) << "round " << round << ": no frames under the new window manager";
    }
    if (c.fullScreen) {
        EXPECT_EQ(ScreenSize(), "1024x768") << "the mode changed with the window manager";
    }
    EXPECT_EQ(EndWithEscape(window), std::optional<int>(0)) << program_->Stderr();
    EXPECT_EQ(ScreenSize(), "1920x1080");
    ExpectNoErrorReport();
}

INSTANTIATE_TEST_SUITE_P(Signals, WindowManagerRestartTest,
                         ::testing::Values(RestartCase{"WindowedSigterm", SIGTERM, false},
                                           RestartCase{"WindowedSigkill", SIGKILL, false},
                                           RestartCase{"FullScreenSigterm", SIGTERM, true},
                                           RestartCase{"FullScreenSigkill", SIGKILL, true}),
                         CaseName());

// A box waits for an answer and another window takes the focus: what is typed
// there is no answer; once the box has the focus again, its answer counts.
struct StolenFocusCase {
    const char* name;
    bool refusalBox;  // F1 on Xvfb: "This FullScreen Mode Is Not Supported..."
    bool clickBack;   // the user clicks the box to get it back, else the window manager is asked
};

void PrintTo(const StolenFocusCase& stolen, std::ostream* out) { *out << stolen.name; }

class StolenFocusTest : public RoughSession, public ::testing::WithParamInterface<StolenFocusCase> {
protected:
    Window Thief() {
        const Window thief = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 300, 200, 0, 0, 0);
        XSelectInput(display_, thief, KeyPressMask);
        XMapRaised(display_, thief);
        XSync(display_, False);
        vorntest::WaitUntil([&] { return vorntest::IsWindowViewable(display_, thief); }, Milliseconds(5000));
        return thief;
    }

    void ClickInto(Window window) {
        const vorntest::Geometry g = vorntest::WindowGeometry(display_, window);
        // The top left corner of the box holds neither text nor a button.
        server_->Run("xdotool mousemove " + std::to_string(g.x + 4) + " " + std::to_string(g.y + 4) +
                     " click 1 >/dev/null 2>&1");
    }
};

TEST_P(StolenFocusTest, TypingElsewhereIsNoAnswer) {
    const StolenFocusCase c = GetParam();
    StartServer(vorntest::ServerKind::Xvfb, true);
    StartProgram();
    Window mainWindow = 0;
    std::string caption = "Start FullScreen";
    if (c.refusalBox) {
        ASSERT_TRUE(Answer("Start FullScreen", "n"));
        mainWindow = WaitForNewWindow(0);
        ASSERT_NE(mainWindow, 0u) << program_->Stderr();
        HoldUntil(mainWindow, "F1", [&] { return !vorntest::IsWindowViewable(display_, mainWindow); });
        caption = "Vorn GL";
    }
    const Window box = WaitForBox(caption);
    ASSERT_NE(box, 0u);

    const Window thief = Thief();
    for (int round = 0; round < 3; ++round) {
        XSetInputFocus(display_, thief, RevertToPointerRoot, CurrentTime);
        XSync(display_, False);
        // "n" would close the program at the refusal and mean windowed at the question.
        vorntest::PressKey(display_, c.refusalBox ? "n" : "y");
        vorntest::PressKey(display_, "Return");
        XSync(display_, False);
        std::this_thread::sleep_for(Milliseconds(300));
        ASSERT_TRUE(program_->Running()) << program_->Stderr();
        ASSERT_TRUE(vorntest::IsWindowViewable(display_, box)) << "round " << round << ": the box took a key typed elsewhere";
    }
    if (c.clickBack) {
        ClickInto(box);
    } else {
        Focus(box);
    }
    vorntest::PressKey(display_, c.refusalBox ? "y" : "n");  // windowed, both times
    const Window window = WaitForNewWindow(mainWindow);
    ASSERT_NE(window, 0u) << "no window after the answer; " << program_->Stderr();
    const vorntest::Geometry g = vorntest::WindowGeometry(display_, window);
    EXPECT_EQ(g.width, c.refusalBox ? 640 : 1024);
    EXPECT_EQ(g.height, c.refusalBox ? 480 : 768);
    EXPECT_TRUE(Draws());
    XDestroyWindow(display_, thief);
    XSync(display_, False);
    EXPECT_EQ(EndWithEscape(window), std::optional<int>(0)) << program_->Stderr();
    ExpectNoErrorReport();
}

INSTANTIATE_TEST_SUITE_P(Boxes, StolenFocusTest,
                         ::testing::Values(StolenFocusCase{"QuestionFocusedBack", false, false},
                                           StolenFocusCase{"QuestionClickedBack", false, true},
                                           StolenFocusCase{"RefusalFocusedBack", true, false},
                                           StolenFocusCase{"RefusalClickedBack", true, true}),
                         CaseName());

}  // namespace
}  // namespace hostile
