// The real program on a private Xvfb, watched from outside: started with the frame
// counter preloaded, its start-up question answered, keys held over its window.
#pragma once

// GoogleTest comes before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/process_watch.h"
#include "tests/support/x_session.h"

namespace reliability {

using vorntest::Milliseconds;

const std::string mainTitle = "Vorn's OpenGL Framework";

// What the program holds at one moment.
struct Holdings {
    long residentKilobytes = 0;
    int openFiles = 0;
    std::map<std::string, int> xResources;
    std::uint64_t frames = 0;
    int XResourceTotal() const;
};

class ProgramSession : public ::testing::Test {
protected:
    // Skips the test when no Xvfb can be started here.
    void StartServer(bool windowManager);
    // The program, or `launcher` followed by the program (valgrind, say).
    void StartProgram(const std::vector<std::string>& launcher = {},
                      const std::vector<std::string>& environment = {});
    // Answers the start-up question with "n" and waits for the program's window.
    Window OpenWindowed(Milliseconds timeout = Milliseconds(15000));
    bool Answer(const std::string& caption, const std::string& key, Milliseconds timeout = Milliseconds(15000));
    void Focus(Window window);
    // Holds the key over the window until `done`: the program looks at its key table
    // between frames, so a press and release in one go may leave no trace.
    bool HoldUntil(Window window, const std::string& key, const std::function<bool()>& done,
                   Milliseconds timeout = Milliseconds(10000));
    // The program's viewable window other than `previous` (a toggle makes a new one).
    Window WaitForNewWindow(Window previous, Milliseconds timeout = Milliseconds(10000));
    bool EscapeEndsWithStatusZero(Window window, Milliseconds timeout = Milliseconds(10000));
    // True once `count` more frames than now have been drawn.
    bool FramesAdvance(std::uint64_t count, Milliseconds timeout = Milliseconds(10000));
    Holdings Sample();

    std::unique_ptr<vorntest::XServer> server_;
    Display* display_ = nullptr;
    vorntest::GlCallCounts counts_;
    std::unique_ptr<vorntest::ChildProcess> program_;
};

}  // namespace reliability
