// A private, headless Wayland desktop for tests: sway with its headless back end and
// the pixman renderer, no input devices of its own and one output (or more). sway will not run
// as root, so it runs as nobody with a runtime directory of its own; the test (root)
// connects to its socket by path. Keys come from wtype (a virtual keyboard), pixels
// from grim (screencopy), windows from swaymsg -t get_tree.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "harness/child_process.h"
#include "harness/pixels.h"

namespace vorntest {

// One view (window) as swaymsg -t get_tree gives it.
struct SwayView {
    bool fullscreen = false;
    bool focused = false;  // it has the seat's keyboard focus
    bool inhibitsIdle = false;  // sway does not idle while it shows
    std::string shell;   // "xdg_shell" or "xwayland"
    std::string border;  // "normal" (a title bar), "pixel", "none", "csd"
    int x = 0, y = 0, width = 0, height = 0;  // the view's place on the output, frame included
    int contentX = 0, contentY = 0, contentWidth = 0, contentHeight = 0;  // the surface, within that
    bool visible = true;  // on the output's workspace, not hidden on another
};

// The whole output as grim captured it once.
struct OutputImage {
    int width = 0, height = 0;
    std::vector<Pixel> pixels;  // rows from the top
    bool Empty() const { return pixels.empty(); }
    const Pixel& At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

struct SwayOptions {
    int outputWidth = 1920;
    int outputHeight = 1080;
    // Outputs of that size side by side from the left, HEADLESS-1 first.
    int outputCount = 1;
    // sway's own XWayland, started with sway. wlroots gives it the first free display
    // from :0, so sway then runs in mount and network namespaces of its own with a
    // private /tmp: its display's sockets and lock, whatever their number, clash with
    // no other X server. X clients run in those namespaces (InSession).
    bool xwayland = false;
    std::string extraConfig;  // added to the private configuration, one command a line
};

class SwaySession {
public:
    // Null (with a reason in *why) when sway did not come up. extraConfig is added
    // to the session's private configuration, one command a line.
    static std::unique_ptr<SwaySession> Start(std::string* why = nullptr, const std::string& extraConfig = "");
    static std::unique_ptr<SwaySession> Start(const SwayOptions& options, std::string* why = nullptr);
    // Stops sway (by its pid) and removes its directories.
    ~SwaySession();
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    // The compositor's socket as a path: WAYLAND_DISPLAY for a client of any user.
    const std::string& Socket() const { return socket_; }
    std::string WaylandEnv() const { return "WAYLAND_DISPLAY=" + socket_; }
    int OutputWidth() const { return outputWidth_; }
    int OutputHeight() const { return outputHeight_; }
    int Pid() const;
    // Ends sway at once (SIGKILL), as a crashed compositor ends, and reaps it.
    void Kill();

    // With XWayland: its display (":N"), and a command line that runs argv in sway's
    // namespaces, where that display and the Wayland socket both are.
    std::string XDisplayEnv() const { return "DISPLAY=" + xDisplay_; }
    std::vector<std::string> InSession(const std::vector<std::string>& argv) const;

    // A shell command with WAYLAND_DISPLAY and SWAYSOCK set to this session (and no
    // DISPLAY); its exit status, or its standard output.
    int Run(const std::string& command) const;
    std::string Output(const std::string& command) const;

    // swaymsg -t get_tree, as JSON text.
    std::string Tree() const { return Output("swaymsg -t get_tree"); }
    // The first view whose app id (or, for an X window, class) is appId, if there is one.
    std::optional<SwayView> View(const std::string& appId) const;
    // The name of the output that view is on ("HEADLESS-2"); empty without the view.
    std::string OutputOf(const std::string& appId) const;
    // grim's PNG of the whole output.
    bool SaveScreenshot(const std::string& path) const;
    // What the output shows now at output coordinates (grim's PPM of it); empty
    // when grim fails.
    std::vector<Pixel> OutputPixels(const std::vector<std::pair<int, int>>& points) const;
    // Every pixel of the output; empty when grim fails.
    OutputImage Screenshot() const;

    // sway's log (for failure messages).
    std::string Log() const;

private:
    SwaySession() = default;
    std::string Environment() const;
    bool StartXwaylandAccess(std::string* why);

    std::unique_ptr<ChildProcess> sway_;
    std::string scratchDir_;
    std::string runtimeDir_;
    std::string socket_;
    std::string ipcSocket_;
    std::string xDisplay_;
    int outputWidth_ = 1920;
    int outputHeight_ = 1080;
};

}  // namespace vorntest
