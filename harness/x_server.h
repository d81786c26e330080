// A private X server for a test, with a window manager on it when asked for.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "harness/child_process.h"
#include "harness/x_names.h"

namespace vorntest {

enum class ServerKind {
    Xvfb,        // one fixed mode: every display-mode change is refused
    XorgDummy,   // Xorg with the dummy driver, modes 1920x1080, 1024x768, 640x480 (root only)
    // Xvfb behind harness/dpms_proxy.cpp, which adds the DPMS extension as Xorg has
    // it on a screen that can power down; the name is the proxy's display.
    XvfbWithDpms,
};

// The window managers tests run under: Debian's packages, each started with what it
// needs to run alone on a private server (i3 with a config of its own, no bar; twm
// with Debian's own, and no EWMH at all; Enlightenment with its standard profile, a
// session bus and a home of its own).
enum class WindowManagerKind { Openbox, Xfwm4, I3, Metacity, Mutter, Twm, Enlightenment };
const char* NameOf(WindowManagerKind kind);

// What ending the window manager leaves on the root: its EWMH check tidied away, as a
// window manager that ends well does, or as it was, naming a window that has gone
// with it (openbox ended by a signal, or one that crashed).
enum class RootAfterManager { Tidied, AsLeft };

// A private X server on a free display number, stopped (by pid) on destruction.
class XServer {
public:
    // Null (with a reason in *why) when the server cannot be started here.
    static std::unique_ptr<XServer> Start(ServerKind kind, std::string* why = nullptr);
    // An Xvfb of a screen of that size (the other kind's screen is its configuration's).
    static std::unique_ptr<XServer> StartXvfb(int width, int height, std::string* why = nullptr);
    ~XServer();
    const std::string& Name() const { return name_; }  // ":N"
    std::string DisplayEnv() const { return "DISPLAY=" + name_; }
    Display* Connection() const { return display_; }  // the test's own connection
    // Starts the window manager (openbox unless told) on this server and waits until
    // it manages windows. Its settings and caches go to a private folder.
    bool StartWindowManager(WindowManagerKind kind = WindowManagerKind::Openbox);
    // A window manager of a test's own, started from `command` (its name for the log
    // is the command's first word) and awaited in the same way.
    bool StartWindowManager(const std::vector<std::string>& command, bool setsEwmhCheck = true);
    // What the window manager wrote to standard output and error so far.
    std::string WindowManagerLog() const;
    // Ends the window manager with this signal (SIGTERM by default; SIGKILL leaves its
    // frames for the server to undo) and waits until it has gone.
    void StopWindowManager(int signalNumber = 15, RootAfterManager root = RootAfterManager::Tidied);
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
    static std::unique_ptr<XServer> Start(ServerKind kind, int width, int height, std::string* why);
    bool StartDpmsProxy(std::string* why);

    std::string name_;
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ChildProcess> proxy_;  // XvfbWithDpms: in front of server_
    std::unique_ptr<ChildProcess> windowManager_;
    std::unique_ptr<ChildProcess> windowManagerBus_;  // the session bus of a manager that needs one
    std::string windowManagerLog_;
    Display* display_ = nullptr;
    std::string scratchDir_;
    bool killed_ = false;
};

}  // namespace vorntest
