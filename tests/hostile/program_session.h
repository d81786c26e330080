// The program on a private X server, driven and watched from outside for the
// tests that treat it roughly: its windows as any client sees them, the screen's
// mode, its frames (through the preloaded GL counter) and how it ends.
#pragma once

// GoogleTest comes before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/process_watch.h"
#include "tests/support/x_session.h"

namespace hostile {

using vorntest::Milliseconds;
using Clock = std::chrono::steady_clock;

extern const std::string mainTitle;

// Every window the program's X client creates on the root window, in order, and
// which of them are destroyed, seen on a connection of its own (so that nothing
// else reading the test's connection takes its events).
class CreationWatch {
public:
    explicit CreationWatch(const std::string& displayName);
    ~CreationWatch();
    // Reads what the server has said so far.
    void Update();
    // The windows made by the client that owns `window` (found with XRes), oldest first.
    std::vector<Window> MadeBySameClient(Window window);
    bool Destroyed(Window window);

private:
    Display* display_;
    std::vector<Window> created_;
    std::vector<Window> destroyed_;
};

class ProgramSession : public ::testing::Test {
protected:
    // Skips the test when the server cannot run here (Xorg's dummy needs root).
    void StartServer(vorntest::ServerKind kind, bool windowManager);
    void StartProgram(const std::vector<std::string>& environment = {});

    void Focus(Window window);
    // Waits for a box with this caption; 0 (and a failure) when none comes.
    Window WaitForBox(const std::string& caption);
    bool Answer(const std::string& caption, const std::string& key);
    std::string ScreenSize();
    bool ScreenBecomes(const std::string& size, Milliseconds timeout = Milliseconds(10000));
    // The program's viewable main window other than `previous`.
    Window WaitForNewWindow(Window previous, Milliseconds timeout = Milliseconds(10000));
    Window OpenWindowed();
    Window OpenFullScreen();
    // Holds the key down until `done` holds: a press and release taken between two
    // frames leaves no trace in the key table, by design.
    bool HoldUntil(Window window, const std::string& key, const std::function<bool()>& done,
                   Milliseconds timeout = Milliseconds(10000));
    // F1 held over `window` until it goes; the program's next window.
    Window Toggle(Window window);
    // Frames are drawn: the counter moves on by `frames` within the time.
    bool Draws(int frames = 10, Milliseconds timeout = Milliseconds(5000));
    // Escape held over `window` until the program has gone; its exit status.
    std::optional<int> EndWithEscape(Window window, bool focusFirst = true, double* seconds = nullptr);
    // What must never show on standard error: an X error Xlib reports, a sanitizer's
    // report, a crash.
    void ExpectNoErrorReport();

    std::unique_ptr<vorntest::XServer> server_;
    Display* display_ = nullptr;
    vorntest::GlCallCounts counts_;
    std::unique_ptr<vorntest::ChildProcess> program_;
};

double SecondsSince(Clock::time_point start);

}  // namespace hostile
