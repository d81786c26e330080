/*
 * Runs the program under test as a child process on an Xvfb display and drives it through its
 * windows by key presses. StartServer comes first, because it sets the server_ and display_ that
 * later steps use; StartProgram then sets program_, and OpenWindowed answers the first box. The
 * child starts with the environment of counts_, so drawing is observed by watching that count
 * rise.
 */
#include "tests/reliability/program_session.h"

#include <numeric>

#include "tests/support/client_resources.h"

namespace reliability {

int Holdings::XResourceTotal() const {
    return std::accumulate(xResources.begin(), xResources.end(), 0,
                           [](int sum, const auto& entry) { return sum + entry.second; });
}

void ProgramSession::StartServer(bool windowManager) {
    std::string why;
    server_ = vorntest::XServer::Start(vorntest::ServerKind::Xvfb, &why);
    if (!server_) {
        GTEST_SKIP() << "cannot start Xvfb here: " << why;
    }
    display_ = server_->Connection();
    if (windowManager) {
        ASSERT_TRUE(server_->StartWindowManager()) << "openbox did not come up";
    }
}

void ProgramSession::StartProgram(const std::vector<std::string>& launcher,
                                  const std::vector<std::string>& environment) {
    // The launcher's words go before the program's path, so a tool such as valgrind gets the
    // program as its argument; an empty launcher runs it directly.
    std::vector<std::string> argv = launcher;
    argv.push_back(vorntest::ProgramPath());
    std::vector<std::string> all = counts_.Environment(VORNTEST_GL_COUNTER);
    all.push_back(server_->DisplayEnv());
    all.insert(all.end(), environment.begin(), environment.end());
    program_ = vorntest::ChildProcess::Start(argv, all, true);
    ASSERT_TRUE(program_);
}

// True means the key was pressed, not that the box has closed.
bool ProgramSession::Answer(const std::string& caption, const std::string& key, Milliseconds timeout) {
    const Window box = vorntest::WaitForWindow(display_, caption, timeout);
    if (box == 0) {
        ADD_FAILURE() << "no box titled \"" << caption << "\"; stderr: " << program_->Stderr();
        return false;
    }
    Focus(box);
    vorntest::PressKey(display_, key);
    return true;
}

// The timeout applies to each of the two waits, so 180 s can become 360 s in all.
Window ProgramSession::OpenWindowed(Milliseconds timeout) {
    if (!Answer("Start FullScreen", "n", timeout)) return 0;
    const Window window = vorntest::WaitForWindow(display_, mainTitle, timeout);
    EXPECT_NE(window, 0u) << program_->Stderr();
    return window;
}

// Activation needs a window manager's help, while windowfocus sets the input focus directly and so
// also serves servers without one.
void ProgramSession::Focus(Window window) {
    server_->Run("xdotool windowactivate --sync " + std::to_string(window) + " >/dev/null 2>&1");
    server_->Run("xdotool windowfocus --sync " + std::to_string(window) + " >/dev/null 2>&1");
}

bool ProgramSession::HoldUntil(Window window, const std::string& key, const std::function<bool()>& done,
                               Milliseconds timeout) {
    Focus(window);
    vorntest::KeyDown(display_, key);
    const bool happened = vorntest::WaitUntil(done, timeout, Milliseconds(2));
    // Released on a timeout too, so a failed wait leaves no key down for later steps.
    vorntest::KeyUp(display_, key);
    XSync(display_, False);
    return happened;
}

Window ProgramSession::WaitForNewWindow(Window previous, Milliseconds timeout) {
    Window found = 0;
    vorntest::WaitUntil(
        [&] {
            // Old and new windows share a title, so only the id tells them apart.
            found = vorntest::FindWindowByTitle(display_, mainTitle);
            return found != 0 && found != previous && vorntest::IsWindowViewable(display_, found);
        },
        timeout);
    return found;
}

bool ProgramSession::EscapeEndsWithStatusZero(Window window, Milliseconds timeout) {
    // The exit status is asked for only once the program has stopped running.
    return HoldUntil(window, "Escape", [&] { return !program_->Running(); }, timeout) &&
           program_->WaitForExit(Milliseconds(10000)) == std::optional<int>(0);
}

bool ProgramSession::FramesAdvance(std::uint64_t count, Milliseconds timeout) {
    // Relative to the count now: at 500 clears, a count of 20 waits for 520.
    const std::uint64_t target = counts_.Clears() + count;
    return vorntest::WaitUntil([&] { return counts_.Clears() >= target; }, timeout);
}

Holdings ProgramSession::Sample() {
    Holdings now;
    now.residentKilobytes = vorntest::ResidentKilobytes(program_->Pid());
    now.openFiles = vorntest::OpenFileDescriptors(program_->Pid());
    now.xResources = vorntest::ResourcesOfClient(display_, program_->Pid());
    now.frames = counts_.Clears();
    return now;
}

}  // namespace reliability
