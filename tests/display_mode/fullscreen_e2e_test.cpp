// The program in fullscreen mode, end to end, on an Xorg with the dummy driver
// (modes 1920x1080, 1024x768, 640x480): the mode switch as any client sees it,
// the window, the pointer, the F1 toggle, and the desktop coming back however the
// program ends.
// GoogleTest comes before Xlib, whose macros (None, Bool) would break it.
#include "tests/support/program_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "harness/client_resources.h"
#include "harness/keyboard.h"
#include "harness/window_inspection.h"
#include "harness/screen_reading.h"
#include "tests/support/case_name.h"

namespace {

using vorntest::mainTitle;
using vorntest::Milliseconds;

using vorntest::OpenFileDescriptors;
using vorntest::ResourcesOfClient;

// The pointer's image now: true when every pixel of it is transparent.
bool PointerInvisible(Display* display) {
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (image == nullptr) return false;
    bool invisible = true;
    for (int i = 0; i < image->width * image->height; ++i) {
        if ((image->pixels[i] >> 24) != 0) invisible = false;
    }
    XFree(image);
    return invisible;
}

bool HasAtom(Display* display, Window window, const char* property, const char* atomName) {
    const std::string values = vorntest::WindowProperty(display, window, property);
    const std::string atom = std::to_string(XInternAtom(display, atomName, False));
    return ("," + values + ",").find("," + atom + ",") != std::string::npos;
}

// The screen and the windows are watched here, not the frames: the program runs
// without the counter preloaded (one test preloads a library of its own).
class FullScreenTest : public vorntest::ProgramSession {
protected:
    FullScreenTest() { countFrames_ = false; }

    bool IsFullScreenWindowOf(Window window, int width, int height) {
        const vorntest::Geometry geometry = vorntest::WindowGeometry(display_, window);
        return geometry.x == 0 && geometry.y == 0 && geometry.width == width && geometry.height == height;
    }
};

TEST_F(FullScreenTest, YesSwitchesTheScreenAndFillsItWithABorderlessDarkRedWindow) {
    StartServer(vorntest::ServerKind::XorgDummy, true);
    StartProgram();
    const Window window = OpenFullScreen();
    ASSERT_NE(window, 0u);
    const screen_reading::Screen screen = screen_reading::Read(display_);
    EXPECT_EQ(screen.crtcWidth, 1024);
    EXPECT_EQ(screen.crtcHeight, 768);
    EXPECT_TRUE(vorntest::WaitUntil([&] { return IsFullScreenWindowOf(window, 1024, 768); }, Milliseconds(5000)));
    // The window manager is asked for the state once the window is mapped, and sets it itself.
    EXPECT_TRUE(vorntest::WaitUntil([&] { return HasAtom(display_, window, "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN"); },
                                    Milliseconds(5000)));
    const std::string frame = vorntest::WindowProperty(display_, window, "_NET_FRAME_EXTENTS");
    EXPECT_TRUE(frame.empty() || frame == "0,0,0,0") << "decorated: " << frame;
    EXPECT_TRUE(vorntest::WaitUntil([&] { return AllDarkRed(window, 1024, 768); }, Milliseconds(5000)));
    vorntest::SaveScreenshot(display_, 0, vorntest::ArtifactDirectory() + "/fullscreen-1024x768.png");
    XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, 512, 384);
    XSync(display_, False);
    EXPECT_TRUE(vorntest::WaitUntil([&] { return PointerInvisible(display_); }, Milliseconds(3000)))
        << "the pointer shows over the fullscreen window";

    EXPECT_TRUE(EscapeEndsWithStatusZero(window)) << program_->Stderr();
    EXPECT_EQ(ScreenSize(), "1920x1080");
    EXPECT_FALSE(PointerInvisible(display_)) << "the pointer stays hidden after the program";
}

TEST_F(FullScreenTest, F1GoesToAWindowOnTheDesktopAndBackToASmallerFullScreen) {
    StartServer(vorntest::ServerKind::XorgDummy, true);
    StartProgram();
    const Window fullScreen = OpenFullScreen();
    ASSERT_NE(fullScreen, 0u);

    const Window windowed = Toggle(fullScreen);
    ASSERT_NE(windowed, 0u) << program_->Stderr();
    EXPECT_TRUE(ScreenBecomes("1920x1080"));
    EXPECT_TRUE(SizeBecomes(windowed, 640, 480));
    EXPECT_TRUE(vorntest::WaitUntil(
        [&] {
            const std::string frame = vorntest::WindowProperty(display_, windowed, "_NET_FRAME_EXTENTS");
            return !frame.empty() && frame != "0,0,0,0";
        },
        Milliseconds(5000)))
        << "the windowed window has no frame";
    EXPECT_FALSE(PointerInvisible(display_)) << "the pointer stays hidden in windowed mode";

    const Window small = Toggle(windowed);
    ASSERT_NE(small, 0u) << program_->Stderr();
    EXPECT_TRUE(ScreenBecomes("640x480"));
    EXPECT_TRUE(vorntest::WaitUntil([&] { return IsFullScreenWindowOf(small, 640, 480); }, Milliseconds(5000)));
    EXPECT_TRUE(vorntest::WaitUntil([&] { return AllDarkRed(small, 640, 480); }, Milliseconds(5000)));
    vorntest::SaveScreenshot(display_, 0, vorntest::ArtifactDirectory() + "/fullscreen-640x480.png");

    EXPECT_TRUE(EscapeEndsWithStatusZero(small)) << program_->Stderr();
    EXPECT_EQ(ScreenSize(), "1920x1080");
}

// F1 held three seconds in a window: the server's repeat reaches each new window,
// which toggles again, as on Wayland (tests/wayland/sway_program_test.cpp), and
// nothing more comes after the release.
TEST_F(FullScreenTest, F1HeldTogglesAgainByItsRepeatsAndStopsAtTheRelease) {
    StartServer(vorntest::ServerKind::XorgDummy, true, vorntest::KeyRepeat::On);
    StartProgram();
    const Window window = OpenWindowed();
    ASSERT_NE(window, 0u);
    Focus(window);
    std::set<Window> windows{window};
    vorntest::KeyDown(Keyboard(), "F1");
    const auto letGo = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < letGo) {
        for (const Window seen : vorntest::FindWindowsByTitle(display_, vorntest::mainTitle)) windows.insert(seen);
        std::this_thread::sleep_for(Milliseconds(20));
    }
    vorntest::KeyUp(Keyboard(), "F1");
    XSync(Keyboard(), False);
    EXPECT_GE(windows.size(), 3u) << "F1 held toggled once only: its repeats reached no new window";
    Window settled = 0;
    ASSERT_TRUE(vorntest::WaitUntil(
        [&] {
            const std::vector<Window> now = vorntest::FindWindowsByTitle(display_, vorntest::mainTitle);
            settled = now.size() == 1 && vorntest::IsWindowViewable(display_, now[0]) ? now[0] : 0;
            return settled != 0;
        },
        Milliseconds(5000)));
    EXPECT_FALSE(vorntest::WaitUntil(
        [&] { return vorntest::FindWindowsByTitle(display_, vorntest::mainTitle) != std::vector<Window>{settled}; },
        Milliseconds(1500)))
        << "a toggle after F1 was let go";
    EXPECT_TRUE(EscapeEndsWithStatusZero(settled)) << program_->Stderr();
    EXPECT_EQ(ScreenSize(), "1920x1080");
}

struct SignalCase {
    const char* name;
    int signalNumber;
};

// Printed as the signal number alone, as when the parameter was the number: ctest's test
// names carry it.
void PrintTo(const SignalCase& signalCase, std::ostream* out) { *out << signalCase.signalNumber; }

class DeathWhileFullScreenTest : public FullScreenTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(DeathWhileFullScreenTest, TheDesktopComesBackAndNoGuardianStays) {
    StartServer(vorntest::ServerKind::XorgDummy, false);
    StartProgram();
    const Window window = OpenFullScreen();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(vorntest::WaitUntil([&] { return screen_reading::GuardiansOf(server_->Name()).size() == 1; },
                                    Milliseconds(5000)))
        << "no guardian while fullscreen";
    program_->Signal(GetParam().signalNumber);
    ASSERT_TRUE(program_->WaitForExit(Milliseconds(10000)).has_value());
    EXPECT_TRUE(ScreenBecomes("1920x1080", Milliseconds(1000))) << "the desktop was not back within a second";
    EXPECT_TRUE(vorntest::WaitUntil([&] { return screen_reading::GuardiansOf(server_->Name()).empty(); },
                                    Milliseconds(3000)))
        << "a guardian is left";
}

INSTANTIATE_TEST_SUITE_P(Signals, DeathWhileFullScreenTest,
                         ::testing::Values(SignalCase{"Sigkill", SIGKILL}, SignalCase{"Sigterm", SIGTERM},
                                           SignalCase{"Sigsegv", SIGSEGV}),
                         vorntest::CaseName());

// A creation step after the switch fails (the preload refuses every GL context):
// the desktop's mode is back before the failure box appears.
TEST_F(FullScreenTest, ACreationFailureAfterTheSwitchRestoresTheModeBeforeItsBox) {
    StartServer(vorntest::ServerKind::XorgDummy, false);
    // A sanitized program would refuse a library preloaded ahead of its runtime.
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    StartProgram({"LD_PRELOAD=" NO_GL_CONTEXT_PRELOAD,
                  std::string("ASAN_OPTIONS=") + (sanitizerOptions ? sanitizerOptions : "") +
                      ":verify_asan_link_order=0"});
    screen_reading::SizeWatcher announced(display_);
    ASSERT_TRUE(Answer("Start FullScreen", "y"));
    const Window box = vorntest::WaitForWindow(display_, "Error", Milliseconds(15000));
    ASSERT_NE(box, 0u) << program_->Stderr();
    EXPECT_EQ(ScreenSize(), "1920x1080") << "the failure box came before the mode was restored";
    const std::vector<std::string> sizes = announced.Sizes();
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), "1024x768"), sizes.end()) << "the mode was never switched";
    EXPECT_FALSE(PointerInvisible(display_)) << "the pointer is still hidden";
    Focus(box);
    vorntest::PressKey(display_, "Return");
    EXPECT_EQ(program_->WaitForExit(Milliseconds(10000)), std::optional<int>(1)) << program_->Stderr();
    EXPECT_EQ(ScreenSize(), "1920x1080");
}

TEST_F(FullScreenTest, OnXvfbTheRequestIsRefusedAndNothingIsSwitched) {
    StartServer(vorntest::ServerKind::Xvfb, true);
    const screen_reading::Screen before = screen_reading::Read(display_);
    StartProgram();
    ASSERT_TRUE(Answer("Start FullScreen", "y"));
    ASSERT_TRUE(Answer("Vorn GL", "y"));  // the refusal: take windowed mode instead
    const Window window = WaitForNewWindow(0);
    ASSERT_NE(window, 0u) << program_->Stderr();
    EXPECT_TRUE(SizeBecomes(window, 1024, 768));
    const screen_reading::Screen after = screen_reading::Read(display_);
    EXPECT_EQ(after.Size(), before.Size());
    EXPECT_EQ(after.configTimestamp, before.configTimestamp);
    EXPECT_TRUE(screen_reading::GuardiansOf(server_->Name()).empty()) << "a guardian without a switch";
    EXPECT_TRUE(EscapeEndsWithStatusZero(window)) << program_->Stderr();
}

// Many toggles in a row: every one of them lands, and at the end the screen, the
// program's windows, its X resources and its open files are as they were.
TEST_F(FullScreenTest, ManyTogglesLeaveNothingBehind) {
    StartServer(vorntest::ServerKind::XorgDummy, true);
    StartProgram();
    ASSERT_TRUE(Answer("Start FullScreen", "n"));
    Window window = WaitForNewWindow(0);
    ASSERT_NE(window, 0u) << program_->Stderr();

    // One toggle each way first: what the layer makes once and keeps (the blank
    // pointer, the guardian's socket) is in the counts from then on.
    auto toggle = [&](const std::string& screenAfter) {
        const Window next = Toggle(window);
        if (next == 0 || !ScreenBecomes(screenAfter)) return false;
        window = next;
        return true;
    };
    ASSERT_TRUE(toggle("640x480"));
    ASSERT_TRUE(toggle("1920x1080"));
    // Mesa attaches a window's shared-memory segment with its first frame: counted
    // before that, the window would seem to leave one behind.
    ASSERT_TRUE(vorntest::WaitUntil([&] { return AllDarkRed(window, 640, 480); }, vorntest::Milliseconds(5000)));
    const std::map<std::string, int> resourcesBefore = ResourcesOfClient(display_, program_->Pid());
    const int filesBefore = OpenFileDescriptors(program_->Pid());
    ASSERT_FALSE(resourcesBefore.empty()) << "XRes does not know the program";

    const int presses = 200;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    for (int press = 0; press < presses; ++press) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "only " << press << " toggles in five minutes";
        ASSERT_TRUE(toggle(press % 2 == 0 ? "640x480" : "1920x1080"))
            << "toggle " << press << " did not land; screen " << ScreenSize() << "; " << program_->Stderr();
    }
    EXPECT_EQ(ScreenSize(), "1920x1080");
    ExpectResourcesBackTo(resourcesBefore);
    EXPECT_EQ(OpenFileDescriptors(program_->Pid()), filesBefore);

    EXPECT_TRUE(EscapeEndsWithStatusZero(window)) << program_->Stderr();
    EXPECT_EQ(ScreenSize(), "1920x1080");
    EXPECT_EQ(vorntest::FindWindowByTitle(display_, mainTitle), 0u) << "a window of the program is left";
}

}  // namespace
