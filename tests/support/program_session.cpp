/*
 * Each test step here acts on the program from outside and then polls, up to a timeout, for the
 * effect to show. A test starts a server or weston first, which sets display_, then the program,
 * then answers its start-up box to get a window; the later steps use display_ and program_ without
 * checking them. Windows and pixels are read through display_, while keys go through Keyboard().
 * Most waits report by a bool or a zero window, so the test itself has to check the result.
 */
#include "tests/support/program_session.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "harness/client_resources.h"
#include "harness/screen_reading.h"
#include "tests/support/scene_colour.h"

namespace vorntest {

// The two overloads call each other: true goes to the other one with Openbox, which comes back
// here with false, and only that pass starts a server.
void ProgramSession::StartServer(ServerKind kind, bool windowManager, KeyRepeat repeat) {
    if (windowManager) {
        StartServer(kind, WindowManagerKind::Openbox, repeat);
        return;
    }
    std::string why;
    server_ = XServer::Start(kind, &why);
    if (!server_) {
        GTEST_SKIP() << "cannot start " << (kind == ServerKind::Xvfb ? "Xvfb" : "the X server") << " here: " << why;
    }
    display_ = server_->Connection();
    if (repeat == KeyRepeat::Off) server_->Run("xset r off");
}

void ProgramSession::StartServer(ServerKind kind, WindowManagerKind windowManager, KeyRepeat repeat) {
    StartServer(kind, false, repeat);
    // GTEST_SKIP returns from the inner overload only, so a null server_ is how the skip is
    // noticed here.
    if (server_ == nullptr) return;  // skipped
    ASSERT_TRUE(server_->StartWindowManager(windowManager))
        << NameOf(windowManager) << " did not come up: " << server_->WindowManagerLog();
}

void ProgramSession::StartWeston() {
    std::string why;
    weston_ = WestonSession::Start(&why);
    ASSERT_TRUE(weston_) << "weston with XWayland did not come up: " << why;
    display_ = weston_->Connection();
}

std::string ProgramSession::DisplayEnv() const { return weston_ ? weston_->DisplayEnv() : server_->DisplayEnv(); }

int ProgramSession::RunOnDisplay(const std::string& command) const {
    return weston_ ? weston_->Run(command) : server_->Run(command);
}

// Under weston this is not display_. Requests on two connections have no order between them, so a
// key's effect has to be waited for.
Display* ProgramSession::Keyboard() const { return weston_ ? weston_->OutputConnection() : display_; }

void ProgramSession::StartProgram(const std::vector<std::string>& environment,
                                  const std::vector<std::string>& launcher) {
    // A launcher of {"valgrind", "-q"} gives valgrind, -q, then the program's command; an empty
    // one leaves the program first.
    std::vector<std::string> argv = launcher;
    argv.insert(argv.end(), programCommand_.begin(), programCommand_.end());
    std::vector<std::string> all;
    // This assignment replaces the whole list, so it has to come before the entries added below.
    if (countFrames_) all = counts_.Environment(VORNTEST_GL_COUNTER);
    all.push_back(DisplayEnv());
    // The program's session is the test's X server, not a Wayland desktop the tests
    // are run from (the program would choose that one).
    all.insert(all.end(), {"WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "VORNGL_PLATFORM"});
    all.insert(all.end(), environment.begin(), environment.end());
    program_ = ChildProcess::Start(argv, all, true);
    ASSERT_TRUE(program_);
}

void ProgramSession::Focus(Window window) {
    // Not waited for where the window manager may be killed: with its properties
    // left on the root, nobody would ever answer.
    const std::string activate = focusWaitsForActivation_ ? "xdotool windowactivate --sync " : "xdotool windowactivate ";
    // Both exit statuses are dropped: a focus that fails shows only later, as a key without
    // effect.
    RunOnDisplay(activate + std::to_string(window) + " >/dev/null 2>&1");
    RunOnDisplay("xdotool windowfocus --sync " + std::to_string(window) + " >/dev/null 2>&1");
}

Window ProgramSession::WaitForBox(const std::string& caption, Milliseconds timeout) {
    const Window box = WaitForWindow(display_, caption, timeout);
    if (box == 0) ADD_FAILURE() << "no box titled \"" << caption << "\"; stderr: " << program_->Stderr();
    return box;
}

bool ProgramSession::Answer(const std::string& caption, const std::string& key, Milliseconds timeout,
                            const std::string& screenshot) {
    const Window box = WaitForBox(caption, timeout);
    if (box == 0) return false;
    // Taken before the key goes out, as the answer may close the box.
    if (!screenshot.empty()) SaveScreenshot(display_, box, ArtifactDirectory() + "/" + screenshot);
    Focus(box);
    PressKey(Keyboard(), key);
    return true;
}

Window ProgramSession::OpenWindowed(Milliseconds boxTimeout, Milliseconds windowTimeout) {
    if (!Answer("Start FullScreen", "n", boxTimeout)) return 0;
    // Zero excludes no window, so the first viewable one with the main title will do.
    const Window window = WaitForNewWindow(0, windowTimeout);
    EXPECT_NE(window, 0u) << program_->Stderr();
    return window;
}

Window ProgramSession::OpenFullScreen() {
    if (!Answer("Start FullScreen", "y")) return 0;
    EXPECT_TRUE(ScreenBecomes("1024x768")) << "screen is " << ScreenSize() << "; " << program_->Stderr();
    const Window window = WaitForNewWindow(0);
    EXPECT_NE(window, 0u) << program_->Stderr();
    return window;
}

Window ProgramSession::WaitForNewWindow(Window previous, Milliseconds timeout) {
    Window found = 0;
    const bool came = WaitUntil(
        [&] {
            // Looked up afresh on each poll, because the old and new windows share a title: while
            // the lookup still gives `previous`, the wait goes on.
            found = FindWindowByTitle(display_, mainTitle);
            return found != 0 && found != previous && IsWindowViewable(display_, found);
        },
        timeout);
    return came ? found : 0;
}

bool ProgramSession::HoldUntil(Window window, const std::string& key, const std::function<bool()>& done,
                               Milliseconds timeout) {
    Focus(window);
    KeyDown(Keyboard(), key);
    const bool happened = WaitUntil(done, timeout, Milliseconds(2));
    // Released after a timeout too, so that no key stays down into the next step; the XSync
    // returns once the server has handled the release.
    KeyUp(Keyboard(), key);
    XSync(Keyboard(), False);
    return happened;
}

Window ProgramSession::Toggle(Window window) {
    // The result is not needed: if the window stays, the next wait excludes it and gives 0, after
    // up to about 20 seconds in all.
    HoldUntil(window, "F1", [&] { return !IsWindowViewable(display_, window); });
    return WaitForNewWindow(window);
}

bool ProgramSession::EscapeEndsWithStatusZero(Window window, Milliseconds timeout) {
    return HoldUntil(window, "Escape", [&] { return !program_->Running(); }, timeout) &&
           program_->WaitForExit(Milliseconds(10000)) == std::optional<int>(0);
}

bool ProgramSession::FramesAdvance(std::uint64_t count, Milliseconds timeout) {
    // With 40 clears so far and a count of 5, the wait ends at 45 or more, since a poll can miss
    // the exact number. It needs countFrames_ on when the program starts.
    const std::uint64_t target = counts_.Clears() + count;
    return WaitUntil([&] { return counts_.Clears() >= target; }, timeout);
}

std::string ProgramSession::ScreenSize() { return screen_reading::Read(display_).Size(); }

bool ProgramSession::ScreenBecomes(const std::string& size, Milliseconds timeout) {
    return WaitUntil([&] { return ScreenSize() == size; }, timeout);
}

bool ProgramSession::HasSize(Window window, int width, int height) {
    const Geometry geometry = WindowGeometry(display_, window);
    return geometry.width == width && geometry.height == height;
}

bool ProgramSession::SizeBecomes(Window window, int width, int height, Milliseconds timeout) {
    return WaitUntil([&] { return HasSize(window, width, height); }, timeout);
}

bool ProgramSession::AllDarkRed(Window window, int width, int height) {
    const std::vector<Pixel> pixels = ReadPixels(
        display_, window, {{0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}, {width / 2, height / 2}});
    // all_of is true for an empty range, so a read that gave no pixels would otherwise pass.
    if (pixels.size() != 5) return false;
    return std::all_of(pixels.begin(), pixels.end(), [](const Pixel& p) { return IsSceneColour(p); });
}

std::map<std::string, int> ProgramSession::ExpectResourcesBackTo(const std::map<std::string, int>& before) {
    EXPECT_TRUE(WaitUntil([&] { return ResourcesOfClient(display_, program_->Pid()) == before; }, Milliseconds(3000)));
    const std::map<std::string, int> after = ResourcesOfClient(display_, program_->Pid());
    for (const auto& [type, count] : after) {
        // A kind missing from `before` is expected at 0, so a leftover new kind is named. A kind
        // that has vanished is caught only by the comparison of whole maps above.
        EXPECT_EQ(count, before.count(type) ? before.at(type) : 0) << type;
    }
    return after;
}

}  // namespace vorntest
