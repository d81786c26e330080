/*
 * Builds a chain of processes in which each link needs the one before: an Xvfb, weston drawing
 * into it, and the XWayland that weston starts on demand. Start learns XWayland's display from
 * weston's log, connects to it and returns once a probe window has been given a frame. From then
 * on name_ leads shell commands and X calls to XWayland, while the outer connection carries input
 * and pixels. The destructor takes the chain down in the opposite order, and does so for a
 * half-built session too, since a failed Start drops its session on the way out.
 */
#include "harness/weston_session.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <cairo.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vorntest {

namespace {

// A file that cannot be opened reads as empty text, so callers can poll a log that weston has not
// created yet.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// weston says which display its XWayland listens on: "xserver listening on display :N".
std::string XwaylandDisplayIn(const std::string& log) {
    // The marker ends in its space, so start is at the colon: "xserver listening on display :1"
    // followed by a newline gives ":1".
    const std::string marker = "xserver listening on display ";
    const std::size_t at = log.find(marker);
    if (at == std::string::npos) return "";
    const std::size_t start = at + marker.size();
    const std::size_t end = log.find_first_of("\r\n ", start);
    // With nothing after the number yet, the rest of the text is taken.
    return log.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The pid in an X server's lock file, when that process is an XWayland.
int XwaylandPidOf(const std::string& name) {
    // The name must not be empty, as substr(1) would throw; ":1" leads to /tmp/.X1-lock. A missing
    // or unreadable lock file leaves pid at zero or below.
    int pid = -1;
    std::istringstream(ReadFile("/tmp/.X" + name.substr(1) + "-lock")) >> pid;
    if (pid <= 0) return -1;
    // The process name is checked because a lock file can outlive its server and its pid can pass
    // to another program, which the destructor must not kill.
    std::string command = ReadFile("/proc/" + std::to_string(pid) + "/comm");
    while (!command.empty() && command.back() == '\n') command.pop_back();
    return command == "Xwayland" ? pid : -1;
}

// Signal 0 only asks whether the process exists. The test for a positive pid matters: kill takes 0
// and -1 as whole groups of processes.
bool ProcessAlive(int pid) { return pid > 0 && kill(pid, 0) == 0; }

}  // namespace

std::unique_ptr<WestonSession> WestonSession::Start(std::string* why) {
    return Start(WestonRenderer::Pixman, why);
}

std::unique_ptr<WestonSession> WestonSession::Start(WestonRenderer renderer, std::string* why) {
    auto fail = [why](const std::string& reason) {
        if (why) *why = reason;
        return std::unique_ptr<WestonSession>();
    };
    if (access("/usr/bin/weston", X_OK) != 0) return fail("weston is not installed");
    if (access("/usr/bin/Xwayland", X_OK) != 0) return fail("Xwayland is not installed");
    auto session = std::unique_ptr<WestonSession>(new WestonSession());
    std::string outerWhy;
    session->outer_ = XServer::Start(ServerKind::Xvfb, &outerWhy);
    if (!session->outer_) return fail("no Xvfb for weston's output: " + outerWhy);

    char pattern[] = "/tmp/vorntest-weston-XXXXXX";
    // mkdtemp writes the name it chose over the X's, so pattern has to be a writable array and
    // holds the real path afterwards.
    if (mkdtemp(pattern) == nullptr) return fail("no scratch directory");
    session->scratchDir_ = pattern;
    // weston insists on a runtime directory that only its user can enter.
    const std::string runtimeDir = session->scratchDir_ + "/runtime";
    if (mkdir(runtimeDir.c_str(), 0700) != 0) return fail("no runtime directory");

    // The X11 back end renders with GL unless told to use pixman.
    std::vector<std::string> command = {
        "weston", "--backend=x11-backend.so", "--xwayland", "--debug", "--socket=wayland-vorntest",
        "--width=" + std::to_string(session->outputWidth_), "--height=" + std::to_string(session->outputHeight_),
        "--idle-time=0", "--no-config", "--log=" + session->scratchDir_ + "/weston.log"};
    if (renderer == WestonRenderer::Pixman) command.push_back("--use-pixman");
    // weston's DISPLAY is the outer Xvfb, where its back end opens its window. What it prints goes
    // to a second file beside its own log, and Log() joins the two.
    session->weston_ = ChildProcess::Start(
        command,
        {session->outer_->DisplayEnv(), "XDG_RUNTIME_DIR=" + runtimeDir}, false,
        session->scratchDir_ + "/weston-output.log");
    if (!session->weston_) return fail("cannot start weston");
    std::string xwaylandWhy;
    // The log is copied into the reason here, while the session still exists: returning null runs
    // the destructor, which normally removes the directory the log is in.
    if (!session->WaitForXwayland(&xwaylandWhy)) return fail(xwaylandWhy + "; weston's log:\n" + session->Log());
    // Keys typed on the Xvfb go to the window under the pointer there: weston's.
    // The pointer is moved as a user would move it, so that weston's follows.
    XTestFakeMotionEvent(session->OutputConnection(), 0, session->outputWidth_ / 2, session->outputHeight_ / 2,
                         CurrentTime);
    // Xlib buffers requests; the sync makes sure the Xvfb has handled the motion to the centre
    // (960, 540) before a test types its first key.
    XSync(session->OutputConnection(), False);
    return session;
}

bool WestonSession::WaitForXwayland(std::string* why) {
    const std::string log = scratchDir_ + "/weston.log";
    // The wait also ends when weston exits, so its success alone does not mean that a name was
    // found. The log is read before the process is checked, so an announced name is kept either
    // way.
    if (!WaitUntil([&] { return !(name_ = XwaylandDisplayIn(ReadFile(log))).empty() || !weston_->Running(); },
                   Milliseconds(15000))) {
        *why = "weston did not announce its XWayland display";
        return false;
    }
    if (name_.empty()) {
        *why = "weston ended at start-up";
        return false;
    }
    // weston starts XWayland on the first connection to its display.
    display_ = XOpenDisplay(name_.c_str());
    if (display_ == nullptr) {
        *why = "cannot connect to XWayland on " + name_;
        return false;
    }
    // Looked up only after connecting, since there is no XWayland process to find before the first
    // client.
    xwaylandPid_ = XwaylandPidOf(name_);
    if (!WaitUntilWindowsAreManaged()) {
        *why = "weston's window manager does not manage windows on " + name_;
        return false;
    }
    return true;
}

// The window manager is ready once it takes a window of ours into a frame.
bool WestonSession::WaitUntilWindowsAreManaged() {
    const Window root = DefaultRootWindow(display_);
    Window probe = XCreateSimpleWindow(display_, root, 0, 0, 16, 16, 0, 0, 0);
    XMapWindow(display_, probe);
    XSync(display_, False);
    const bool managed = WaitUntil(
        [&] {
            Window rootOut = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display_, probe, &rootOut, &parent, &children, &count)) return false;
            if (children) XFree(children);
            // A parent other than the root means the probe was put into a frame; viewable means
            // that the frame is mapped too.
            return parent != root && IsWindowViewable(display_, probe);
        },
        Milliseconds(15000));
    // The probe goes whether or not it was managed, so that no test finds it among its windows.
    XDestroyWindow(display_, probe);
    XSync(display_, False);
    return managed;
}

WestonSession::~WestonSession() {
    // XWayland may have been started again meanwhile (it ends with its last client).
    if (!name_.empty()) {
        // Read before weston is stopped, while the lock file still names the running server.
        const int current = XwaylandPidOf(name_);
        if (current > 0) xwaylandPid_ = current;
    }
    // This has to come before weston is signalled: closing a connection whose server has gone
    // would end the test process. After Kill() display_ is null and nothing is closed twice.
    if (display_) XCloseDisplay(display_);
    if (weston_) {
        weston_->Signal(SIGTERM);
        if (!weston_->WaitForExit(Milliseconds(5000))) weston_->Signal(SIGKILL);
        weston_.reset();
    }
    // weston ends its XWayland as it goes; one that outlived a killed weston is ours to end.
    if (!WaitUntil([&] { return !ProcessAlive(xwaylandPid_); }, Milliseconds(3000))) {
        // The lock file is asked again before killing, as the pid may have changed hands during
        // the wait. If no XWayland was ever found the pid is -1, the wait succeeds at once, and an
        // empty name_ never gets here.
        if (XwaylandPidOf(name_) == xwaylandPid_) kill(xwaylandPid_, SIGKILL);
    }
    outer_.reset();
    if (!scratchDir_.empty() && std::getenv("VORNGL_KEEP_SERVER_LOGS") == nullptr) {
        std::error_code ignored;
        std::filesystem::remove_all(scratchDir_, ignored);
    }
}

void WestonSession::Kill() {
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
    // weston_ is kept, so the destructor still waits for the process and clears up after it.
    if (weston_) weston_->Signal(SIGKILL);
}

int WestonSession::Run(const std::string& command) const {
    const int status = std::system(("DISPLAY=" + name_ + " " + command).c_str());
    // A shell that could not be started or was ended by a signal gives -1, which no exit status
    // can be.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string WestonSession::Output(const std::string& command) const {
    std::string text;
    // The command's exit status is dropped: a failed popen and a command that prints nothing both
    // give empty text.
    if (FILE* pipe = popen(("DISPLAY=" + name_ + " " + command).c_str(), "r")) {
        char buffer[4096];
        std::size_t count;
        while ((count = fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, count);
        pclose(pipe);
    }
    return text;
}

bool WestonSession::WaitUntilActive(Window window, Milliseconds timeout) const {
    // WindowProperty gives window ids as decimal text, so the id is compared in that form:
    // 0x400001 is "4194305".
    const std::string id = std::to_string(window);
    return WaitUntil([&] { return WindowProperty(display_, DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW") == id; },
                     timeout);
}

std::vector<Pixel> WestonSession::OutputPixels(const std::vector<std::pair<int, int>>& points) const {
    return ReadPixels(OutputConnection(), DefaultRootWindow(OutputConnection()), points);
}

bool WestonSession::SaveOutputScreenshot(const std::string& path) const {
    return SaveScreenshot(OutputConnection(), 0, path);
}

OutputImage WestonSession::CompositorScreenshot() const {
    // The screenshooter names its file by the time it took it: each shot gets a
    // directory of its own.
    static int shots = 0;
    // The counter is shared by all sessions in the process, but the directory lies in this
    // session's own scratch directory.
    const std::string directory = scratchDir_ + "/shot-" + std::to_string(++shots);
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
    if (!std::filesystem::create_directory(directory, ignored)) return {};
    // The cd decides where the picture lands. DISPLAY is removed so that the tool has only
    // weston's socket to connect to.
    const std::string command = "cd '" + directory + "' && env -u DISPLAY " + WaylandEnv() +
                                " weston-screenshooter >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    std::string png;
    for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
        if (entry.path().extension() == ".png") png = entry.path().string();
    }
    if (png.empty()) return {};
    // cairo returns an error surface rather than null when the file cannot be read, so the status
    // is tested below and the surface is destroyed in either case.
    cairo_surface_t* surface = cairo_image_surface_create_from_png(png.c_str());
    OutputImage image;
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
        (format == CAIRO_FORMAT_RGB24 || format == CAIRO_FORMAT_ARGB32)) {
        // cairo wants a flush before its pixel memory is read directly.
        cairo_surface_flush(surface);
        image.width = cairo_image_surface_get_width(surface);
        image.height = cairo_image_surface_get_height(surface);
        // Rows may be padded, so each row is found by the stride and not by width times four.
        const int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        image.pixels.reserve(static_cast<std::size_t>(image.width) * image.height);
        for (int y = 0; y < image.height; ++y) {
            // Native-endian 0xAARRGGBB words; the screenshooter's are opaque.
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
            for (int x = 0; x < image.width; ++x) {
                // A word of 0xFF336699 becomes red 51, green 102, blue 153; the alpha byte is
                // dropped.
                image.pixels.push_back(Pixel{static_cast<int>((row[x] >> 16) & 0xFF),
                                             static_cast<int>((row[x] >> 8) & 0xFF), static_cast<int>(row[x] & 0xFF)});
            }
        }
    }
    cairo_surface_destroy(surface);
    return image;
}

std::string WestonSession::Log() const {
    return ReadFile(scratchDir_ + "/weston.log") + ReadFile(scratchDir_ + "/weston-output.log");
}

}  // namespace vorntest
