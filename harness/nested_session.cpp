/*
 * Runs one of three Wayland compositors with its output as a window on an Xvfb of the session's
 * own, so that a test can type into it and read its pixels through plain X calls. StartScaled
 * checks the installed tools, starts the Xvfb and makes a scratch directory, then hands over to
 * StartCompositor. That one fills in the runtime directory, bus address and per-compositor files
 * first, because Command and Environment build the child's arguments from them. The session counts
 * as started once the compositor's socket exists and its output window covers the whole Xvfb.
 * Teardown goes the other way: compositor, bus, Xvfb, files.
 */
#include "harness/nested_session.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "harness/keyboard.h"
#include "harness/window_inspection.h"

namespace vorntest {

namespace {

// kwin and cage refuse root; nobody owns nothing else a test could disturb.
constexpr uid_t compositorUser = 65534;
constexpr gid_t compositorGroup = 65534;
// Handed to mutter and kwin on their command lines. One fixed name serves every session, as each
// has a runtime directory of its own.
const std::string socketName = "wayland-vorntest";

// A file that is missing or cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// False as well when the directory already exists, since mkdir then fails. The chown needs root.
bool OwnedByTheCompositorsUser(const std::string& path, mode_t mode) {
    return mkdir(path.c_str(), mode) == 0 && chown(path.c_str(), compositorUser, compositorGroup) == 0;
}

// Puts setpriv in front of the command: {"cage"} becomes setpriv --reuid=65534 --regid=65534
// --clear-groups cage. Clearing the groups drops the supplementary ones the harness itself has.
std::vector<std::string> AsTheCompositorsUser(std::vector<std::string> command) {
    std::vector<std::string> wrapped = {"setpriv", "--reuid=" + std::to_string(compositorUser),
                                        "--regid=" + std::to_string(compositorGroup), "--clear-groups"};
    wrapped.insert(wrapped.end(), command.begin(), command.end());
    return wrapped;
}

// True means the command is started without setpriv, under the user the harness runs as; the
// directories made for the compositor must then belong to that user too.
bool RunsAsRoot(NestedCompositor compositor) { return compositor == NestedCompositor::Mutter; }

// The window the compositor made on the Xvfb: its output.
Window OutputWindow(Display* display) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            // XQueryTree lists children from bottom to top, so the last viewable one kept here is
            // the topmost. The result stays 0 while nothing is mapped.
            if (IsWindowViewable(display, children[i])) found = children[i];
        }
        if (children) XFree(children);
    }
    return found;
}

}  // namespace

const char* NameOf(NestedCompositor compositor) {
    switch (compositor) {
        case NestedCompositor::Mutter: return "mutter";
        case NestedCompositor::Kwin: return "kwin";
        case NestedCompositor::Cage: return "cage";
    }
    return "?";
}

std::unique_ptr<NestedSession> NestedSession::Start(NestedCompositor compositor, int outputWidth, int outputHeight,
                                                    std::string* why) {
    return StartScaled(compositor, outputWidth, outputHeight, 1, why);
}

// Returns null on failure, with the reason in why unless that is null. Once the session object
// exists, each early return destroys it, and its destructor clears up whatever had been started by
// then.
std::unique_ptr<NestedSession> NestedSession::StartScaled(NestedCompositor compositor, int outputWidth,
                                                          int outputHeight, double scale, std::string* why) {
    auto fail = [why](const std::string& reason) {
        if (why) *why = reason;
        return std::unique_ptr<NestedSession>();
    };
    const char* binary = compositor == NestedCompositor::Mutter ? "/usr/bin/mutter"
                         : compositor == NestedCompositor::Kwin ? "/usr/bin/kwin_wayland"
                                                                 : "/usr/bin/cage";
    if (access(binary, X_OK) != 0) return fail(std::string(binary) + " is not installed");
    if (scale != 1 && compositor != NestedCompositor::Kwin) return fail("only kwin's session takes a scale");
    if (access("/usr/bin/setpriv", X_OK) != 0 || access("/usr/bin/xhost", X_OK) != 0) {
        return fail("setpriv or xhost is not installed");
    }
    auto session = std::unique_ptr<NestedSession>(new NestedSession());
    session->compositor_ = compositor;
    session->outputWidth_ = outputWidth;
    session->outputHeight_ = outputHeight;
    session->scale_ = scale;
    std::string outerWhy;
    session->outer_ = XServer::StartXvfb(outputWidth, outputHeight, &outerWhy);
    if (!session->outer_) return fail("no Xvfb for the compositor's output: " + outerWhy);
    // mkdtemp writes the final name into this array, so it must be writable. scratchDir_ is set
    // only after success; while it is empty the destructor removes nothing.
    char pattern[] = "/tmp/vorntest-nested-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return fail("no scratch directory");
    session->scratchDir_ = pattern;
    chmod(session->scratchDir_.c_str(), 0755);  // nobody reaches its directories through it
    if (!session->StartCompositor(why)) return nullptr;
    return session;
}

std::vector<std::string> NestedSession::Command() const {
    const std::string width = std::to_string(outputWidth_), height = std::to_string(outputHeight_);
    switch (compositor_) {
        case NestedCompositor::Mutter:
            // No size is given here: mutter gets its output size from
            // MUTTER_DEBUG_DUMMY_MODE_SPECS in Environment().
            return {"mutter", "--nested", "--wayland", "--no-x11", "--wayland-display=" + socketName};
        case NestedCompositor::Kwin: {
            // --width and --height are the output window's size, in the Xvfb's pixels.
            std::ostringstream scale;
            // A stream writes 1.5 as "1.5" and 1 as "1", where std::to_string would give
            // "1.500000".
            scale << scale_;
            return AsTheCompositorsUser({scratchDir_ + "/kwin_wayland", "--x11-display", outer_->Name(), "--width",
                                         width, "--height", height, "--scale", scale.str(), "--socket", socketName});
        }
        case NestedCompositor::Cage: {
            // The Xvfb's socket is linked into the private socket directory, where
            // cage (in its own network namespace, away from the abstract one) finds
            // it. cage ends with its application: one that lives as long as cage.
            const std::string script = "mount --bind '" + scratchDir_ + "/x11-unix' /tmp/.X11-unix && exec \"$@\"";
            // The last "sh" becomes the script's $0, so "$@" starts at setpriv; without it the
            // shell would swallow the first word of the command.
            std::vector<std::string> command = {"unshare", "--mount", "--net", "--propagation", "private",
                                                "sh",      "-ec",     script,  "sh"};
            // The inner setpriv has the kernel kill sleep when cage, its parent, dies, so no
            // endless sleep is left behind.
            for (const std::string& word : AsTheCompositorsUser(
                     {"cage", "--", "setpriv", "--pdeathsig", "KILL", "sleep", "infinity"})) {
                command.push_back(word);
            }
            return command;
        }
    }
    return {};
}

std::vector<std::string> NestedSession::Environment() const {
    std::vector<std::string> environment = {outer_->DisplayEnv(), "XDG_RUNTIME_DIR=" + runtimeDir_,
                                            "HOME=" + scratchDir_ + "/home", "WAYLAND_DISPLAY",
                                            "DBUS_SESSION_BUS_ADDRESS"};
    switch (compositor_) {
        case NestedCompositor::Mutter:
            // An output of 1280 by 720 is written as "1280x720".
            environment.push_back("MUTTER_DEBUG_DUMMY_MODE_SPECS=" + std::to_string(outputWidth_) + "x" +
                                  std::to_string(outputHeight_));
            environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAddress_);
            break;
        case NestedCompositor::Kwin:
            environment.push_back("KWIN_COMPOSE=Q");  // no GPU: QPainter, said up front
            break;
        case NestedCompositor::Cage:
            environment.push_back("WLR_BACKENDS=x11");
            environment.push_back("WLR_RENDERER=pixman");
            break;
    }
    return environment;
}

bool NestedSession::StartCompositor(std::string* why) {
    auto fail = [why](const std::string& reason) {
        if (why) *why = reason;
        return false;
    };
    runtimeDir_ = scratchDir_ + "/runtime";
    const std::string home = scratchDir_ + "/home";
    const bool asRoot = RunsAsRoot(compositor_);
    // Mode 0700 shuts out everyone but the owner, so both directories must belong to the user the
    // compositor will run as.
    if (asRoot ? (mkdir(runtimeDir_.c_str(), 0700) != 0 || mkdir(home.c_str(), 0700) != 0)
               : (!OwnedByTheCompositorsUser(runtimeDir_, 0700) || !OwnedByTheCompositorsUser(home, 0700))) {
        return fail("no runtime directory or home for the compositor");
    }
    // Lets local connections of that user into the Xvfb, which has to happen before the compositor
    // connects.
    if (!asRoot && outer_->Run("xhost +si:localuser:nobody >/dev/null 2>&1") != 0) {
        return fail("the Xvfb does not admit nobody");
    }
    if (compositor_ == NestedCompositor::Mutter) {
        // mutter asks the session bus for names of its own and waits for none.
        const std::string busSocket = scratchDir_ + "/bus";
        busAddress_ = "unix:path=" + busSocket;
        bus_ = ChildProcess::Start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + busAddress_},
                                   {}, false, scratchDir_ + "/bus.log");
        struct stat info {};
        // The socket file appearing is the sign that the bus has bound its address; mutter is
        // started only after that.
        if (!bus_ || !WaitUntil([&] { return stat(busSocket.c_str(), &info) == 0; }, Milliseconds(10000))) {
            return fail("no session bus for mutter");
        }
    }
    if (compositor_ == NestedCompositor::Kwin) {
        // A copy carries no file capability, which exec could not grant here.
        std::error_code error;
        // The error_code form reports a failed copy here instead of throwing.
        std::filesystem::copy_file("/usr/bin/kwin_wayland", scratchDir_ + "/kwin_wayland", error);
        if (error || chmod((scratchDir_ + "/kwin_wayland").c_str(), 0755) != 0) return fail("cannot copy kwin_wayland");
    }
    if (compositor_ == NestedCompositor::Cage) {
        const std::string sockets = scratchDir_ + "/x11-unix";
        // Drops the leading colon: ":99" gives "99", and the socket is then X99.
        const std::string display = outer_->Name().substr(1);
        // The umask trims mkdir's mode (022 turns 01777 into 01755), hence the chmod. The link is
        // a hard one: a symbolic link would name a path that the bind mount covers. Hard links
        // need one file system, which is why both ends lie under /tmp.
        if (mkdir(sockets.c_str(), 01777) != 0 || chmod(sockets.c_str(), 01777) != 0 ||
            link(("/tmp/.X11-unix/X" + display).c_str(), (sockets + "/X" + display).c_str()) != 0) {
            return fail("no socket directory for cage");
        }
    }
    // setpriv, sh, unshare and env exec: the child's pid is the compositor's own.
    process_ = ChildProcess::Start(Command(), Environment(), false, scratchDir_ + "/compositor.log");
    if (!process_) return fail("cannot start " + std::string(NameOf(compositor_)));
    // cage names its socket itself, the first free one of its runtime directory.
    socket_ = runtimeDir_ + "/" + (compositor_ == NestedCompositor::Cage ? "wayland-0" : socketName);
    struct stat info {};
    // A compositor that exits ends the wait at once rather than after 20 seconds. The wait is then
    // also true for a dead process, so Running() is asked again below. Both the socket and the
    // window are required, as either can appear before the other.
    const bool up = WaitUntil(
        [&] {
            return !process_->Running() ||
                   (stat(socket_.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && OutputWindow(Seat()) != 0);
        },
        Milliseconds(20000));
    if (!up || !process_->Running()) {
        // The log goes into the reason now, because the failed session's destructor may remove the
        // file.
        return fail(std::string(NameOf(compositor_)) + " did not come up; its log:\n" + Log());
    }
    if (!SizeTheOutputWindow()) return fail("the compositor's output window does not cover the Xvfb; its log:\n" + Log());
    // Keys typed on the Xvfb go to the window under the pointer there: the output's.
    XWarpPointer(Seat(), 0, DefaultRootWindow(Seat()), 0, 0, 0, 0, outputWidth_ / 2, outputHeight_ / 2);
    // mutter loses the first key typed after it starts: a Shift nobody reads goes first.
    PressKey(Seat(), "Shift_L");
    // Makes the server handle the pointer move and the key before the session is handed to the
    // test.
    XSync(Seat(), False);
    return true;
}

// cage's output window comes at wlroots' own size; its output follows the window's,
// as a user's resize of it would make it.
bool NestedSession::SizeTheOutputWindow() {
    Display* display = Seat();
    return WaitUntil(
        [&] {
            // Looked up anew on each round, so a window that appears late or replaces another is
            // still found.
            const Window output = OutputWindow(display);
            if (output == 0) return false;
            const Geometry geometry = WindowGeometry(display, output);
            if (geometry.x == 0 && geometry.y == 0 && geometry.width == outputWidth_ &&
                geometry.height == outputHeight_) {
                return true;
            }
            // Success is not assumed from the request: the next round, 100 ms later, reads the
            // geometry again, and the request is repeated until it matches or 10 seconds have
            // passed.
            XMoveResizeWindow(display, output, 0, 0, outputWidth_, outputHeight_);
            XSync(display, False);
            return false;
        },
        Milliseconds(10000), Milliseconds(100));
}

// Also runs for a session that failed halfway, so each part is checked before use. The compositor
// goes first, while the bus and the Xvfb it is connected to still run. Each child gets SIGTERM and
// some time to leave, then SIGKILL.
NestedSession::~NestedSession() {
    if (process_) {
        process_->Signal(SIGTERM);
        if (!process_->WaitForExit(Milliseconds(5000))) process_->Signal(SIGKILL);
        process_.reset();
    }
    if (bus_) {
        bus_->Signal(SIGTERM);
        if (!bus_->WaitForExit(Milliseconds(3000))) bus_->Signal(SIGKILL);
        bus_.reset();
    }
    outer_.reset();
    // The variable only has to exist; even an empty value keeps the directory with its logs.
    if (!scratchDir_.empty() && std::getenv("VORNGL_KEEP_SERVER_LOGS") == nullptr) {
        std::error_code ignored;
        std::filesystem::remove_all(scratchDir_, ignored);
    }
}

// Ends the compositor without a chance to tidy up, as a crash would. The Xvfb and the scratch
// directory stay, so Log() and the pixel readers can still be used afterwards.
void NestedSession::Kill() {
    if (!process_) return;
    process_->Signal(SIGKILL);
    process_->WaitForExit(Milliseconds(5000));
}

// Points are in the Xvfb's pixels. They equal output positions because the output window was
// placed at 0,0 over the whole root window; a scale does not change them.
std::vector<Pixel> NestedSession::OutputPixels(const std::vector<std::pair<int, int>>& points) const {
    return ReadPixels(Seat(), DefaultRootWindow(Seat()), points);
}

// Pixels are stored row by row, (x, y) at y * width + x: on an output 800 wide, (5, 2) is at 1605.
OutputImage NestedSession::Screenshot() const {
    OutputImage image;
    std::vector<std::pair<int, int>> points;
    // The cast makes the product a std::size_t, not an int.
    points.reserve(static_cast<std::size_t>(outputWidth_) * outputHeight_);
    for (int y = 0; y < outputHeight_; ++y) {
        for (int x = 0; x < outputWidth_; ++x) points.emplace_back(x, y);
    }
    image.pixels = OutputPixels(points);
    // A short read would shift positions, so it gives an empty image instead of a partial one.
    if (image.pixels.size() != points.size()) return {};
    image.width = outputWidth_;
    image.height = outputHeight_;
    return image;
}

// The qualified name is needed: inside the class, the member hides the free function of the same
// name.
bool NestedSession::SaveScreenshot(const std::string& path) const { return vorntest::SaveScreenshot(Seat(), 0, path); }

std::string NestedSession::Log() const { return ReadFile(scratchDir_ + "/compositor.log"); }

}  // namespace vorntest
