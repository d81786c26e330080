// The real program on a private X server, driven and watched from outside: started
// (with the frame counter preloaded), its start-up question answered, keys held
// over its windows, the screen's size and its windows' pixels read as any client
// reads them.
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

#include "harness/process_watch.h"
#include "harness/weston_session.h"
#include "harness/x_session.h"

namespace vorntest {

inline const std::string mainTitle = "Vorn's OpenGL Framework";

enum class KeyRepeat { Off, On };

class ProgramSession : public ::testing::Test {
protected:
    // Skips the test when the server cannot run here (Xorg's dummy needs root).
    // Key repeat is off unless asked for: a key held until the program has seen it
    // is then one press, however long.
    void StartServer(ServerKind kind, bool windowManager, KeyRepeat repeat = KeyRepeat::Off);
    void StartServer(ServerKind kind, WindowManagerKind windowManager, KeyRepeat repeat = KeyRepeat::Off);
    // weston with XWayland in place of a server of our own: the program runs on its
    // XWayland and keys reach it through weston's seat. Fails when weston cannot run.
    void StartWeston();
    // The program, or `launcher` followed by the program (valgrind, say), with the
    // frame counter preloaded unless countFrames_ is off.
    void StartProgram(const std::vector<std::string>& environment = {}, const std::vector<std::string>& launcher = {});

    void Focus(Window window);
    // Waits for a box with this caption; 0 (and a failure) when none comes.
    Window WaitForBox(const std::string& caption, Milliseconds timeout = Milliseconds(15000));
    // Answers the box with this caption with a key, after saving a screenshot of it
    // under this name in the artefacts folder when one is given.
    bool Answer(const std::string& caption, const std::string& key, Milliseconds timeout = Milliseconds(15000),
                const std::string& screenshot = "");
    // "n" to the start-up question of the program started; its window once viewable.
    Window OpenWindowed(Milliseconds boxTimeout = Milliseconds(15000), Milliseconds windowTimeout = Milliseconds(10000));
    // "y" to the start-up question on the dummy Xorg: the screen switched to 1024x768,
    // and the program's window.
    Window OpenFullScreen();
    // The program's viewable main window other than `previous` (a toggle makes a new
    // one); 0 when none comes within the time.
    Window WaitForNewWindow(Window previous, Milliseconds timeout = Milliseconds(10000));
    // Holds the key down over the window until `done` holds: the program looks at its
    // key table between frames, so a press and release in one go may leave no trace.
    bool HoldUntil(Window window, const std::string& key, const std::function<bool()>& done,
                   Milliseconds timeout = Milliseconds(10000));
    // F1 held over `window` until it goes; the program's next window.
    Window Toggle(Window window);
    bool EscapeEndsWithStatusZero(Window window, Milliseconds timeout = Milliseconds(10000));
    // True once `count` more frames than now have been drawn.
    bool FramesAdvance(std::uint64_t count, Milliseconds timeout = Milliseconds(10000));

    std::string ScreenSize();
    bool ScreenBecomes(const std::string& size, Milliseconds timeout = Milliseconds(10000));
    bool HasSize(Window window, int width, int height);
    bool SizeBecomes(Window window, int width, int height, Milliseconds timeout = Milliseconds(5000));
    // The corners and the middle of the window are the program's dark red.
    bool AllDarkRed(Window window, int width, int height);
    // The program's X resources (XRes) come back to `before`, kind by kind, within a
    // few seconds; what they are then.
    std::map<std::string, int> ExpectResourcesBackTo(const std::map<std::string, int>& before);

    std::string DisplayEnv() const;  // the DISPLAY the program gets
    int RunOnDisplay(const std::string& command) const;
    // Where XTest key presses go to reach the program's focused window.
    Display* Keyboard() const;

    // The command that starts the program: the Linux build unless a test runs another
    // (wine64 and vorngl.exe).
    std::vector<std::string> programCommand_ = {ProgramPath()};
    // Whether Focus waits until the window manager has made the window active.
    bool focusWaitsForActivation_ = true;
    bool countFrames_ = true;
    std::unique_ptr<XServer> server_;
    std::unique_ptr<WestonSession> weston_;  // instead of server_
    Display* display_ = nullptr;
    GlCallCounts counts_;
    std::unique_ptr<ChildProcess> program_;
};

}  // namespace vorntest
