// End-to-end test support: private X servers, the program as a child process, and
// the look of its windows from outside, the way a user or a window manager sees it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Xlib's own names, declared as Xlib does, so that a test can use this header
// without Xlib's macros (None, Bool, Status...) colliding with GoogleTest's.
typedef struct _XDisplay Display;
typedef unsigned long XID;
typedef XID Window;

namespace vorntest {

using Milliseconds = std::chrono::milliseconds;

// A child process (killed with SIGKILL when the owner goes and reaped).
class ChildProcess {
public:
    // Starts argv[0] (a path, or a name looked up in PATH) with the given extra
    // environment ("NAME=value"). Its output goes to logPath when one is given.
    static std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& argv,
                                               const std::vector<std::string>& environment = {},
                                               bool captureStderr = false, const std::string& logPath = "");
    ~ChildProcess();
    int Pid() const { return pid_; }
    bool Running();
    // The exit status (0-255), or 128 + signal; nullopt when still running after timeout.
    std::optional<int> WaitForExit(Milliseconds timeout);
    void Signal(int signalNumber);
    // What the child wrote to standard error so far (when captured).
    std::string Stderr();

private:
    int pid_ = -1;
    int stderrPipe_ = -1;
    std::string stderrText_;
    std::optional<int> status_;
};

enum class ServerKind {
    Xvfb,        // one fixed mode: every display-mode change is refused
    XorgDummy,   // Xorg with the dummy driver, modes 1920x1080, 1024x768, 640x480 (root only)
};

// The window managers tests run under: Debian's packages, each started with what it
// needs to run alone on a private server (i3 with a config of its own, no bar).
enum class WindowManagerKind { Openbox, Xfwm4, I3, Metacity, Mutter };
const char* NameOf(WindowManagerKind kind);

// A private X server on a free display number, stopped (by pid) on destruction.
class XServer {
public:
    // Null (with a reason in *why) when the server cannot be started here.
    static std::unique_ptr<XServer> Start(ServerKind kind, std::string* why = nullptr);
    ~XServer();
    const std::string& Name() const { return name_; }  // ":N"
    std::string DisplayEnv() const { return "DISPLAY=" + name_; }
    Display* Connection() const { return display_; }  // the test's own connection
    // Starts the window manager (openbox unless told) on this server and waits until
    // it manages windows. Its settings and caches go to a private folder.
    bool StartWindowManager(WindowManagerKind kind = WindowManagerKind::Openbox);
    // What the window manager wrote to standard output and error so far.
    std::string WindowManagerLog() const;
    // Ends the window manager with this signal (SIGTERM by default; SIGKILL leaves its
    // frames for the server to undo) and waits until it has gone.
    void StopWindowManager(int signalNumber = 15);
    // Kills the server process at once (SIGKILL), as a crash would: every client,
    // this object's own connection among them, loses the display. The connection
    // is not used again.
    void Kill();
    bool Killed() const { return killed_; }
    // Runs a shell command with DISPLAY set to this server; returns its exit status.
    int Run(const std::string& command) const;
    // The same, returning what it printed on standard output.
    std::string Output(const std::string& command) const;

private:
    std::string name_;
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ChildProcess> windowManager_;
    std::unique_ptr<ChildProcess> windowManagerBus_;  // the session bus of a manager that needs one
    std::string windowManagerLog_;
    Display* display_ = nullptr;
    std::string scratchDir_;
    bool killed_ = false;
};

// Polls until the predicate holds or the time is up.
bool WaitUntil(const std::function<bool()>& predicate, Milliseconds timeout, Milliseconds step = Milliseconds(20));

// Looks for a top-level client window (the window manager's frames looked through)
// with this _NET_WM_NAME or WM_NAME; 0 when there is none.
Window FindWindowByTitle(Display* display, const std::string& title);
// Every such window, topmost first.
std::vector<Window> FindWindowsByTitle(Display* display, const std::string& title);
Window WaitForWindow(Display* display, const std::string& title, Milliseconds timeout);
bool IsWindowViewable(Display* display, Window window);
// The window that has the keyboard focus (0 for none or PointerRoot).
Window FocusedWindow(Display* display);
// The window manager's frame around a client window: its ancestor that is a child of
// the root (the window itself when it is not reparented).
Window TopLevelOf(Display* display, Window window);

// Asks the window manager to close the window as its taskbar or pager would
// (_NET_CLOSE_WINDOW, with the server's time as EWMH wants).
void AskWindowManagerToClose(Display* display, Window window);

// A close request as a window manager sends it once asked (WM_DELETE_WINDOW).
void SendDeleteWindow(Display* display, Window window);

struct Geometry {
    int x = 0, y = 0;  // position of the window's inside on the root window
    int width = 0, height = 0;
};
Geometry WindowGeometry(Display* display, Window window);
std::string WindowProperty(Display* display, Window window, const std::string& property);  // as text (xprop-like)

struct Pixel {
    int red, green, blue;
};
// The window's pixels read from the screen (root window coordinates are not needed).
std::vector<Pixel> ReadPixels(Display* display, Window window, const std::vector<std::pair<int, int>>& points);
// Saves a PNG of the window (or the whole screen when window is 0) to path.
bool SaveScreenshot(Display* display, Window window, const std::string& path);

// Keyboard input as a user types it (XTest): press and release, or hold.
void PressKey(Display* display, const std::string& keysymName);  // e.g. "Escape", "F1", "n"
void KeyDown(Display* display, const std::string& keysymName);
void KeyUp(Display* display, const std::string& keysymName);

// The folder for artefacts (screenshots) of this test run: $VORNGL_ARTIFACTS or
// build/test-artifacts; created on first use.
std::string ArtifactDirectory();

// The built program, from the VORNGL_BINARY variable the build sets for tests.
std::string ProgramPath();

}  // namespace vorntest
