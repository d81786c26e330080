// A private Wayland desktop for end-to-end tests: weston with XWayland, its X11
// backend nested in a private Xvfb. The Xvfb gives weston a real seat (keys and
// the pointer typed on the Xvfb reach weston as a user's would) and holds the
// compositor's output, so what weston shows is the Xvfb's root window. X clients
// (the program, xdotool, xrandr) talk to weston's XWayland, which takes the first
// free display number itself.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "harness/sway_session.h"
#include "harness/x_session.h"

namespace vorntest {

enum class WestonRenderer { Pixman, Gl };

class WestonSession {
public:
    // Null (with a reason in *why) when weston or its XWayland did not come up.
    // The GL renderer runs on the software rasteriser here.
    static std::unique_ptr<WestonSession> Start(std::string* why = nullptr);
    static std::unique_ptr<WestonSession> Start(WestonRenderer renderer, std::string* why = nullptr);
    // Stops weston, then its XWayland (by pid, if it outlived weston), then the Xvfb.
    ~WestonSession();
    WestonSession(const WestonSession&) = delete;
    WestonSession& operator=(const WestonSession&) = delete;

    // XWayland's display, ":N", and the environment an X client of it needs.
    const std::string& Name() const { return name_; }
    std::string DisplayEnv() const { return "DISPLAY=" + name_; }
    // weston's own socket as a path: WAYLAND_DISPLAY for a Wayland client.
    std::string Socket() const { return scratchDir_ + "/runtime/wayland-vorntest"; }
    std::string WaylandEnv() const { return "WAYLAND_DISPLAY=" + Socket(); }
    // The test's own connection to XWayland.
    Display* Connection() const { return display_; }
    // The outer Xvfb: the compositor's output is its root window, and XTest input
    // sent here goes through weston's seat to the focused client.
    Display* OutputConnection() const { return outer_->Connection(); }
    int OutputWidth() const { return outputWidth_; }
    int OutputHeight() const { return outputHeight_; }

    // A shell command with DISPLAY set to XWayland; its exit status, or its output.
    int Run(const std::string& command) const;
    std::string Output(const std::string& command) const;

    // weston activates every new window and its window manager then names it on
    // the root (_NET_ACTIVE_WINDOW): from then on, keys typed on the seat reach it.
    // A window's own XSetInputFocus tells nothing: keys typed before weston gave its
    // surface the keyboard are lost.
    bool WaitUntilActive(Window window, Milliseconds timeout = Milliseconds(5000)) const;

    // What the compositor shows now: pixels at output coordinates, or a PNG of it all.
    std::vector<Pixel> OutputPixels(const std::vector<std::pair<int, int>>& points) const;
    bool SaveOutputScreenshot(const std::string& path) const;
    // The output as weston's own renderer holds it, by weston-screenshooter (which
    // weston serves under --debug only): weston reads it after its next repaint.
    // Empty when the screenshooter failed.
    OutputImage CompositorScreenshot() const;

    // weston's log, XWayland's messages included (for failure messages).
    std::string Log() const;

    // Kills weston, as a crash ends it. The test's connection to XWayland is closed
    // first: XWayland goes with weston, and Xlib ends a process whose connection
    // breaks.
    void Kill();

private:
    WestonSession() = default;
    bool WaitForXwayland(std::string* why);
    bool WaitUntilWindowsAreManaged();

    std::unique_ptr<XServer> outer_;
    std::unique_ptr<ChildProcess> weston_;
    std::string scratchDir_;
    std::string name_;
    int xwaylandPid_ = -1;
    Display* display_ = nullptr;
    int outputWidth_ = 1920;
    int outputHeight_ = 1080;
};

}  // namespace vorntest
