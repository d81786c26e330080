// A private Wayland desktop nested in a private Xvfb, as the large desktops and a
// kiosk run on these machines: mutter (GNOME's), kwin_wayland (KDE's) or cage (a
// wlroots kiosk), each with its output an X window at the Xvfb's corner, sized to
// the Xvfb's screen. The Xvfb gives the compositor a real seat: keys and the pointer
// typed on it by XTest reach the compositor as a user's do, and what it shows is
// read off the Xvfb's root window.
//
// mutter runs as root with a session bus of its own. kwin and cage will not run as
// root (kwin's binary carries a file capability a container cannot grant: a copy
// without it runs) and run as nobody with a home and a runtime directory of their
// own; cage runs in mount and network namespaces of its own, where its lazy
// XWayland's sockets meet no other X server's. The tests' clients (root) reach each
// compositor by its socket's path.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "harness/child_process.h"
#include "harness/pixels.h"
#include "harness/sway_session.h"
#include "harness/x_server.h"

namespace vorntest {

enum class NestedCompositor { Mutter, Kwin, Cage };
const char* NameOf(NestedCompositor compositor);

class NestedSession {
public:
    // Null (with a reason in *why) when the compositor did not come up.
    static std::unique_ptr<NestedSession> Start(NestedCompositor compositor, int outputWidth, int outputHeight,
                                                std::string* why = nullptr);
    // kwin with its output scaled (kwin_wayland --scale): the output's size is in
    // device pixels, the Xvfb's; its logical size is that divided by the scale.
    static std::unique_ptr<NestedSession> StartScaled(NestedCompositor compositor, int outputWidth,
                                                      int outputHeight, double scale, std::string* why = nullptr);
    // Stops the compositor (by its pid), then the Xvfb, and removes its directories.
    ~NestedSession();
    NestedSession(const NestedSession&) = delete;
    NestedSession& operator=(const NestedSession&) = delete;

    NestedCompositor Compositor() const { return compositor_; }
    // The compositor's socket as a path: WAYLAND_DISPLAY for a client of any user.
    const std::string& Socket() const { return socket_; }
    std::string WaylandEnv() const { return "WAYLAND_DISPLAY=" + socket_; }
    int OutputWidth() const { return outputWidth_; }
    int OutputHeight() const { return outputHeight_; }
    double Scale() const { return scale_; }
    int Pid() const { return process_ ? process_->Pid() : -1; }
    // The Xvfb the compositor is nested in: its seat and its output.
    Display* Seat() const { return outer_->Connection(); }

    // What the output shows now: pixels at output coordinates (empty when one is
    // outside it), all of it, or a PNG of it.
    std::vector<Pixel> OutputPixels(const std::vector<std::pair<int, int>>& points) const;
    OutputImage Screenshot() const;
    bool SaveScreenshot(const std::string& path) const;

    // Ends the compositor at once (SIGKILL), as a crash ends it, and reaps it.
    void Kill();
    // The compositor's standard output and error (for failure messages).
    std::string Log() const;

private:
    NestedSession() = default;
    bool StartCompositor(std::string* why);
    std::vector<std::string> Command() const;
    std::vector<std::string> Environment() const;
    bool SizeTheOutputWindow();

    NestedCompositor compositor_ = NestedCompositor::Mutter;
    std::unique_ptr<XServer> outer_;
    std::unique_ptr<ChildProcess> bus_;
    std::unique_ptr<ChildProcess> process_;
    std::string scratchDir_;
    std::string runtimeDir_;
    std::string busAddress_;
    std::string socket_;
    int outputWidth_ = 0, outputHeight_ = 0;
    double scale_ = 1;
};

}  // namespace vorntest
