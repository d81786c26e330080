/*
 * Starts an X server for a test, optionally puts a proxy and a window manager in front of it, and
 * tears them all down in a fixed order. The server chooses its own display number and reports it
 * through a pipe; that number becomes name_, which the connection, the shell commands and the
 * manager's environment use. With the proxy, name_ is overwritten by the proxy's number before the
 * connection is opened. Sockets, configurations and logs go to scratchDir_, so it has to outlive
 * the processes. Once killed_ is set, display_ must not be touched again.
 */
#include "harness/x_server.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "harness/window_inspection.h"

namespace vorntest {

namespace {

using Clock = std::chrono::steady_clock;

// Reads the display number an X server writes on -displayfd once it is ready.
std::string ReadDisplayNumber(int fd, Milliseconds timeout) {
    // The number may arrive in pieces, so reads are joined until a newline comes, the writer
    // closes the pipe or the time is up. "7\n" gives "7"; a server that dies without writing gives
    // an empty string, which callers take as failure.
    std::string text;
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        // Waiting in slices of 50 ms lets the loop look at the deadline again; an interrupted poll
        // is simply retried.
        if (poll(&ready, 1, 50) <= 0) continue;
        char buffer[32];
        const ssize_t count = read(fd, buffer, sizeof(buffer));
        if (count <= 0) break;
        text.append(buffer, static_cast<size_t>(count));
        if (text.find('\n') != std::string::npos) break;
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// The modelines give the refresh rate as pixel clock over total size: 148.50 MHz / (2200 * 1125)
// is 60 Hz. A mode added here must fit the HorizSync and VertRefresh ranges, be listed under Modes
// and fit within Virtual. The ServerFlags keep the machine's own input devices out of the test.
const char* xorgDummyConfig = R"(Section "Device"
    Identifier "dummy-card"
    Driver "dummy"
    VideoRam 256000
EndSection
Section "Monitor"
    Identifier "dummy-monitor"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
    Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
    Modeline "1024x768" 65.00 1024 1048 1184 1344 768 771 777 806 -hsync -vsync
    Modeline "640x480" 25.18 640 656 752 800 480 490 492 525 -hsync -vsync
EndSection
Section "Screen"
    Identifier "dummy-screen"
    Device "dummy-card"
    Monitor "dummy-monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes "1920x1080" "1024x768" "640x480"
        Virtual 1920 1080
    EndSubSection
EndSection
Section "ServerLayout"
    Identifier "dummy-layout"
    Screen "dummy-screen"
EndSection
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoEnableDevices" "false"
    Option "DontVTSwitch" "true"
EndSection
)";

std::string MakeScratchDirectory() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array, and the
    // result is copied into a string before the array goes out of scope.
    char pattern[] = "/tmp/vorntest-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? made : "/tmp";
}

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out);
}

// Xlib's default handler ends the process on a protocol error. Windows can vanish between two
// requests here, so such an error must only make that request fail.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

std::unique_ptr<XServer> XServer::Start(ServerKind kind, std::string* why) {
    return Start(kind, 1920, 1080, why);
}

std::unique_ptr<XServer> XServer::StartXvfb(int width, int height, std::string* why) {
    return Start(ServerKind::Xvfb, width, height, why);
}

std::unique_ptr<XServer> XServer::Start(ServerKind kind, int width, int height, std::string* why) {
    // Returning null also destroys the half-built server, and its destructor stops the processes
    // started so far.
    auto fail = [why](const std::string& reason) {
        if (why) *why = reason;
        return std::unique_ptr<XServer>();
    };
    auto server = std::unique_ptr<XServer>(new XServer());
    server->scratchDir_ = MakeScratchDirectory();
    int displayPipe[2];
    if (pipe(displayPipe) != 0) return fail("no pipe");
    // The child inherits the write end of the pipe under the same number, so it can be named on
    // the command line.
    const std::string fd = std::to_string(displayPipe[1]);
    std::vector<std::string> argv;
    if (kind == ServerKind::Xvfb || kind == ServerKind::XvfbWithDpms) {
        if (access("/usr/bin/Xvfb", X_OK) != 0) return fail("Xvfb is not installed");
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        // Without -noreset the server would reset itself whenever its last client disconnects,
        // losing root properties between two short commands.
        argv = {"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    } else {
        // Width and height play no part in this branch: the screen comes from xorgDummyConfig.
        if (geteuid() != 0) return fail("Xorg with the dummy driver needs root");
        if (access("/usr/lib/xorg/modules/drivers/dummy_drv.so", R_OK) != 0) return fail("the dummy video driver is not installed");
        const std::string config = server->scratchDir_ + "/xorg.conf";
        const std::string configDir = server->scratchDir_ + "/conf.d";
        // Left empty on purpose: it is given as -configdir, so that only the configuration written
        // here describes the screen.
        mkdir(configDir.c_str(), 0700);
        if (!WriteFile(config, xorgDummyConfig)) return fail("cannot write the Xorg config");
        argv = {"Xorg", "-displayfd", fd, "-noreset", "-nolisten", "tcp", "-config", config, "-configdir", configDir,
                "-logfile", server->scratchDir_ + "/Xorg.log", "-novtswitch", "-sharevts"};
    }
    server->server_ = ChildProcess::Start(argv, {}, false, server->scratchDir_ + "/server.log");
    // Our copy of the write end must go before reading: otherwise the pipe would never end if the
    // server died, and the wait would last the full 15 seconds.
    close(displayPipe[1]);
    if (!server->server_) {
        close(displayPipe[0]);
        return fail("cannot start the X server");
    }
    const std::string number = ReadDisplayNumber(displayPipe[0], Milliseconds(15000));
    close(displayPipe[0]);
    if (number.empty()) return fail("the X server did not start (log in " + server->scratchDir_ + ")");
    server->name_ = ":" + number;
    // This comes before XOpenDisplay so that the test's own connection passes through the proxy
    // too. The proxy has already filled in *why when it fails.
    if (kind == ServerKind::XvfbWithDpms && !server->StartDpmsProxy(why)) return nullptr;
    server->display_ = XOpenDisplay(server->name_.c_str());
    if (server->display_ == nullptr) return fail("cannot connect to the new X server " + server->name_);
    // The handler is global to the process, so it holds for every other Xlib connection as well.
    XSetErrorHandler(IgnoreXErrors);
    return server;
}

bool XServer::StartDpmsProxy(std::string* why) {
    int displayPipe[2];
    if (pipe(displayPipe) != 0) {
        if (why) *why = "no pipe";
        return false;
    }
    // The proxy is told the real server's display and reports its own in the same way. With the
    // server on :5 and the proxy on :6, name_ goes from ":5" to ":6", and clients no longer see
    // :5.
    proxy_ = ChildProcess::Start({VORNTEST_DPMS_PROXY, name_, std::to_string(displayPipe[1])}, {}, false,
                                 scratchDir_ + "/dpms-proxy.log");
    close(displayPipe[1]);
    const std::string number = proxy_ ? ReadDisplayNumber(displayPipe[0], Milliseconds(15000)) : "";
    close(displayPipe[0]);
    if (number.empty()) {
        if (why) *why = "the DPMS proxy did not start (log in " + scratchDir_ + ")";
        return false;
    }
    name_ = ":" + number;
    return true;
}

XServer::~XServer() {
    // Clients go before what they connect to: the manager first, since tidying the root needs
    // display_, then our connection, the proxy and last the server.
    StopWindowManager();
    if (display_ && !killed_) XCloseDisplay(display_);
    if (proxy_) {
        proxy_->Signal(SIGTERM);
        if (!proxy_->WaitForExit(Milliseconds(3000))) {
            proxy_->Signal(SIGKILL);  // what it would have removed itself
            // For ":6" this is "6", naming the socket X6 and the lock .X6-lock. Left behind, they
            // would make that display number look taken.
            const std::string number = name_.substr(1);
            unlink(("/tmp/.X11-unix/X" + number).c_str());
            unlink(("/tmp/.X" + number + "-lock").c_str());
        }
        proxy_.reset();
    }
    if (server_) {
        server_->Signal(SIGTERM);
        if (!server_->WaitForExit(Milliseconds(3000))) server_->Signal(SIGKILL);
        server_.reset();
    }
    // A log path given in a failure message can be read afterwards only with this variable set,
    // because a failed start runs this destructor too.
    if (std::getenv("VORNGL_KEEP_SERVER_LOGS") == nullptr) {
        std::error_code ignored;
        std::filesystem::remove_all(scratchDir_, ignored);
    }
}

// These are also the names of the executables: StartWindowManager compares the command's file name
// with them to decide on a private home and a session bus, so the two must stay equal.
const char* NameOf(WindowManagerKind kind) {
    switch (kind) {
        case WindowManagerKind::Openbox: return "openbox";
        case WindowManagerKind::Xfwm4: return "xfwm4";
        case WindowManagerKind::I3: return "i3";
        case WindowManagerKind::Metacity: return "metacity";
        case WindowManagerKind::Mutter: return "mutter";
        case WindowManagerKind::Twm: return "twm";
        case WindowManagerKind::Enlightenment: return "enlightenment_start";
    }
    return "?";
}

namespace {

// No bar (it would need i3status) and no key bindings: the tests drive everything.
const char* i3Config = "# i3 config file (v4)\nfont pango:DejaVu Sans 8\n";

// Building the i3 command also writes its configuration file, so scratchDir must exist by then. An
// unknown kind gives an empty command, which StartWindowManager refuses.
std::vector<std::string> WindowManagerCommand(WindowManagerKind kind, const std::string& scratchDir) {
    switch (kind) {
        case WindowManagerKind::Openbox:
            return {"openbox", "--sm-disable"};
        case WindowManagerKind::Xfwm4:
            return {"xfwm4", "--sm-client-disable"};
        case WindowManagerKind::I3: {
            const std::string config = scratchDir + "/i3.config";
            WriteFile(config, i3Config);
            return {"i3", "-c", config};
        }
        case WindowManagerKind::Metacity:
            return {"metacity", "--sm-disable"};
        case WindowManagerKind::Mutter:
            return {"mutter", "--x11", "--replace", "--sm-disable"};
        case WindowManagerKind::Twm:
            return {"twm"};  // HOME is private: Debian's system.twmrc
        case WindowManagerKind::Enlightenment:
            return {"enlightenment_start", "-profile", "standard"};  // the launcher: E refuses to start alone
    }
    return {};
}

// xfwm4 reads its settings from xfconfd, which the session bus starts on demand;
// without a bus it gives up and never manages a window (Enlightenment's launcher
// wants one too). Every run gets a bus of its
// own, so that no manager talks to the desktop's; accessibility stays off, or GTK
// would start a second bus for it.
std::unique_ptr<ChildProcess> StartSessionBus(const std::string& scratchDir, std::string* address) {
    const std::string socket = scratchDir + "/wm-bus";
    *address = "unix:path=" + socket;
    // With --nofork the daemon stays our direct child, so signals sent through the returned object
    // reach it. The socket file appearing is the sign that it listens.
    auto bus = ChildProcess::Start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + *address},
                                   {}, false, scratchDir + "/wm-bus.log");
    struct stat info {};
    if (!bus || !WaitUntil([&] { return stat(socket.c_str(), &info) == 0; }, Milliseconds(10000))) return nullptr;
    return bus;
}

}  // namespace

bool XServer::StartWindowManager(WindowManagerKind kind) {
    // twm never sets the EWMH check; waiting for it would use up the 10 seconds and report
    // failure.
    return StartWindowManager(WindowManagerCommand(kind, scratchDir_), kind != WindowManagerKind::Twm);
}

bool XServer::StartWindowManager(const std::vector<std::string>& command, bool setsEwmhCheck) {
    if (command.empty()) return false;
    const std::string home = scratchDir_ + "/wm-home";
    mkdir(home.c_str(), 0700);
    // "/usr/bin/xfwm4" becomes "xfwm4", so a test's own command with a full path gets the same log
    // name, home and bus as the built-in kind.
    const std::string name = std::filesystem::path(command.front()).filename().string();
    windowManagerLog_ = scratchDir_ + "/" + name + ".log";
    std::vector<std::string> environment{DisplayEnv(), "XDG_CONFIG_HOME=" + home, "XDG_CACHE_HOME=" + home,
                                         "XDG_DATA_HOME=" + home, "XDG_RUNTIME_DIR=" + home};
    // twm reads no ~/.twmrc there; Enlightenment keeps its profile in ~/.e.
    const bool privateHome = name == NameOf(WindowManagerKind::Twm) || name == NameOf(WindowManagerKind::Enlightenment);
    if (privateHome) environment.push_back("HOME=" + home);
    if (name == NameOf(WindowManagerKind::Xfwm4) || name == NameOf(WindowManagerKind::Enlightenment)) {
        std::string address;
        windowManagerBus_ = StartSessionBus(scratchDir_, &address);
        if (!windowManagerBus_) return false;
        environment.insert(environment.end(), {"DBUS_SESSION_BUS_ADDRESS=" + address, "NO_AT_BRIDGE=1"});
    }
    windowManager_ = ChildProcess::Start(command, environment, false, windowManagerLog_);
    if (!windowManager_) return false;
    // The supporting-WM property appears before openbox manages new windows: the
    // manager is ready once a probe window of ours has been given WM_STATE.
    if (setsEwmhCheck &&
        !WaitUntil([&] { return !WindowProperty(display_, DefaultRootWindow(display_), "_NET_SUPPORTING_WM_CHECK").empty(); },
                   Milliseconds(10000))) {
        // The manager is still held in windowManager_, so its log can be read and
        // StopWindowManager or the destructor ends it.
        return false;
    }
    bool managed = false;
    // Each attempt maps a new window, since one mapped while the manager is still starting may be
    // missed. 50 attempts of 200 ms give it about 10 seconds.
    for (int attempt = 0; attempt < 50 && !managed; ++attempt) {
        Window probe = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 8, 8, 0, 0, 0);
        // A position of the user's own: twm would otherwise wait for a click to place it.
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        hints.width = hints.height = 8;
        XSetWMNormalHints(display_, probe, &hints);
        XMapWindow(display_, probe);
        XSync(display_, False);
        managed = WaitUntil([&] { return !WindowProperty(display_, probe, "WM_STATE").empty(); }, Milliseconds(200));
        XDestroyWindow(display_, probe);
        // Sends the destroy request now; otherwise it could wait in Xlib's buffer and leave the
        // probe on the screen when the test begins.
        XSync(display_, False);
    }
    return managed;
}

std::string XServer::WindowManagerLog() const {
    // The path is kept when the manager stops, so the log of the last one started can still be
    // read.
    std::ifstream in(windowManagerLog_, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text;
}

void XServer::StopWindowManager(int signalNumber, RootAfterManager root) {
    if (!windowManager_) return;
    windowManager_->Signal(signalNumber);
    if (!windowManager_->WaitForExit(Milliseconds(3000))) windowManager_->Signal(SIGKILL);
    windowManager_.reset();
    // The bus outlives the manager, which may still use it while shutting down.
    if (windowManagerBus_) {
        windowManagerBus_->Signal(SIGTERM);
        if (!windowManagerBus_->WaitForExit(Milliseconds(3000))) windowManagerBus_->Signal(SIGKILL);
        windowManagerBus_.reset();
    }
    if (killed_ || root == RootAfterManager::AsLeft) return;
    // A manager ended by a signal may leave this property behind, and the next StartWindowManager
    // would take it for the new manager's sign of readiness. Deleting a property that is not there
    // is no error.
    XDeleteProperty(display_, DefaultRootWindow(display_), XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False));
    XSync(display_, False);
}

void XServer::Kill() {
    if (!server_ || killed_) return;
    // Set first, so that StopWindowManager and the destructor leave display_ alone from here on.
    killed_ = true;
    server_->Signal(SIGKILL);
    server_->WaitForExit(Milliseconds(5000));
    // Xlib would call its fatal I/O error handler on any further use of the
    // connection, closing included: it is left as it is until the process ends.
}

int XServer::Run(const std::string& command) const {
    const std::string line = "DISPLAY=" + name_ + " " + command;
    const int status = std::system(line.c_str());
    // A command that exits with 3 gives 3; one ended by a signal, or a shell that could not be
    // started, gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string XServer::Output(const std::string& command) const {
    const std::string line = "DISPLAY=" + name_ + " " + command;
    std::string text;
    // Reads to the end of the output before pclose waits for the command. Its exit status and
    // standard error are not returned, and a failed popen looks like a command that printed
    // nothing.
    if (FILE* pipe = popen(line.c_str(), "r")) {
        char buffer[4096];
        size_t count;
        while ((count = fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, count);
        pclose(pipe);
    }
    return text;
}

}  // namespace vorntest
