#include "harness/sway_session.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vorntest {

namespace {

// sway refuses root; nobody owns nothing else a test could disturb.
constexpr uid_t swayUser = 65534;
constexpr gid_t swayGroup = 65534;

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
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(runtimeDir, ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("sway-ipc.", 0) == 0 && name.size() > 5 && name.substr(name.size() - 5) == ".sock") {
            return entry.path().string();
        }
    }
    return "";
}

}  // namespace

std::unique_ptr<SwaySession> SwaySession::Start(std::string* why, const std::string& extraConfig) {
    auto fail = [why](const std::string& reason) {
        if (why) *why = reason;
        return std::unique_ptr<SwaySession>();
    };
    if (access("/usr/bin/sway", X_OK) != 0) return fail("sway is not installed");
    if (access("/usr/bin/setpriv", X_OK) != 0) return fail("setpriv is not installed");
    auto session = std::unique_ptr<SwaySession>(new SwaySession());
    char pattern[] = "/tmp/vorntest-sway-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return fail("no scratch directory");
    session->scratchDir_ = pattern;
    // nobody must reach its runtime directory through the scratch directory, and
    // only nobody may enter the runtime directory itself, as sway insists.
    chmod(session->scratchDir_.c_str(), 0755);
    session->runtimeDir_ = session->scratchDir_ + "/runtime";
    if (mkdir(session->runtimeDir_.c_str(), 0700) != 0 ||
        chown(session->runtimeDir_.c_str(), swayUser, swayGroup) != 0) {
        return fail("no runtime directory for sway");
    }
    const std::string config = session->scratchDir_ + "/config";
    const std::string output = "HEADLESS-1";
    if (!WriteFile(config, "xwayland disable\noutput " + output + " mode " + std::to_string(session->outputWidth_) +
                               "x" + std::to_string(session->outputHeight_) + "\n" + extraConfig + "\n")) {
        return fail("cannot write sway's configuration");
    }
    const std::string log = session->scratchDir_ + "/sway.log";
    // setpriv and env exec, so the child's pid is sway's own.
    session->sway_ = ChildProcess::Start(
        {"setpriv", "--reuid=" + std::to_string(swayUser), "--regid=" + std::to_string(swayGroup), "--clear-groups",
         "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SWAYSOCK", "sway", "-c", config},
        {"XDG_RUNTIME_DIR=" + session->runtimeDir_, "HOME=" + session->scratchDir_, "WLR_BACKENDS=headless",
         "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_HEADLESS_OUTPUTS=1"},
        false, log);
    if (!session->sway_) return fail("cannot start sway");
    SwaySession* started = session.get();
    const bool up = WaitUntil(
        [&] {
            if (!started->sway_->Running()) return true;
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
    return session;
}

SwaySession::~SwaySession() {
    if (sway_) {
        sway_->Signal(SIGTERM);
        if (!sway_->WaitForExit(Milliseconds(5000))) sway_->Signal(SIGKILL);
        sway_.reset();
    }
    if (!scratchDir_.empty() && std::getenv("VORNGL_KEEP_SERVER_LOGS") == nullptr) {
        std::error_code ignored;
        std::filesystem::remove_all(scratchDir_, ignored);
    }
}

int SwaySession::Pid() const { return sway_ ? sway_->Pid() : -1; }

std::string SwaySession::Environment() const {
    return "unset DISPLAY; export WAYLAND_DISPLAY='" + socket_ + "' SWAYSOCK='" + ipcSocket_ +
           "' XDG_RUNTIME_DIR='" + runtimeDir_ + "'; ";
}

int SwaySession::Run(const std::string& command) const {
    const int status = std::system((Environment() + command).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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
    const std::string query =
        "swaymsg -t get_tree | jq -r --arg id '" + appId +
        "' 'first(.. | objects | select(.app_id? == $id)) | \"\\(.fullscreen_mode) \\(.focused) \\(.inhibit_idle) \\(.shell) \\(.border) "
        "\\(.rect.x) \\(.rect.y) \\(.rect.width) \\(.rect.height) \\(.window_rect.x) \\(.window_rect.y) "
        "\\(.window_rect.width) \\(.window_rect.height)\"'";
    std::istringstream fields(Output(query));
    SwayView view;
    int fullscreenMode = 0;
    std::string focused, inhibitsIdle;
    if (!(fields >> fullscreenMode >> focused >> inhibitsIdle >> view.shell >> view.border >> view.x >> view.y >>
          view.width >> view.height >> view.contentX >> view.contentY >> view.contentWidth >> view.contentHeight)) {
        return std::nullopt;
    }
    view.fullscreen = fullscreenMode != 0;
    view.focused = focused == "true";
    view.inhibitsIdle = inhibitsIdle == "true";
    return view;
}

std::vector<Pixel> SwaySession::OutputPixels(const std::vector<std::pair<int, int>>& points) const {
    // P6: "P6 WIDTH HEIGHT 255" then RGB bytes, rows from the top.
    const std::string image = Output("grim -t ppm - 2>/dev/null");
    std::istringstream header(image);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    header >> magic >> width >> height >> maximum;
    if (magic != "P6" || width <= 0 || height <= 0 || maximum != 255) return {};
    const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
    if (image.size() < start + static_cast<std::size_t>(width) * height * 3) return {};
    std::vector<Pixel> pixels;
    for (const auto& point : points) {
        if (point.first < 0 || point.second < 0 || point.first >= width || point.second >= height) return {};
        const std::size_t at = start + (static_cast<std::size_t>(point.second) * width + point.first) * 3;
        pixels.push_back(Pixel{static_cast<unsigned char>(image[at]), static_cast<unsigned char>(image[at + 1]),
                               static_cast<unsigned char>(image[at + 2])});
    }
    return pixels;
}

std::string SwaySession::Log() const { return ReadFile(scratchDir_ + "/sway.log"); }

}  // namespace vorntest
