/*
 * Starts private X servers, window managers and other programs as child processes, and watches and
 * drives their windows through Xlib. ChildProcess does the forking, redirecting and reaping.
 * XServer builds on it: it starts a server, learns its display number through a pipe and connects,
 * and a window manager can be started after that. The free functions work on such a connection:
 * they find windows by title, read pixels off the root window and send keys through XTest. Waiting
 * for windows, exits and managers goes through WaitUntil, which polls against a deadline.
 */
#include "tests/support/x_session.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace vorntest {

namespace {

using Clock = std::chrono::steady_clock;

// The pointers lead into the given strings, so the vector must outlive them unchanged. The null at
// the end is what execvp stops at: two arguments give three pointers.
std::vector<char*> CStrings(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Reads the display number an X server writes on -displayfd once it is ready.
std::string ReadDisplayNumber(int fd, Milliseconds timeout) {
    // Gives the text without its line end, so "99\n" becomes "99". It stays empty when the server
    // ends or the time passes before anything was written.
    std::string text;
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        // Short polls of 50 ms bring the loop back to its deadline even when the server stays
        // silent.
        if (poll(&ready, 1, 50) <= 0) continue;
        char buffer[32];
        const ssize_t count = read(fd, buffer, sizeof(buffer));
        // End of file means that no process holds the write end any more, so the server has gone
        // and waiting on is useless.
        if (count <= 0) break;
        text.append(buffer, static_cast<size_t>(count));
        if (text.find('\n') != std::string::npos) break;
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// The first entry of Modes is the one the server starts in; the smaller two are there to be
// switched to. Device detection is off so that the server leaves the machine's own keyboard and
// mouse alone, and keys come through XTest instead.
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
    char pattern[] = "/tmp/vorntest-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? made : "/tmp";
}

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out);
}

// Gives a property as text whatever its type: bytes as they are, 32-bit items as decimal numbers
// joined by commas, such as "1,1,20,5". A missing property, an empty one and a window that is gone
// all give "". The length asked for counts 32-bit units, so up to 262144 bytes are read.
std::string TextProperty(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1 << 16, False, AnyPropertyType, &type, &format, &count,
                           &remaining, &data) != Success ||
        data == nullptr) {
        return "";
    }
    std::string text;
    if (format == 8) {
        text.assign(reinterpret_cast<char*>(data), count);
    } else if (format == 32) {
        // Xlib hands out 32-bit items as an array of long, which takes 8 bytes an item on 64-bit
        // Linux. Reading them as 32-bit integers would mix in the padding.
        const long* values = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            if (i) text += ",";
            text += std::to_string(static_cast<unsigned long>(values[i]));
        }
    }
    XFree(data);
    return text;
}

// The UTF-8 name of the newer convention goes first; the old WM_NAME is the fallback for clients
// that set nothing else.
std::string WindowTitle(Display* display, Window window) {
    std::string title = TextProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False));
    if (title.empty()) title = TextProperty(display, window, XA_WM_NAME);
    return title;
}

// Collects the windows with this title below parent, topmost first.
void SearchTitle(Display* display, Window parent, const std::string& title, int depth, std::vector<Window>* found) {
    // The depth counts the levels still to go below this one, so a start with 3 looks at four
    // levels under the root. That reaches a client inside a manager's nested frames. A window that
    // matches is not searched further.
    Window root = 0, parentOut = 0, *children = nullptr;
    unsigned int count = 0;
    // A window may vanish between being listed and being asked about; its branch is then left out.
    if (!XQueryTree(display, parent, &root, &parentOut, &children, &count)) return;
    // XQueryTree lists children from bottom to top, hence the walk backwards. Testing before the
    // decrement keeps the unsigned index from wrapping when there are no children.
    for (unsigned int i = count; i-- > 0;) {  // topmost first
        if (WindowTitle(display, children[i]) == title) {
            found->push_back(children[i]);
        } else if (depth > 0) {
            SearchTitle(display, children[i], title, depth - 1, found);
        }
    }
    if (children) XFree(children);
}

// Xlib's default handler ends the process on an error. The windows watched here belong to other
// programs and can go at any moment, so errors are swallowed and the calls' own results tell of
// the failure.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// PNG stores numbers with the highest byte first: 1024 goes out as 00 00 04 00.
void PutBigEndian(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// The length counts the data alone, while the checksum covers the type and the data. That is why
// the two are joined before crc32 runs.
void PutChunk(std::string& png, const char* type, const std::string& data) {
    PutBigEndian(png, static_cast<uint32_t>(data.size()));
    std::string typed = std::string(type, 4) + data;
    png += typed;
    PutBigEndian(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                                  static_cast<uInt>(typed.size()))));
}

// Expects width times height pixels, row after row from the top. Each row takes one filter byte
// and three bytes a pixel, so 200x100 pixels make 100 * 601 = 60100 bytes before compression.
bool WritePng(const std::string& path, int width, int height, const std::vector<Pixel>& pixels) {
    std::string raw;
    raw.reserve(static_cast<size_t>(height) * (width * 3 + 1));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < width; ++x) {
            const Pixel& p = pixels[static_cast<size_t>(y) * width + x];
            raw.push_back(static_cast<char>(p.red));
            raw.push_back(static_cast<char>(p.green));
            raw.push_back(static_cast<char>(p.blue));
        }
    }
    // compressBound gives the worst case, so the buffer is large enough for any input. compress2
    // then overwrites packedSize with the real length, to which the buffer is cut.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&packed[0]), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), 6) != Z_OK) {
        return false;
    }
    packed.resize(packedSize);
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    PutBigEndian(header, static_cast<uint32_t>(width));
    PutBigEndian(header, static_cast<uint32_t>(height));
    // The length is given because the text holds zero bytes: built from a plain C string it would
    // end after the second byte, and the header would miss its 13 bytes.
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", "");
    std::ofstream out(path, std::ios::binary);
    out << png;
    return static_cast<bool>(out);
}

// Scales each channel to 0..255 by its mask, so screens of other depths compare alike. With a
// 5-bit red mask of 0xF800 the shift is 11 and the maximum 31, so a raw 15 becomes 15 * 255 / 31 =
// 123. With 8 bits the value stays as it is.
Pixel PixelOf(XImage* image, int x, int y) {
    const unsigned long value = XGetPixel(image, x, y);
    auto channel = [value](unsigned long mask) {
        // Must come before the loop below, which looks for a set bit and would find none in an
        // empty mask.
        if (mask == 0) return 0;
        int shift = 0;
        while (((mask >> shift) & 1) == 0) ++shift;
        const unsigned long bits = mask >> shift;
        return static_cast<int>(((value & mask) >> shift) * 255 / bits);
    };
    return Pixel{channel(image->red_mask), channel(image->green_mask), channel(image->blue_mask)};
}

}  // namespace

// ---------------------------------------------------------------------------
// ChildProcess
// ---------------------------------------------------------------------------
std::unique_ptr<ChildProcess> ChildProcess::Start(const std::vector<std::string>& argv,
                                                  const std::vector<std::string>& environment, bool captureStderr,
                                                  const std::string& logPath) {
    int pipeFds[2] = {-1, -1};
    // Close-on-exec keeps the original pipe ends out of the started program. The copy that dup2
    // makes on stderr does not inherit the flag and stays open.
    if (captureStderr && pipe2(pipeFds, O_CLOEXEC) != 0) return nullptr;
    const pid_t pid = fork();
    if (pid < 0) return nullptr;
    if (pid == 0) {
        // Linux ties this signal to the thread that forked, not to the whole process, so children
        // should be started from a thread that outlives them.
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // a crashed test leaves nothing behind
        if (!logPath.empty()) {
            // Appending keeps what an earlier child wrote to the same log, such as a window
            // manager started a second time.
            const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (log >= 0) {
                dup2(log, STDOUT_FILENO);
                dup2(log, STDERR_FILENO);
            }
        }
        // Comes after the log so that capturing wins for stderr, while stdout still goes to the
        // log.
        if (captureStderr) dup2(pipeFds[1], STDERR_FILENO);
        // A program that reads its input gets end of file at once instead of taking the test's
        // terminal.
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) dup2(devNull, STDIN_FILENO);
        // putenv keeps the pointer instead of copying; the strings live on in the child's memory
        // until the exec. An entry without "=" removes the variable. Since this runs before
        // execvp, a PATH given here also decides where the program is looked for.
        for (const std::string& assignment : environment) putenv(const_cast<char*>(assignment.c_str()));
        std::vector<char*> args = CStrings(argv);
        execvp(args[0], args.data());
        // Reached just when execvp failed, as it does not return otherwise. Leaving by _exit skips
        // the exit handlers and stream buffers copied from the test process, and 127 is the status
        // a shell gives for a command not found.
        std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
        _exit(127);
    }
    auto child = std::unique_ptr<ChildProcess>(new ChildProcess());
    child->pid_ = pid;
    if (captureStderr) {
        // The parent's copy of the write end must go, or reading would never meet end of file. The
        // read end is non-blocking so that Stderr can be asked while the child still runs.
        close(pipeFds[1]);
        child->stderrPipe_ = pipeFds[0];
        fcntl(child->stderrPipe_, F_SETFL, O_NONBLOCK);
    }
    return child;
}

// A child still running is killed and then waited for, so that it does not stay behind as a
// zombie. Just the child itself gets the signal, not processes it started.
ChildProcess::~ChildProcess() {
    if (Running()) {
        kill(pid_, SIGKILL);
        WaitForExit(Milliseconds(5000));
    }
    if (stderrPipe_ >= 0) close(stderrPipe_);
}

bool ChildProcess::Running() {
    // Once a status is stored the child has been reaped and its pid may be given to another
    // process, so waitpid must not be asked again.
    if (status_) return false;
    int raw = 0;
    const pid_t result = waitpid(pid_, &raw, WNOHANG);
    if (result == pid_) {
        // Death by a signal is told as a shell tells it: exit(3) gives 3, SIGKILL gives 128 + 9 =
        // 137.
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return false;
    }
    return result == 0;
}

// Running does the reaping, so polling it is also what fills in the status. An empty result means
// the child had not ended in time.
std::optional<int> ChildProcess::WaitForExit(Milliseconds timeout) {
    WaitUntil([this] { return !Running(); }, timeout, Milliseconds(5));
    return status_;
}

void ChildProcess::Signal(int signalNumber) {
    // Running is asked first so that a pid already reaped is not signalled.
    if (Running()) kill(pid_, signalNumber);
}

// Adds what the pipe holds now to what was read before and gives all of it, so repeated calls lose
// nothing. The loop ends both when the pipe is empty for the moment and at end of file.
std::string ChildProcess::Stderr() {
    if (stderrPipe_ >= 0) {
        char buffer[4096];
        ssize_t count;
        while ((count = read(stderrPipe_, buffer, sizeof(buffer))) > 0) stderrText_.append(buffer, static_cast<size_t>(count));
    }
    return stderrText_;
}

// ---------------------------------------------------------------------------
// XServer
// ---------------------------------------------------------------------------
std::unique_ptr<XServer> XServer::Start(ServerKind kind, std::string* why) {
    // Whatever was built so far is destroyed when Start returns with this, so the destructor has
    // to cope with a server that has no process or no connection yet.
    auto fail = [why](const std::string& reason) {
        if (why) *why = reason;
        return std::unique_ptr<XServer>();
    };
    auto server = std::unique_ptr<XServer>(new XServer());
    server->scratchDir_ = MakeScratchDirectory();
    int displayPipe[2];
    // Plain pipe without close-on-exec, since the server must inherit the write end whose number
    // it is given in its arguments.
    if (pipe(displayPipe) != 0) return fail("no pipe");
    const std::string fd = std::to_string(displayPipe[1]);
    std::vector<std::string> argv;
    if (kind == ServerKind::Xvfb) {
        if (access("/usr/bin/Xvfb", X_OK) != 0) return fail("Xvfb is not installed");
        // With -displayfd the server picks a free display number itself, so runs side by side do
        // not clash. With -noreset it keeps its state when the last client leaves.
        argv = {"Xvfb", "-displayfd", fd, "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"};
    } else {
        if (geteuid() != 0) return fail("Xorg with the dummy driver needs root");
        if (access("/usr/lib/xorg/modules/drivers/dummy_drv.so", R_OK) != 0) return fail("the dummy video driver is not installed");
        const std::string config = server->scratchDir_ + "/xorg.conf";
        // An empty folder takes the place of the system's configuration folder, so that the
        // machine's own snippets do not change the dummy setup.
        const std::string configDir = server->scratchDir_ + "/conf.d";
        mkdir(configDir.c_str(), 0700);
        if (!WriteFile(config, xorgDummyConfig)) return fail("cannot write the Xorg config");
        argv = {"Xorg", "-displayfd", fd, "-noreset", "-nolisten", "tcp", "-config", config, "-configdir", configDir,
                "-logfile", server->scratchDir_ + "/Xorg.log", "-novtswitch", "-sharevts"};
    }
    server->server_ = ChildProcess::Start(argv, {}, false, server->scratchDir_ + "/server.log");
    // Closed before the read below: while this process held the write end, a server that died at
    // once would bring no end of file, and the full 15 seconds would pass.
    close(displayPipe[1]);
    if (!server->server_) {
        close(displayPipe[0]);
        return fail("cannot start the X server");
    }
    const std::string number = ReadDisplayNumber(displayPipe[0], Milliseconds(15000));
    close(displayPipe[0]);
    if (number.empty()) return fail("the X server did not start (log in " + server->scratchDir_ + ")");
    server->name_ = ":" + number;
    server->display_ = XOpenDisplay(server->name_.c_str());
    if (server->display_ == nullptr) return fail("cannot connect to the new X server " + server->name_);
    // The handler holds for the whole process, so it also covers other connections the tests open.
    XSetErrorHandler(IgnoreXErrors);
    return server;
}

XServer::~XServer() {
    // The order matters: stopping the manager still uses the connection, and the connection is
    // closed while the server is there to answer. After Kill it must not be touched.
    StopWindowManager();
    if (display_ && !killed_) XCloseDisplay(display_);
    if (server_) {
        // SIGTERM first, as it lets the server remove its lock file and socket; SIGKILL follows
        // when 3 seconds were not enough.
        server_->Signal(SIGTERM);
        if (!server_->WaitForExit(Milliseconds(3000))) server_->Signal(SIGKILL);
        server_.reset();
    }
    if (std::getenv("VORNGL_KEEP_SERVER_LOGS") == nullptr) {
        std::error_code ignored;
        std::filesystem::remove_all(scratchDir_, ignored);
    }
}

const char* NameOf(WindowManagerKind kind) {
    switch (kind) {
        case WindowManagerKind::Openbox: return "openbox";
        case WindowManagerKind::Xfwm4: return "xfwm4";
        case WindowManagerKind::I3: return "i3";
        case WindowManagerKind::Metacity: return "metacity";
        case WindowManagerKind::Mutter: return "mutter";
    }
    return "?";
}

namespace {

// No bar (it would need i3status) and no key bindings: the tests drive everything.
const char* i3Config = "# i3 config file (v4)\nfont pango:DejaVu Sans 8\n";

// For i3 this also writes the configuration file that the command names. Session management is
// turned off where a switch for it is given, so that no saved session comes into play.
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
    }
    return {};
}

// xfwm4 reads its settings from xfconfd, which the session bus starts on demand;
// without a bus it gives up and never manages a window. Every run gets a bus of its
// own, so that no manager talks to the desktop's; accessibility stays off, or GTK
// would start a second bus for it.
std::unique_ptr<ChildProcess> StartSessionBus(const std::string& scratchDir, std::string* address) {
    const std::string socket = scratchDir + "/wm-bus";
    *address = "unix:path=" + socket;
    // With --nofork the daemon stays the very process that ChildProcess watches; one that went to
    // the background could not be stopped through it. The socket's file appearing is the sign that
    // clients may connect.
    auto bus = ChildProcess::Start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + *address},
                                   {}, false, scratchDir + "/wm-bus.log");
    struct stat info {};
    if (!bus || !WaitUntil([&] { return stat(socket.c_str(), &info) == 0; }, Milliseconds(10000))) return nullptr;
    return bus;
}

}  // namespace

bool XServer::StartWindowManager(WindowManagerKind kind) {
    // The manager's settings, caches and data go to a folder of the server's own, so the user's
    // desktop configuration neither affects the tests nor is changed by them.
    const std::string home = scratchDir_ + "/wm-home";
    mkdir(home.c_str(), 0700);
    windowManagerLog_ = scratchDir_ + "/" + NameOf(kind) + ".log";
    std::vector<std::string> environment{DisplayEnv(), "XDG_CONFIG_HOME=" + home, "XDG_CACHE_HOME=" + home,
                                         "XDG_DATA_HOME=" + home, "XDG_RUNTIME_DIR=" + home};
    if (kind == WindowManagerKind::Xfwm4) {
        std::string address;
        windowManagerBus_ = StartSessionBus(scratchDir_, &address);
        if (!windowManagerBus_) return false;
        environment.insert(environment.end(), {"DBUS_SESSION_BUS_ADDRESS=" + address, "NO_AT_BRIDGE=1"});
    }
    windowManager_ = ChildProcess::Start(WindowManagerCommand(kind, scratchDir_), environment, false,
                                         windowManagerLog_);
    if (!windowManager_) return false;
    // The supporting-WM property appears before openbox manages new windows: the
    // manager is ready once a probe window of ours has been given WM_STATE.
    const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    if (!WaitUntil([&] { return !TextProperty(display_, DefaultRootWindow(display_), check).empty(); },
                   Milliseconds(10000))) {
        return false;
    }
    const Atom wmState = XInternAtom(display_, "WM_STATE", False);
    bool managed = false;
    // Each round maps a fresh probe, because one mapped too early may never be taken over. Fifty
    // rounds of 200 ms allow about 10 seconds. The probe is destroyed each time so that tests do
    // not meet it.
    for (int attempt = 0; attempt < 50 && !managed; ++attempt) {
        Window probe = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 8, 8, 0, 0, 0);
        XMapWindow(display_, probe);
        XSync(display_, False);
        managed = WaitUntil([&] { return !TextProperty(display_, probe, wmState).empty(); }, Milliseconds(200));
        XDestroyWindow(display_, probe);
        XSync(display_, False);
    }
    return managed;
}

std::string XServer::WindowManagerLog() const {
    std::ifstream in(windowManagerLog_, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text;
}

void XServer::StopWindowManager(int signalNumber) {
    if (!windowManager_) return;
    // The signal is the caller's choice, so a test can end the manager politely or as a crash
    // would. The bus goes after the manager that uses it.
    windowManager_->Signal(signalNumber);
    if (!windowManager_->WaitForExit(Milliseconds(3000))) windowManager_->Signal(SIGKILL);
    windowManager_.reset();
    if (windowManagerBus_) {
        windowManagerBus_->Signal(SIGTERM);
        if (!windowManagerBus_->WaitForExit(Milliseconds(3000))) windowManagerBus_->Signal(SIGKILL);
        windowManagerBus_.reset();
    }
    if (killed_) return;
    // A manager that was killed may leave this property behind, and the next StartWindowManager
    // would take it as a sign that the new one is up.
    XDeleteProperty(display_, DefaultRootWindow(display_), XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False));
    XSync(display_, False);
}

void XServer::Kill() {
    if (!server_ || killed_) return;
    // From here on the flag keeps StopWindowManager and the destructor off the dead connection,
    // and makes a second Kill do nothing.
    killed_ = true;
    server_->Signal(SIGKILL);
    server_->WaitForExit(Milliseconds(5000));
    // Xlib would call its fatal I/O error handler on any further use of the
    // connection, closing included: it is left as it is until the process ends.
}

// The command goes to a shell as it stands, with DISPLAY set in front of it. In "a | b" just the
// first command gets the variable. The result is the exit status, or -1 when the shell did not
// exit normally.
int XServer::Run(const std::string& command) const {
    const std::string line = "DISPLAY=" + name_ + " " + command;
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Collects standard output alone; the exit status is dropped, so a command that fails shows just
// by what it printed.
std::string XServer::Output(const std::string& command) const {
    const std::string line = "DISPLAY=" + name_ + " " + command;
    std::string text;
    if (FILE* pipe = popen(line.c_str(), "r")) {
        char buffer[4096];
        size_t count;
        while ((count = fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, count);
        pclose(pipe);
    }
    return text;
}

// ---------------------------------------------------------------------------
// Looking at windows
// ---------------------------------------------------------------------------
bool WaitUntil(const std::function<bool()>& predicate, Milliseconds timeout, Milliseconds step) {
    // The condition is tested before the clock, so a zero timeout still tests it once and a late
    // success at the deadline counts. With 100 ms and steps of 50 the tests fall at about 0, 50
    // and 100 ms.
    const auto deadline = Clock::now() + timeout;
    while (true) {
        if (predicate()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(step);
    }
}

std::vector<Window> FindWindowsByTitle(Display* display, const std::string& title) {
    XSync(display, False);
    std::vector<Window> found;
    SearchTitle(display, DefaultRootWindow(display), title, 3, &found);
    return found;
}

Window FindWindowByTitle(Display* display, const std::string& title) {
    const std::vector<Window> found = FindWindowsByTitle(display, title);
    return found.empty() ? 0 : found.front();
}

Window WaitForWindow(Display* display, const std::string& title, Milliseconds timeout) {
    Window found = 0;
    // Each round searches by title again, since a program may replace its window. When the time
    // runs out the last search's result is returned: 0, or a window that has the title but is not
    // viewable yet.
    WaitUntil([&] { return (found = FindWindowByTitle(display, title)) != 0 && IsWindowViewable(display, found); }, timeout);
    return found;
}

bool IsWindowViewable(Display* display, Window window) {
    XWindowAttributes attributes;
    // IsViewable asks for more than a mapped window: its ancestors must be mapped too, so a client
    // in a frame still hidden does not count.
    return window != 0 && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

Window FocusedWindow(Display* display) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    // PointerRoot is a mode and not a window, and is turned into 0 like the state without any
    // focus.
    return focus == PointerRoot ? 0 : focus;
}

namespace {
// The server's time now: the stamp of a PropertyNotify that a zero-length change of a
// property of a window made for the purpose brings.
Time ServerTime(Display* display) {
    XSetWindowAttributes attributes = {};
    // The mask is set as the window is made, before the property changes, or XWindowEvent below
    // would wait for an event never sent. Appending zero bytes changes nothing yet still brings
    // the event.
    attributes.event_mask = PropertyChangeMask;
    const Window probe = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, CopyFromParent,
                                       InputOnly, CopyFromParent, CWEventMask, &attributes);
    const unsigned char nothing = 0;
    XChangeProperty(display, probe, XA_WM_NAME, XA_STRING, 8, PropModeAppend, &nothing, 0);
    XEvent event;
    XWindowEvent(display, probe, PropertyChangeMask, &event);
    XDestroyWindow(display, probe);
    XSync(display, False);
    return event.xproperty.time;
}
}  // namespace

void AskWindowManagerToClose(Display* display, Window window) {
    constexpr long sourceIsPager = 2;  // a user's request through the desktop
    XEvent request = {};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
    request.xclient.format = 32;
    request.xclient.data.l[0] = static_cast<long>(ServerTime(display));
    request.xclient.data.l[1] = sourceIsPager;
    // Sent to the root with these two masks, the request reaches the window manager, which then
    // decides how to close the window. Without a manager nobody acts on it.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &request);
    XSync(display, False);
}

void SendDeleteWindow(Display* display, Window window) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // Goes straight to the window, past the manager. With an empty mask the server delivers it to
    // the client that created the window, whatever events that client selected.
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

Window TopLevelOf(Display* display, Window window) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    // Climbs until the parent is the root: that gives the manager's frame for a managed window and
    // the window itself otherwise. The child list is allocated anew on each step and freed even
    // though it is not used.
    while (XQueryTree(display, window, &root, &parent, &children, &count)) {
        if (children) XFree(children);
        if (parent == root || parent == 0) return window;
        window = parent;
    }
    return window;
}

Geometry WindowGeometry(Display* display, Window window) {
    Geometry geometry;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return geometry;
    Window child = 0;
    // The position in the attributes is relative to the parent, which may be a frame. A client at
    // 1,20 in a frame at 100,100 has to come out as 101,120 on the screen.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &geometry.x, &geometry.y, &child);
    geometry.width = attributes.width;
    geometry.height = attributes.height;
    return geometry;
}

std::string WindowProperty(Display* display, Window window, const std::string& property) {
    return TextProperty(display, window, XInternAtom(display, property.c_str(), False));
}

std::vector<Pixel> ReadPixels(Display* display, Window window, const std::vector<std::pair<int, int>>& points) {
    std::vector<Pixel> pixels;
    const Geometry geometry = WindowGeometry(display, window);
    if (geometry.width <= 0) return pixels;
    // The image is taken from the root, so it shows what a user sees, including anything that
    // covers the window. One image serves all points, so they show the same moment. A window
    // partly off the screen makes the call fail and gives no pixels.
    XImage* image = XGetImage(display, DefaultRootWindow(display), geometry.x, geometry.y,
                              static_cast<unsigned>(geometry.width), static_cast<unsigned>(geometry.height), AllPlanes,
                              ZPixmap);
    if (image == nullptr) return pixels;
    for (const auto& [x, y] : points) {
        // Points outside the window are dropped without a placeholder, so callers compare the
        // sizes before they match results to points.
        if (x >= 0 && y >= 0 && x < geometry.width && y < geometry.height) pixels.push_back(PixelOf(image, x, y));
    }
    XDestroyImage(image);
    return pixels;
}

bool SaveScreenshot(Display* display, Window window, const std::string& path) {
    Geometry area = window ? WindowGeometry(display, window)
                           : Geometry{0, 0, DisplayWidth(display, DefaultScreen(display)),
                                      DisplayHeight(display, DefaultScreen(display))};
    if (!window) {
        Window root;
        int x, y;
        unsigned int width, height, border, depth;
        // Asks the server for the size now: the Display's own numbers date from the connection.
        // After a switch from 1920x1080 to 1024x768 the old size would reach past the screen and
        // the image would fail.
        XGetGeometry(display, DefaultRootWindow(display), &root, &x, &y, &width, &height, &border, &depth);
        area.width = static_cast<int>(width);
        area.height = static_cast<int>(height);
    }
    if (area.width <= 0 || area.height <= 0) return false;
    XImage* image = XGetImage(display, DefaultRootWindow(display), area.x, area.y, static_cast<unsigned>(area.width),
                              static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    std::vector<Pixel> pixels;
    pixels.reserve(static_cast<size_t>(area.width) * area.height);
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x) pixels.push_back(PixelOf(image, x, y));
    XDestroyImage(image);
    return WritePng(path, area.width, area.height, pixels);
}

// ---------------------------------------------------------------------------
// Keyboard
// ---------------------------------------------------------------------------
namespace {
void FakeKey(Display* display, const std::string& keysymName, bool down) {
    const KeySym keysym = XStringToKeysym(keysymName.c_str());
    // A name is turned into the key that carries it, without modifiers, so "A" presses the same
    // key as "a" and no Shift. When no key carries it the code is 0 and nothing is sent.
    const KeyCode code = XKeysymToKeycode(display, keysym);
    if (code == 0) return;
    XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
    XFlush(display);
}
}  // namespace

// Both events go out at once, so a program that just looks at its key state between frames can
// miss them; KeyDown and KeyUp allow holding.
void PressKey(Display* display, const std::string& keysymName) {
    KeyDown(display, keysymName);
    KeyUp(display, keysymName);
}
void KeyDown(Display* display, const std::string& keysymName) { FakeKey(display, keysymName, true); }
void KeyUp(Display* display, const std::string& keysymName) { FakeKey(display, keysymName, false); }

std::string ArtifactDirectory() {
    const char* configured = std::getenv("VORNGL_ARTIFACTS");
    const std::string directory = configured ? configured : VORNTEST_DEFAULT_ARTIFACTS;
    // Creates the last folder of the path alone; one that exists already is simply used.
    mkdir(directory.c_str(), 0755);
    return directory;
}

std::string ProgramPath() {
    // The variable wins over the path built in at compile time, so another build can be tested
    // without compiling the tests again.
    const char* configured = std::getenv("VORNGL_BINARY");
    return configured ? configured : VORNTEST_PROGRAM;
}

}  // namespace vorntest
