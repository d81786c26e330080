// The program session for the tests that treat the program roughly: what it adds
// to vorntest::ProgramSession is a focus that does not count on the window manager
// (which a test may kill), the windows the program creates, its frames drawn, how
// it ends, and what must never show on its standard error.
#pragma once

// GoogleTest comes before Xlib, whose macros (None, Bool) would break it.
#include "tests/support/program_session.h"

#include "tests/support/case_name.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hostile {

using vorntest::CaseName;
using vorntest::mainTitle;
using vorntest::Milliseconds;
using Clock = std::chrono::steady_clock;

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
    // The same, for the client that owned `window` when it was first asked about: the
    // client may have gone since.
    std::vector<Window> MadeByClientOf(Window window);
    bool Destroyed(Window window);

private:
    struct ClientIds {
        XID base;
        XID mask;
    };
    std::vector<Window> MadeBy(const ClientIds& client);

    Display* display_;
    std::vector<std::pair<Window, ClientIds>> clientsKnown_;
    std::vector<Window> created_;
    std::vector<Window> destroyed_;
};

// The window manager may be killed here: Focus does not wait for it to answer.
class RoughSession : public vorntest::ProgramSession {
protected:
    RoughSession() { focusWaitsForActivation_ = false; }

    // Starts the program and answers its question; its main window.
    Window StartAndOpen(bool fullScreen);
    // Frames are drawn: the counter moves on by `frames` within the time.
    bool Draws(int frames = 10, Milliseconds timeout = Milliseconds(5000));
    // Escape held over `window` until the program has gone; its exit status.
    std::optional<int> EndWithEscape(Window window, bool focusFirst = true, double* seconds = nullptr);
    // What must never show on standard error: an X error Xlib reports, a sanitizer's
    // report, a crash.
    void ExpectNoErrorReport();
};

double SecondsSince(Clock::time_point start);

}  // namespace hostile
