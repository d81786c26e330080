/*
 * Drives one run of the program on a private X server from outside: it sends keys, then judges the
 * outcome by window titles, screen mode, a frame counter, standard error and exit status.
 * StartServer comes first, since it sets server_ and display_; StartProgram then sets program_.
 * The Open functions start the program, answer its question and hand back the main window, which
 * Toggle exchanges for the next and EndWithEscape finishes. CreationWatch stands apart and
 * collects window creations from the moment it is built.
 */
#include "tests/hostile/program_session.h"

#include <X11/extensions/XRes.h>

#include <algorithm>

#include "tests/display_mode/screen_reading.h"

namespace hostile {

// Both the windowed and the fullscreen window are found by this title, so a search by it cannot
// tell an old window from its successor.
const std::string mainTitle = "Vorn's OpenGL Framework";

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

CreationWatch::CreationWatch(const std::string& displayName) : display_(XOpenDisplay(displayName.c_str())) {
    if (display_ == nullptr) return;
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    // The round trip puts the event selection in force before the constructor returns, so a
    // program started afterwards cannot create a window unseen.
    XSync(display_, False);
}

CreationWatch::~CreationWatch() {
    if (display_ != nullptr) XCloseDisplay(display_);
}

void CreationWatch::Update() {
    if (display_ == nullptr) return;
    // Brings in the events the server has already sent; the loop below then stops at an empty
    // queue instead of blocking in XNextEvent.
    XSync(display_, False);
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == CreateNotify && event.xcreatewindow.parent == DefaultRootWindow(display_)) {
            created_.push_back(event.xcreatewindow.window);
        }
    }
}

// X gives each client a range of ids: a fixed base, with the bits under the mask free for its own
// use. With base 0x400000 and mask 0x1fffff, window 0x400003 masks to 0x400000 and matches, while
// 0x600001 does not. The server lists connected clients only, so the result is empty once the
// owner has gone.
std::vector<Window> CreationWatch::MadeBySameClient(Window window) {
    Update();
    std::vector<Window> made;
    int count = 0;
    XResClient* clients = nullptr;
    if (display_ == nullptr || !XResQueryClients(display_, &count, &clients)) return made;
    for (int i = 0; i < count; ++i) {
        const XID mask = clients[i].resource_mask;
        if ((window & ~mask) != clients[i].resource_base) continue;
        std::copy_if(created_.begin(), created_.end(), std::back_inserter(made),
                     [&](Window w) { return (w & ~mask) == clients[i].resource_base; });
    }
    XFree(clients);
    return made;
}

bool CreationWatch::Destroyed(Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window, &attributes) == 0;  // BadWindow, ignored by the support's handler
}

// A skip or a failed assertion returns from this function only; the test body goes on unless it
// checks IsSkipped() or HasFatalFailure().
void ProgramSession::StartServer(vorntest::ServerKind kind, bool windowManager) {
    std::string why;
    server_ = vorntest::XServer::Start(kind, &why);
    if (!server_) {
        GTEST_SKIP() << "cannot start the X server here: " << why;
    }
    display_ = server_->Connection();
    server_->Run("xset r off");  // a key held down is one press, however long
    if (windowManager) {
        ASSERT_TRUE(server_->StartWindowManager()) << "openbox did not come up";
    }
}

void ProgramSession::StartProgram(const std::vector<std::string>& environment) {
    std::vector<std::string> all = counts_.Environment(VORNTEST_GL_COUNTER);
    all.push_back(server_->DisplayEnv());
    all.insert(all.end(), environment.begin(), environment.end());
    program_ = vorntest::ChildProcess::Start({vorntest::ProgramPath()}, all, true);
    ASSERT_TRUE(program_);
}

// The first request goes through the window manager; the second sets the input focus directly and
// so works without one.
void ProgramSession::Focus(Window window) {
    // Not waited for: with the window manager gone (killed, its properties left on
    // the root) nobody would ever answer.
    server_->Run("xdotool windowactivate " + std::to_string(window) + " >/dev/null 2>&1");
    server_->Run("xdotool windowfocus --sync " + std::to_string(window) + " >/dev/null 2>&1");
}

Window ProgramSession::WaitForBox(const std::string& caption) {
    const Window box = vorntest::WaitForWindow(display_, caption, Milliseconds(15000));
    if (box == 0) ADD_FAILURE() << "no box titled \"" << caption << "\"; stderr: " << program_->Stderr();
    return box;
}

bool ProgramSession::Answer(const std::string& caption, const std::string& key) {
    const Window box = WaitForBox(caption);
    if (box == 0) return false;
    // PressKey is given no window, so the box must hold the focus before the key is sent.
    Focus(box);
    vorntest::PressKey(display_, key);
    return true;
}

std::string ProgramSession::ScreenSize() { return screen_reading::Read(display_).Size(); }

bool ProgramSession::ScreenBecomes(const std::string& size, Milliseconds timeout) {
    return vorntest::WaitUntil([&] { return ScreenSize() == size; }, timeout);
}

// A previous of 0 accepts the first main window to show.
Window ProgramSession::WaitForNewWindow(Window previous, Milliseconds timeout) {
    Window found = 0;
    vorntest::WaitUntil(
        [&] {
            found = vorntest::FindWindowByTitle(display_, mainTitle);
            return found != 0 && found != previous && vorntest::IsWindowViewable(display_, found);
        },
        timeout);
    // If the old window is still the one found when the time runs out, the answer is 0.
    return found != previous ? found : 0;
}

Window ProgramSession::OpenWindowed() {
    StartProgram();
    if (!Answer("Start FullScreen", "n")) return 0;
    const Window window = WaitForNewWindow(0);
    EXPECT_NE(window, 0u) << program_->Stderr();
    return window;
}

Window ProgramSession::OpenFullScreen() {
    StartProgram();
    if (!Answer("Start FullScreen", "y")) return 0;
    // The mode is waited for before the window; a wrong mode is recorded as a failure, but the
    // window is still looked for.
    EXPECT_TRUE(ScreenBecomes("1024x768")) << "screen is " << ScreenSize() << "; " << program_->Stderr();
    const Window window = WaitForNewWindow(0);
    EXPECT_NE(window, 0u) << program_->Stderr();
    return window;
}

bool ProgramSession::HoldUntil(Window window, const std::string& key, const std::function<bool()>& done,
                               Milliseconds timeout) {
    Focus(window);
    vorntest::KeyDown(display_, key);
    const bool happened = vorntest::WaitUntil(done, timeout, Milliseconds(2));
    // Released after a timeout too, or the key would stay down on the server for whatever runs
    // next.
    vorntest::KeyUp(display_, key);
    XSync(display_, False);
    return happened;
}

// The result of the hold is not needed: if F1 did nothing, the search finds the same window again
// and gives 0 after its own timeout.
Window ProgramSession::Toggle(Window window) {
    HoldUntil(window, "F1", [&] { return !vorntest::IsWindowViewable(display_, window); });
    return WaitForNewWindow(window);
}

// Counts from the present value, so earlier frames do not help: with 250 clears so far and 10
// frames asked, it waits for 260.
bool ProgramSession::Draws(int frames, Milliseconds timeout) {
    const std::uint64_t before = counts_.Clears();
    return vorntest::WaitUntil([&] { return counts_.Clears() >= before + static_cast<std::uint64_t>(frames); },
                               timeout);
}

std::optional<int> ProgramSession::EndWithEscape(Window window, bool focusFirst, double* seconds) {
    if (focusFirst) Focus(window);
    const Clock::time_point start = Clock::now();
    vorntest::KeyDown(display_, "Escape");
    vorntest::WaitUntil([&] { return !program_->Running(); }, Milliseconds(10000), Milliseconds(2));
    // Taken before the key is released and the exit status collected, so that neither adds to the
    // time.
    if (seconds != nullptr) *seconds = SecondsSince(start);
    vorntest::KeyUp(display_, "Escape");
    XSync(display_, False);
    return program_->WaitForExit(Milliseconds(5000));
}

// Needs program_ still set, so call it before a test resets it. Each sign is checked even after
// one is found.
void ProgramSession::ExpectNoErrorReport() {
    const std::string text = program_->Stderr();
    for (const char* sign : {"X Error", "X IO error", "AddressSanitizer", "runtime error", "LeakSanitizer",
                             "Segmentation", "terminate called"}) {
        EXPECT_EQ(text.find(sign), std::string::npos) << "\"" << sign << "\" in standard error:\n" << text;
    }
}

}  // namespace hostile
