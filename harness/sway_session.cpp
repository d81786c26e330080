/*
 * Runs a headless sway as an unprivileged user and drives it through shell commands. Start lays
 * out a scratch directory with the configuration, the runtime directory and the log, launches
 * sway, waits until it answers swaymsg, finds its Wayland socket and, with XWayland, has root
 * admitted. The queries and screenshots then go through Run or Output, which put Environment
 * before each command and so rely on the socket paths Start stored. When Start gives up halfway,
 * the destructor cleans up what had been made so far.
 */
#include "harness/sway_session.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vorntest {

namespace {

// sway refuses root; nobody owns nothing else a test could disturb.
constexpr uid_t swayUser = 65534;
constexpr gid_t swayGroup = 65534;

// A missing file reads as an empty string, so Log can be asked for even when sway never wrote one.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out);
}

// sway names its IPC socket after its user and pid: sway-ipc.UID.PID.sock.
std::string IpcSocketIn(const std::string& runtimeDir) {
    // With an error code the iterator does not throw for a directory it cannot open; the loop then
    // has nothing to visit and the result is empty.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(runtimeDir, ignored)) {
        const std::string name = entry.path().filename().string();
        // "sway-ipc.65534.812.sock" passes both tests. The first match is enough because the
        // runtime directory is new and serves one sway.
        if (name.rfind("sway-ipc.", 0) == 0 && name.size() > 5 && name.substr(name.size() - 5) == ".sock") {
            return entry.path().string();
        }
    }
    return "";
}

}  // namespace

std::unique_ptr<SwaySession> SwaySession::Start(std::string* why, const std::string& extraConfig) {
    SwayOptions options;
    options.extraConfig = extraConfig;
    return Start(options, why);
}

std::unique_ptr<SwaySession> SwaySession::Start(const SwayOptions& options, std::string* why) {
    // Every failure in this function that uses it leaves the reason in *why, when the caller gave
    // one, and returns null.
    auto fail = [why](const std::string& reason) {
        if (why) *why = reason;
        return std::unique_ptr<SwaySession>();
    };
    // The programs are looked for before anything is created, so these returns leave nothing to
    // clean up.
    if (access("/usr/bin/sway", X_OK) != 0) return fail("sway is not installed");
    if (access("/usr/bin/setpriv", X_OK) != 0) return fail("setpriv is not installed");
    if (options.xwayland && (access("/usr/bin/Xwayland", X_OK) != 0 || access("/usr/bin/xhost", X_OK) != 0)) {
        return fail("Xwayland or xhost is not installed");
    }
    // From here on a return destroys the session, and with it the scratch directory and any sway
    // already started.
    auto session = std::unique_ptr<SwaySession>(new SwaySession());
    session->outputWidth_ = options.outputWidth;
    session->outputHeight_ = options.outputHeight;
    // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and not
    // a string constant.
    char pattern[] = "/tmp/vorntest-sway-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return fail("no scratch directory");
    session->scratchDir_ = pattern;
    // nobody must reach its runtime directory through the scratch directory, and
    // only nobody may enter the runtime directory itself, as sway insists.
    chmod(session->scratchDir_.c_str(), 0755);
    session->runtimeDir_ = session->scratchDir_ + "/runtime";
    // Made by the caller and then given away: the 0700 mode shuts out other ordinary users, and
    // changing the owner needs root.
    if (mkdir(session->runtimeDir_.c_str(), 0700) != 0 ||
        chown(session->runtimeDir_.c_str(), swayUser, swayGroup) != 0) {
        return fail("no runtime directory for sway");
    }
    const std::string config = session->scratchDir_ + "/config";
    const int outputCount = std::max(options.outputCount, 1);
    std::string outputs;
    for (int output = 0; output < outputCount; ++output) {
        // The outputs stand side by side without a gap: with two of width 1280, HEADLESS-1 is at 0
        // 0 and HEADLESS-2 at 1280 0. Their number must agree with WLR_HEADLESS_OUTPUTS below,
        // which comes from the same outputCount.
        outputs += "output HEADLESS-" + std::to_string(output + 1) + " mode " + std::to_string(session->outputWidth_) +
                   "x" + std::to_string(session->outputHeight_) + " pos " +
                   std::to_string(output * session->outputWidth_) + " 0\n";
    }
    // "force" starts the X server together with sway instead of at the first client. The caller's
    // lines come last, after the outputs they may refer to.
    if (!WriteFile(config, std::string(options.xwayland ? "xwayland force" : "xwayland disable") + "\n" + outputs +
                               options.extraConfig + "\n")) {
        return fail("cannot write sway's configuration");
    }
    const std::string log = session->scratchDir_ + "/sway.log";
    // setpriv and env exec, so the child's pid is sway's own.
    std::vector<std::string> command = {"setpriv", "--reuid=" + std::to_string(swayUser),
                                        "--regid=" + std::to_string(swayGroup), "--clear-groups", "env", "-u",
                                        "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SWAYSOCK", "sway", "-c", config};
    if (options.xwayland) {
        // sway's XWayland takes the first display number whose lock in /tmp is free,
        // as every X server here does, but its sockets go to a directory of the
        // scratch one and to an abstract namespace of their own, so that they meet no
        // other server's, and clients reach them only through InSession. /tmp itself
        // stays shared: the program and its build may be anywhere under it.
        const std::string sockets = session->scratchDir_ + "/x11-unix";
        // The umask can take bits away from mkdir's mode, so chmod sets it again: the X server
        // runs as nobody and must be able to create sockets here. /tmp/.X11-unix has to exist as a
        // mount point, and finding it already there is fine.
        if (mkdir(sockets.c_str(), 01777) != 0 || chmod(sockets.c_str(), 01777) != 0 ||
            (mkdir("/tmp/.X11-unix", 01777) != 0 && errno != EEXIST)) {
            return fail("no directory for XWayland's sockets");
        }
        // The mount is made inside the new mount namespace, so other processes keep their own view
        // of /tmp/.X11-unix. The final "sh" of the wrapper becomes $0, and "$@" is then the whole
        // setpriv command. unshare and the shell both exec in place, which keeps the pid that
        // InSession later hands to nsenter.
        const std::string script = "mount --bind '" + sockets + "' /tmp/.X11-unix && exec \"$@\"";
        std::vector<std::string> wrapped = {"unshare", "--mount", "--net", "--propagation", "private",
                                            "sh",      "-ec",     script,  "sh"};
        wrapped.insert(wrapped.end(), command.begin(), command.end());
        command = wrapped;
    }
    // The headless backend and the pixman software renderer need neither a GPU nor input devices.
    // These variables reach sway because env, in the command, only removes the names it is given.
    session->sway_ = ChildProcess::Start(
        command,
        {"XDG_RUNTIME_DIR=" + session->runtimeDir_, "HOME=" + session->scratchDir_, "WLR_BACKENDS=headless",
         "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1",
         "WLR_HEADLESS_OUTPUTS=" + std::to_string(outputCount)},
        false, log);
    if (!session->sway_) return fail("cannot start sway");
    SwaySession* started = session.get();
    const bool up = WaitUntil(
        [&] {
            // A sway that has died ends the wait at once instead of using up the 15 seconds, which
            // is why Running is asked again afterwards.
            if (!started->sway_->Running()) return true;
            // Stored before Run is called, because Run passes it on as SWAYSOCK. The socket file
            // alone is not proof enough: sway counts as up only when it answers.
            started->ipcSocket_ = IpcSocketIn(started->runtimeDir_);
            return !started->ipcSocket_.empty() && started->Run("swaymsg -t get_version >/dev/null 2>&1") == 0;
        },
        Milliseconds(15000));
    if (!up || !started->sway_->Running()) return fail("sway did not come up; its log:\n" + session->Log());
    // The Wayland socket is made before the IPC socket; its name is the first free one.
    for (int number = 0; number < 32 && session->socket_.empty(); ++number) {
        const std::string path = session->runtimeDir_ + "/wayland-" + std::to_string(number);
        struct stat info {};
        if (stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) session->socket_ = path;
    }
    if (session->socket_.empty()) return fail("sway made no Wayland socket; its log:\n" + session->Log());
    // StartXwaylandAccess fills in *why itself, so null is returned directly.
    if (options.xwayland && !session->StartXwaylandAccess(why)) return nullptr;
    return session;
}

// XWayland admits only its own user's clients; the tests' clients run as root.
bool SwaySession::StartXwaylandAccess(std::string* why) {
    // The bind mount shows this same directory inside sway's namespace, so sockets made there can
    // be listed here without entering it.
    const std::string sockets = scratchDir_ + "/x11-unix";
    const bool listening = WaitUntil(
        [&] {
            std::error_code ignored;
            for (const auto& entry : std::filesystem::directory_iterator(sockets, ignored)) {
                const std::string name = entry.path().filename().string();
                // The socket's file name carries the display number: X3 becomes ":3".
                if (name.size() > 1 && name[0] == 'X') xDisplay_ = ":" + name.substr(1);
            }
            // The wait also ends when sway dies; an empty xDisplay_ then tells failure from
            // success.
            return !xDisplay_.empty() || !sway_->Running();
        },
        Milliseconds(15000));
    if (!listening || xDisplay_.empty()) {
        if (why) *why = "sway made no XWayland display; its log:\n" + Log();
        return false;
    }
    std::string command;
    // xhost has to run as sway's own user, the one XWayland already admits, and inside the
    // namespaces where the display's socket can be reached.
    for (const std::string& word :
         InSession({"setpriv", "--reuid=" + std::to_string(swayUser), "--regid=" + std::to_string(swayGroup),
                    "--clear-groups", "env", "DISPLAY=" + xDisplay_, "xhost", "+si:localuser:root"})) {
        command += "'" + word + "' ";
    }
    // Tried again until it succeeds or 15 seconds have gone by, since the socket can appear before
    // the server is ready to answer.
    if (!WaitUntil([&] { return std::system((command + ">/dev/null 2>&1").c_str()) == 0; }, Milliseconds(15000),
                   Milliseconds(100))) {
        if (why) *why = "XWayland on " + xDisplay_ + " does not admit root; sway's log:\n" + Log();
        return false;
    }
    return true;
}

// Only builds the command and runs nothing. The namespaces are found through sway's pid, so sway
// must still be running when the command is used. The "--" keeps nsenter from taking options meant
// for the program.
std::vector<std::string> SwaySession::InSession(const std::vector<std::string>& argv) const {
    std::vector<std::string> command = {"nsenter", "--target", std::to_string(Pid()), "--mount", "--net", "--"};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

// The scratch directory stays until the destructor runs, so Log still works after this.
void SwaySession::Kill() {
    if (!sway_) return;
    sway_->Signal(SIGKILL);
    sway_->WaitForExit(Milliseconds(5000));
}

SwaySession::~SwaySession() {
    if (sway_) {
        // sway gets five seconds to end by itself before it is killed. It is dealt with before the
        // directory is removed, because its sockets and log are in there.
        sway_->Signal(SIGTERM);
        if (!sway_->WaitForExit(Milliseconds(5000))) sway_->Signal(SIGKILL);
        sway_.reset();
    }
    // The directory's name is empty when mkdtemp failed. Setting the variable to anything, even an
    // empty value, keeps the files.
    if (!scratchDir_.empty() && std::getenv("VORNGL_KEEP_SERVER_LOGS") == nullptr) {
        std::error_code ignored;
        std::filesystem::remove_all(scratchDir_, ignored);
    }
}

int SwaySession::Pid() const { return sway_ ? sway_->Pid() : -1; }

// Ends in "; " so that a command can be appended directly. The exports affect just the shell
// started for that command, and without DISPLAY a client cannot end up on the X server of the
// caller.
std::string SwaySession::Environment() const {
    return "unset DISPLAY; export WAYLAND_DISPLAY='" + socket_ + "' SWAYSOCK='" + ipcSocket_ +
           "' XDG_RUNTIME_DIR='" + runtimeDir_ + "'; ";
}

int SwaySession::Run(const std::string& command) const {
    const int status = std::system((Environment() + command).c_str());
    // -1 stands for a shell that did not exit normally or could not be started; otherwise this is
    // the command's own exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Collects standard output and drops the exit status, so callers have to tell failure from the
// text, which is empty when nothing was printed.
std::string SwaySession::Output(const std::string& command) const {
    std::string text;
    if (FILE* pipe = popen((Environment() + command).c_str(), "r")) {
        char buffer[4096];
        std::size_t count;
        while ((count = fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, count);
        pclose(pipe);
    }
    return text;
}

bool SwaySession::SaveScreenshot(const std::string& path) const { return Run("grim \"" + path + "\"") == 0; }

std::optional<SwayView> SwaySession::View(const std::string& appId) const {
    // Matches the app_id of a Wayland window or the class of an X11 one and takes the first in the
    // tree. jq prints one line of fourteen fields, in exactly the order in which they are
    // extracted below; a change to one needs the same change to the other.
    const std::string query =
        "swaymsg -t get_tree | jq -r --arg id '" + appId +
        "' 'first(.. | objects | select(.app_id? == $id or .window_properties?.class? == $id)) | \"\\(.fullscreen_mode) \\(.focused) \\(.inhibit_idle) \\(.shell) \\(.border) "
        "\\(.rect.x) \\(.rect.y) \\(.rect.width) \\(.rect.height) \\(.window_rect.x) \\(.window_rect.y) "
        "\\(.window_rect.width) \\(.window_rect.height) \\(.visible)\"'";
    std::istringstream fields(Output(query));
    SwayView view;
    int fullscreenMode = 0;
    std::string focused, inhibitsIdle, visible;
    // Without a matching window the output is empty and the first extraction already fails. A line
    // such as "1 true false xdg_shell none 0 0 1280 720 0 0 1280 720 true" gives a focused
    // fullscreen view of 1280x720.
    if (!(fields >> fullscreenMode >> focused >> inhibitsIdle >> view.shell >> view.border >> view.x >> view.y >>
          view.width >> view.height >> view.contentX >> view.contentY >> view.contentWidth >> view.contentHeight >>
          visible)) {
        return std::nullopt;
    }
    // A null from jq counts as visible here, whereas focused and inhibitsIdle hold only for an
    // explicit "true".
    view.visible = visible != "false";
    view.fullscreen = fullscreenMode != 0;
    view.focused = focused == "true";
    view.inhibitsIdle = inhibitsIdle == "true";
    return view;
}

std::string SwaySession::OutputOf(const std::string& appId) const {
    // The output's name is bound before the search goes down into its windows, so the name can be
    // printed once one of them matches.
    const std::string query = "swaymsg -t get_tree | jq -r --arg id '" + appId +
                              "' 'first(.nodes[] | select(.type == \"output\") | .name as $output | .. | objects | "
                              "select(.app_id? == $id or .window_properties?.class? == $id) | $output)'";
    std::string name = Output(query);
    while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
    // No window found, whether printed as nothing or as "null", comes back as an empty string.
    return name == "null" ? "" : name;
}

OutputImage SwaySession::Screenshot() const {
    // P6: "P6 WIDTH HEIGHT 255" then RGB bytes, rows from the top.
    const std::string image = Output("grim -t ppm - 2>/dev/null");
    std::istringstream header(image);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    header >> magic >> width >> height >> maximum;
    if (magic != "P6" || width <= 0 || height <= 0 || maximum != 255) return {};
    // One whitespace byte separates the header from the pixels. For "P6\n1280 720\n255\n" reading
    // stops at offset 15, so the pixels begin at 16.
    const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
    const std::size_t count = static_cast<std::size_t>(width) * height;
    // A 1280x720 image needs 2764800 bytes after the header; a truncated one is refused, which
    // keeps the loop below inside the string.
    if (image.size() < start + count * 3) return {};
    OutputImage output;
    output.width = width;
    output.height = height;
    output.pixels.reserve(count);
    for (std::size_t at = start; at < start + count * 3; at += 3) {
        // char may be signed, and a byte of 200 would then become -56 without the cast.
        output.pixels.push_back(Pixel{static_cast<unsigned char>(image[at]), static_cast<unsigned char>(image[at + 1]),
                                      static_cast<unsigned char>(image[at + 2])});
    }
    return output;
}

std::vector<Pixel> SwaySession::OutputPixels(const std::vector<std::pair<int, int>>& points) const {
    // One screenshot serves all the points, so their colours come from the same moment and can be
    // compared.
    const OutputImage image = Screenshot();
    if (image.Empty()) return {};
    std::vector<Pixel> pixels;
    for (const auto& point : points) {
        // At a width of 1280 the valid columns are 0 to 1279. A single point outside empties the
        // whole result, so a result that is not empty has one pixel for each point, in order.
        if (point.first < 0 || point.second < 0 || point.first >= image.width || point.second >= image.height) {
            return {};
        }
        pixels.push_back(image.At(point.first, point.second));
    }
    return pixels;
}

std::string SwaySession::Log() const { return ReadFile(scratchDir_ + "/sway.log"); }

}  // namespace vorntest
