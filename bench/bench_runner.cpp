// Runs the program and its peers on private X servers, one program per server, in
// interleaved rounds, and prints one table of frame rate, CPU time, allocations,
// start-up time, peak memory and (under callgrind) instruction counts.
//
// Every figure comes from outside the programs: the frame_probe library preloaded
// into them, this process's view of their windows, and wait4's resource usage.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/callgrind_dumps.h"

namespace {

// Start puts the write end of the probe pipe on this number in the child, and PlanFor passes the
// same number in VORNGL_PROBE_FD.
constexpr int probeDescriptor = 198;  // far above anything a program opens itself
constexpr int smallSize = 32;

// Nanoseconds on CLOCK_MONOTONIC, which steps of the wall clock do not move. It is one clock for
// the whole system, so its times can be compared between processes. 3 s and 250 ns come back as
// 3000000250.
long long MonotonicNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// ---------------------------------------------------------------- settings

struct Settings {
    std::string binDir;   // where the peers and frame_probe.so are
    std::string program;  // the vorngl binary; empty leaves it out
    std::string outDir = ".";
    std::vector<std::string> only;  // program names to run; empty = all
    int rounds = 20;
    int frames = 500;
    int skip = 100;
    // Display number of the first server; the others follow on, so five programs take :71 to :75,
    // and none of these may be in use already.
    int firstDisplay = 71;
    // Zero or less means one thread per online processor; ParseArguments puts the real number in.
    int lpThreads = 0;
    bool callgrind = true;
    int callgrindFrames = 50;
    int callgrindSkip = 20;
    int callgrindRuns = 1;  // per program, interleaved; each count is the median over them
    int answerDelayMs = 0;  // how long the question box is left up before "n"
};

// The name is the key into the results and counts maps, the column heading and part of the dump
// file names, so it must be unique.
struct Contender {
    std::string name;
    std::string path;
    bool asksQuestion = false;  // answers a Yes/No box before its window opens
};

// ---------------------------------------------------------------- X servers

int QuietXError(Display*, XErrorEvent*) { return 0; }

// What an interrupted run must not leave behind: the measured child and the servers.
volatile sig_atomic_t runningChild = 0;
// Programs yields at most five entries and each gets one server, so eight slots are enough.
constexpr int maxServers = 8;
// Unused slots stay 0 and are skipped, which matters because kill with pid 0 would signal this
// whole process group.
volatile sig_atomic_t serverPids[maxServers] = {};

// Calls only kill and _exit, which are async-signal-safe; stdio, Xlib and destructors must stay
// out of here. The child gets SIGKILL as it may be hung, while the servers get SIGTERM so that
// they can remove their lock files, which StartXServer would otherwise find on the next run.
void StopEverythingAndExit(int) {
    if (runningChild > 0) kill(runningChild, SIGKILL);
    for (int i = 0; i < maxServers; ++i)
        if (serverPids[i] > 0) kill(serverPids[i], SIGTERM);
    // 130 is the shell's convention for an end by SIGINT, 128 + 2; SIGTERM ends with the same
    // status here.
    _exit(130);
}

// The defaults mean not started, so StopXServer can be called on an entry whose start failed or
// never happened.
struct XServer {
    int number = 0;
    pid_t pid = -1;
    Display* display = nullptr;
};

// Starts Xvfb and connects to it. On failure the entry may already hold a process id, so main
// passes every entry to StopXServer whatever the outcome.
bool StartXServer(int number, XServer& server) {
    const std::string name = ":" + std::to_string(number);
    const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
    if (access(lock.c_str(), F_OK) == 0) {
        std::fprintf(stderr, "display %s is taken (%s exists)\n", name.c_str(), lock.c_str());
        return false;
    }
    server.number = number;
    server.pid = fork();
    // Keeps its value across calls, so each new server's pid goes into the next slot for the
    // signal handler.
    static int started = 0;
    if (server.pid > 0 && started < maxServers) serverPids[started++] = server.pid;
    if (server.pid == 0) {
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, 1);
        dup2(devNull, 2);
        // With -noreset the server does not reset itself when its last client leaves. The screen
        // is larger than 1024×768, so a window of that size fits whole.
        execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
        // Reached only if exec failed. _exit does not flush the stdio buffers copied from the
        // parent, so nothing is printed twice.
        _exit(127);
    }
    // The connection is tried every 50 ms, up to 200 times, which gives the server about 10 s to
    // come up.
    for (int attempt = 0; attempt < 200 && server.display == nullptr; ++attempt) {
        usleep(50000);
        server.display = XOpenDisplay(name.c_str());
    }
    if (server.display == nullptr) {
        std::fprintf(stderr, "Xvfb %s did not start\n", name.c_str());
        return false;
    }
    // This makes the server report the mapping of top-level windows, which is how Session::Pump
    // learns of them. XSync makes sure the request has been handled before a program can map
    // anything.
    XSelectInput(server.display, DefaultRootWindow(server.display), SubstructureNotifyMask);
    XSync(server.display, False);
    return true;
}

// The connection is closed while the server still runs, since Xlib by default exits the process
// when it finds a connection broken. waitpid then reaps the server so that no zombie stays behind.
void StopXServer(XServer& server) {
    if (server.display != nullptr) {
        XCloseDisplay(server.display);
    }
    if (server.pid > 0) {
        kill(server.pid, SIGTERM);
        waitpid(server.pid, nullptr, 0);
    }
}

// Reads _NET_WM_NAME as UTF-8 and falls back on the older WM_NAME through XFetchName. A window
// with neither gives an empty string.
std::string WindowTitle(Display* display, Window window) {
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    // The length is in 32-bit units, so 256 reads up to 1024 bytes. A missing property still
    // returns Success, with a count of 0, which is why the count is tested too.
    if (XGetWindowProperty(display, window, netName, 0, 256, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr && count > 0) {
        title.assign(reinterpret_cast<char*>(data), count);
    }
    if (data != nullptr) XFree(data);
    char* name = nullptr;
    if (title.empty() && XFetchName(display, window, &name) && name != nullptr) {
        title = name;
        XFree(name);
    }
    return title;
}

// Keys as a user's keyboard sends them (XTest), to the window given the focus.
void SendKey(Display* display, Window focus, const char* keysymName, bool down) {
    // Focus is set only for the press: by the time Escape is released the program may be gone, and
    // its window with it.
    if (down) XSetInputFocus(display, focus, RevertToPointerRoot, CurrentTime);
    // The last argument is a delay in milliseconds, not a time stamp; CurrentTime is 0 and so
    // means at once.
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XStringToKeysym(keysymName)), down, CurrentTime);
    XSync(display, False);
}

void PressKey(Display* display, Window focus, const char* keysymName) {
    SendKey(display, focus, keysymName, true);
    SendKey(display, focus, keysymName, false);
}

// ---------------------------------------------------------------- one run

struct FrameWindow {
    // Frames the probe counted; the means below are divided by this, not by the number asked for.
    long frames = 0;
    double fps = 0, processCpuUs = 0, threadCpuUs = 0;
    double allocationsOutsideGl = 0, allocationsInsideGl = 0, clearsPerFrame = 0;
    int viewportWidth = 0, viewportHeight = 0;
};

// When ok is false, failure names the step that stopped the run and the figures may be half
// filled, so Values and Paired leave it out. cleanExit is separate: a run whose program did not
// exit with 0 still counts as measured.
struct RunResult {
    bool ok = false;
    std::string failure;
    double startToFirstMs = 0, startToBoxMs = 0, answerToFirstMs = 0;
    FrameWindow large, small;
    double peakRssMb = 0;
    bool cleanExit = false;
    std::string callgrindFiles;  // prefix of the dump files under callgrind
};

// atNs is the time this process handled the map event, not the time the server mapped the window;
// the title is the one the window had at that moment.
struct MappedWindow {
    Window window;
    long long atNs;
    std::string title;
};

// The child being measured and everything seen of it so far.
class Session {
public:
    Session(Display* display) : display_(display) {}
    // The early returns in RunOnce pass through here, so a failed run does not leave its child
    // running into the next program's measurement.
    ~Session() { Finish(); }

    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment);
    // Handles what arrives (windows mapped, probe lines, exit) for up to timeoutMs.
    void Pump(int timeoutMs);
    // Pumps until the condition holds, the child has exited or the time is up, and returns the
    // condition's last answer. A condition may have effects, such as taking a line off the queue,
    // so it is not called again once it was true.
    bool WaitFor(const std::function<bool()>& condition, int timeoutMs);
    std::optional<std::string> TakeLine(const std::string& prefix);
    const std::vector<MappedWindow>& Mapped() const { return mapped_; }
    bool Exited() const { return exited_; }
    // This and Usage are filled by wait4, so they mean something only once the child has been
    // reaped, by Pump or by Finish.
    int ExitStatus() const { return status_; }
    const rusage& Usage() const { return usage_; }
    pid_t Pid() const { return pid_; }
    long long StartNs() const { return startNs_; }
    void Finish();

private:
    Display* display_;
    pid_t pid_ = -1;
    int probeFd_ = -1;
    long long startNs_ = 0;
    // Probe text after the last newline. A line can arrive in pieces and is queued only when it is
    // whole.
    std::string partial_;
    std::deque<std::string> lines_;
    std::vector<MappedWindow> mapped_;
    // Once the child is reaped the system may give its pid to another process; Finish tests this
    // flag so as not to kill a stranger.
    bool exited_ = false;
    int status_ = 0;
    rusage usage_{};
};

// False means no pipe or no process. A failed exec shows up later, as a child that exits with 127
// and so makes the first wait in RunOnce fail.
bool Session::Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    // Successive runs share the display connection. Map events left from the previous run are
    // dropped, or an old window could be taken for this program's.
    while (XPending(display_)) {
        XEvent stale;
        XNextEvent(display_, &stale);
    }
    int pipeFds[2];
    // Close-on-exec keeps both original ends out of the program; only the copy made on
    // probeDescriptor stays open in it.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    // Taken before fork, so creating the process and loading the program count towards the
    // start-up times.
    startNs_ = MonotonicNs();
    pid_ = fork();
    if (pid_ == 0) {
        dup2(pipeFds[1], probeDescriptor);  // dup2 clears close-on-exec on the copy
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, 0);
        // putenv keeps the pointer and makes no copy, which works because the strings live until
        // exec. A later entry replaces an earlier one of the same name, and CountInstructions
        // relies on that.
        for (const std::string& variable : environment) putenv(const_cast<char*>(variable.c_str()));
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    runningChild = pid_;
    // The parent must drop its write end, or the read end would never report end of file after the
    // child has gone.
    close(pipeFds[1]);
    probeFd_ = pipeFds[0];
    return pid_ > 0;
}

void Session::Pump(int timeoutMs) {
    pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {probeFd_, POLLIN, 0}};
    // Xlib may already hold events in its own queue, which poll cannot see, so XPending is asked
    // first; otherwise they could wait out the timeout. When poll is skipped, revents stays 0 and
    // the pipe is left for the next call.
    if (XPending(display_) == 0) poll(fds, probeFd_ >= 0 ? 2 : 1, timeoutMs);
    while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        // The root's substructure mask brings other events too, such as creation and resizing;
        // only mappings of top-level windows are kept.
        if (event.type == MapNotify && event.xmap.event == DefaultRootWindow(display_)) {
            mapped_.push_back({event.xmap.window, MonotonicNs(), WindowTitle(display_, event.xmap.window)});
        }
    }
    // POLLHUP is tested as well, because a closed pipe with no data left may raise that alone; the
    // read then finds the end of file.
    if (probeFd_ >= 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
        char buffer[4096];
        // One read per call, since a second one could block: poll has only promised that the first
        // will not. Text beyond 4096 bytes stays in the pipe for the next call.
        const ssize_t got = read(probeFd_, buffer, sizeof buffer);
        if (got <= 0) {
            close(probeFd_);
            probeFd_ = -1;
        } else {
            partial_.append(buffer, static_cast<size_t>(got));
            // One read may complete several lines or none. Each pass queues the text before the
            // first newline, then erases both. With a, newline, b, newline, c in the buffer, a and
            // b are queued and c waits for its end.
            for (size_t end; (end = partial_.find('\n')) != std::string::npos; partial_.erase(0, end + 1)) {
                lines_.push_back(partial_.substr(0, end));
            }
        }
    }
    // WNOHANG makes this a look and not a wait. Status and usage are kept from the call that reaps
    // the child, since they cannot be asked for again.
    if (!exited_ && pid_ > 0 && wait4(pid_, &status_, WNOHANG, &usage_) == pid_) exited_ = true;
}

bool Session::WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    const long long deadline = MonotonicNs() + timeoutMs * 1000000LL;
    while (!condition()) {
        if (exited_ || MonotonicNs() > deadline) return condition();
        // Events and probe lines end the poll early; 5 ms bounds how late a passed deadline is
        // noticed when nothing arrives.
        Pump(5);
    }
    return true;
}

std::optional<std::string> Session::TakeLine(const std::string& prefix) {
    for (auto line = lines_.begin(); line != lines_.end(); ++line) {
        if (line->compare(0, prefix.size(), prefix) == 0) {
            // Copied before the erase, which destroys the line and invalidates the iterator. Other
            // lines keep their order in the queue.
            std::string found = *line;
            lines_.erase(line);
            return found;
        }
    }
    return std::nullopt;
}

// Ends the child if it still runs and closes the pipe. A second call changes nothing, so RunOnce
// can call it early to have the usage figures and the destructor can call it again.
void Session::Finish() {
    if (pid_ > 0 && !exited_) {
        kill(pid_, SIGKILL);
        wait4(pid_, &status_, 0, &usage_);
        exited_ = true;
    }
    // Cleared once the child is reaped, so that the signal handler does not kill a pid no longer
    // in use here.
    runningChild = 0;
    if (probeFd_ >= 0) close(probeFd_);
    probeFd_ = -1;
}

// timeoutMs applies to each wait in RunOnce separately, so a whole run may last several times as
// long.
struct RunPlan {
    std::vector<std::string> argv;
    std::vector<std::string> environment;
    int timeoutMs = 20000;
    int answerDelayMs = 0;
};

// The fields are read by position, so their order must match what the probe writes; times are in
// nanoseconds. For example, 500 frames in 250000000 ns give 500 × 1e9 / 250000000 = 2000 fps, and
// 200000000 ns of CPU time give 200000 µs / 500 = 400 µs per frame.
FrameWindow ParseWindow(const std::string& line) {
    std::istringstream in(line.substr(std::strlen("window ")));
    long long wall = 0, processCpu = 0, threadCpu = 0;
    long outside = 0, inside = 0, clears = 0;
    FrameWindow result;
    in >> result.frames >> wall >> processCpu >> threadCpu >> outside >> inside >> clears >> result.viewportWidth >>
        result.viewportHeight;
    // At least 1, so that a line reporting no frames does not divide by zero.
    const double frames = static_cast<double>(std::max(result.frames, 1L));
    result.fps = wall > 0 ? frames * 1e9 / static_cast<double>(wall) : 0;
    result.processCpuUs = static_cast<double>(processCpu) / 1e3 / frames;
    result.threadCpuUs = static_cast<double>(threadCpu) / 1e3 / frames;
    result.allocationsOutsideGl = static_cast<double>(outside) / frames;
    result.allocationsInsideGl = static_cast<double>(inside) / frames;
    result.clearsPerFrame = static_cast<double>(clears) / frames;
    return result;
}

// Asks for one measurement by signal and waits for the line that answers it. False means that none
// came before the timeout or the child's exit.
bool MeasureFrames(Session& session, FrameWindow& out, int timeoutMs) {
    kill(session.Pid(), SIGUSR1);
    std::optional<std::string> line;
    // The test itself takes the line off the queue, so the text is kept in line for use after the
    // wait.
    session.WaitFor([&] { return (line = session.TakeLine("window ")).has_value(); }, timeoutMs);
    if (!line) return false;
    out = ParseWindow(*line);
    return true;
}

// The program's own window: the last one mapped that is not its question box.
std::optional<MappedWindow> MainWindow(const Session& session, bool asksQuestion) {
    const auto& mapped = session.Mapped();
    for (auto window = mapped.rbegin(); window != mapped.rend(); ++window) {
        // The box is recognised by exactly this title, which must stay the same as the one
        // AskForFullScreen gives it.
        if (!asksQuestion || window->title != "Start FullScreen") return *window;
    }
    return std::nullopt;
}

// Takes the result by value, so figures gathered before the failure are returned along with the
// reason.
RunResult Fail(RunResult result, const std::string& why) {
    result.failure = why;
    return result;
}

// Start → (question box → answer) → first frame → frames at full size → frames at
// 32 × 32 → Escape → exit.
RunResult RunOnce(Display* display, const Contender& contender, const RunPlan& plan) {
    RunResult result;
    Session session(display);
    if (!session.Start(plan.argv, plan.environment)) return Fail(result, "cannot start");
    long long answerNs = 0;
    if (contender.asksQuestion) {
        if (!session.WaitFor([&] { return !session.Mapped().empty(); }, plan.timeoutMs))
            return Fail(result, "no question box");
        // A copy, because later calls to Pump append to the vector and may move its elements.
        const MappedWindow box = session.Mapped().front();
        result.startToBoxMs = static_cast<double>(box.atNs - session.StartNs()) / 1e6;
        // A user reads the question first; the box may use that time.
        if (plan.answerDelayMs > 0) session.WaitFor([] { return false; }, plan.answerDelayMs);
        PressKey(display, box.window, "n");
        // PressKey returns after a sync with the server, so the time to the first frame runs from
        // when the server has handled the key.
        answerNs = MonotonicNs();
    }
    std::optional<std::string> first;
    if (!session.WaitFor([&] { return (first = session.TakeLine("first ")).has_value(); }, plan.timeoutMs))
        return Fail(result, "no first frame");
    // The probe sends a time stamp, so the delay until this process reads the line does not count.
    // The subtractions need that stamp to come from the clock MonotonicNs reads.
    const long long firstNs = std::atoll(first->c_str() + std::strlen("first "));
    result.startToFirstMs = static_cast<double>(firstNs - session.StartNs()) / 1e6;
    if (contender.asksQuestion) result.answerToFirstMs = static_cast<double>(firstNs - answerNs) / 1e6;

    std::optional<MappedWindow> window;
    // The probe's line and the map event come by different channels and may be handled in either
    // order, so the window gets a wait of its own.
    session.WaitFor([&] { return (window = MainWindow(session, contender.asksQuestion)).has_value(); }, plan.timeoutMs);
    if (!window) return Fail(result, "no window mapped");
    if (!MeasureFrames(session, result.large, plan.timeoutMs)) return Fail(result, "no frames at full size");
    XResizeWindow(display, window->window, smallSize, smallSize);
    // Without the sync the resize could still sit in Xlib's output buffer when the next signal
    // asks for a measurement.
    XSync(display, False);
    if (!MeasureFrames(session, result.small, plan.timeoutMs)) return Fail(result, "no frames at 32x32");

    // Held until the program has gone: a press and release that both arrive before
    // its next idle pass would leave no trace, which is what a slow (valgrind) run sees.
    SendKey(display, window->window, "Escape", true);
    result.cleanExit = session.WaitFor([&] { return session.Exited(); }, plan.timeoutMs);
    SendKey(display, window->window, "Escape", false);
    // Must come before status and usage are read: a program that did not react to Escape is killed
    // and reaped here, and WIFEXITED is then false.
    session.Finish();
    result.cleanExit = result.cleanExit && WIFEXITED(session.ExitStatus()) && WEXITSTATUS(session.ExitStatus()) == 0;
    // ru_maxrss is in KiB on Linux, so 51200 becomes 50.
    result.peakRssMb = static_cast<double>(session.Usage().ru_maxrss) / 1024.0;
    result.ok = true;
    return result;
}

// ---------------------------------------------------------------- callgrind

struct CallgrindCounts {
    // Set only when the run worked and its dumps held a first-frame count and both sizes;
    // otherwise the figures print as a dash.
    bool ok = false;
    double toFirstFrame = 0;                              // the main thread's, dynamic loading included
    double mainPerFrameLarge = 0, mainPerFrameSmall = 0;  // without llvmpipe's worker threads
    // The main thread less the swap and the clear themselves: what the program, its
    // library and Xlib did around the GL's work, free of the heap's state in Mesa's calls.
    double outsideGlLarge = 0, outsideGlSmall = 0;
    std::string largeFile, smallFile;
};

// Makes one run under callgrind and takes the instruction counts from its dump files. The plan is
// a copy, so the changes made to it end here.
CallgrindCounts CountInstructions(Display* display, const Contender& contender, RunPlan plan,
                                  const Settings& settings, int repeat) {
    // Repeats do not share a name: the first run writes callgrind.vorngl and the second
    // callgrind.vorngl.run2.
    const std::string prefix =
        settings.outDir + "/callgrind." + contender.name + (repeat > 0 ? ".run" + std::to_string(repeat + 1) : "");
    // Dumps left under the same prefix by an earlier session would be read as this run's.
    callgrind::RemoveDumps(prefix);
    // Fair scheduling hands the CPU round the threads in turn, so the main thread's
    // waits for llvmpipe's workers (and what they cost) vary far less from run to run.
    std::vector<std::string> valgrind = {"valgrind", "--tool=callgrind", "--fair-sched=yes", "--separate-threads=yes",
                                         "--callgrind-out-file=" + prefix,
                                         "--dump-instr=no", "--compress-strings=no", "--compress-pos=no",
                                         "--log-file=" + prefix + ".log"};
    // valgrind becomes the command, and the program's path follows its options as an argument.
    plan.argv.insert(plan.argv.begin(), valgrind.begin(), valgrind.end());
    // Added after PlanFor's values, so these win when the child applies the list in order: with
    // the default settings 500 frames become 50 and 100 skipped frames become 20.
    plan.environment.push_back("VORNGL_PROBE_FRAMES=" + std::to_string(settings.callgrindFrames));
    plan.environment.push_back("VORNGL_PROBE_SKIP=" + std::to_string(settings.callgrindSkip));
    // Each wait gets 240 s instead of 20 s, because callgrind slows a program down many times
    // over.
    plan.timeoutMs = 240000;
    plan.answerDelayMs = 0;  // the box's wait is left out: it is answered the moment it is mapped
    CallgrindCounts counts;
    const RunResult run = RunOnce(display, contender, plan);
    if (!run.ok) {
        std::fprintf(stderr, "callgrind run of %s failed: %s\n", contender.name.c_str(), run.failure.c_str());
        return counts;
    }
    // Dumps come in order: first-frame, then warm-up and frames for each size.
    std::vector<callgrind::Dump> frames;
    // Dumps with other triggers are read past, so warm-up instructions enter none of the figures.
    for (const callgrind::Dump& dump : callgrind::ReadDumps(prefix)) {
        if (dump.trigger == "first-frame") counts.toFirstFrame = dump.mainThread;
        if (dump.trigger == "frames") frames.push_back(dump);
    }
    if (counts.toFirstFrame <= 0 || frames.size() < 2) return counts;
    const double perFrame = settings.callgrindFrames;
    // Inclusive cost takes in whatever these functions call, so the GL work beneath them is
    // subtracted too. With 50 frames, a dump of 5000000 instructions is 100000 per frame; if
    // 4500000 of them lie in these calls, 10000 per frame remain outside.
    const std::vector<std::string> glCalls = {"ProbedGlxSwap", "ProbedGlClear"};
    // Index 0 is full size and index 1 is 32×32, the order in which RunOnce measures them.
    counts.mainPerFrameLarge = frames[0].mainThread / perFrame;
    counts.mainPerFrameSmall = frames[1].mainThread / perFrame;
    counts.outsideGlLarge = counts.mainPerFrameLarge - callgrind::Inclusive(frames[0].mainFile, glCalls) / perFrame;
    counts.outsideGlSmall = counts.mainPerFrameSmall - callgrind::Inclusive(frames[1].mainFile, glCalls) / perFrame;
    counts.largeFile = frames[0].mainFile;
    counts.smallFile = frames[1].mainFile;
    counts.ok = true;
    return counts;
}

// ---------------------------------------------------------------- statistics

double Median(std::vector<double> values) {
    // An empty list gives 0, so callers that must tell this from a real 0 check first, as
    // Summarise does.
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    // An even count takes the mean of the two middle values: 1, 2, 3, 10 gives (2 + 3) / 2 = 2.5,
    // which the outlier does not pull up.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Each count the median over the runs that worked; the dump files are the first one's.
CallgrindCounts MedianCounts(const std::vector<CallgrindCounts>& runs) {
    CallgrindCounts combined;
    std::vector<double> first, mainLarge, mainSmall, outsideLarge, outsideSmall;
    for (const CallgrindCounts& run : runs) {
        if (!run.ok) continue;
        // The first good run is copied whole to bring in ok and the file names; its figures are
        // replaced below. The named dumps therefore need not match the medians exactly.
        if (!combined.ok) combined = run;
        first.push_back(run.toFirstFrame);
        mainLarge.push_back(run.mainPerFrameLarge);
        mainSmall.push_back(run.mainPerFrameSmall);
        outsideLarge.push_back(run.outsideGlLarge);
        outsideSmall.push_back(run.outsideGlSmall);
    }
    if (!combined.ok) return combined;
    combined.toFirstFrame = Median(first);
    combined.mainPerFrameLarge = Median(mainLarge);
    combined.mainPerFrameSmall = Median(mainSmall);
    combined.outsideGlLarge = Median(outsideLarge);
    combined.outsideGlSmall = Median(outsideSmall);
    return combined;
}

// any tells missing data from a real 0; Format shows the first as a dash and the second as a
// number.
struct Summary {
    bool any = false;
    double median = 0, low = 0, high = 0;
};

Summary Summarise(const std::vector<double>& values) {
    Summary summary;
    if (values.empty()) return summary;
    summary.any = true;
    summary.median = Median(values);
    summary.low = *std::min_element(values.begin(), values.end());
    summary.high = *std::max_element(values.begin(), values.end());
    return summary;
}

// With 3 decimals, a median of 0.95 between 0.9 and 1 becomes 0.950 (0.900–1.000).
std::string Format(const Summary& summary, int decimals, bool range = true) {
    if (!summary.any) return "–";
    char text[96];
    if (range) {
        std::snprintf(text, sizeof text, "%.*f (%.*f–%.*f)", decimals, summary.median, decimals, summary.low,
                      decimals, summary.high);
    } else {
        std::snprintf(text, sizeof text, "%.*f", decimals, summary.median);
    }
    return text;
}

using Metric = double (*)(const RunResult&);
using Results = std::map<std::string, std::vector<RunResult>>;  // by program, one per round

// Failed runs are dropped, so positions in the result no longer match round numbers; Paired works
// from the runs themselves for that reason.
std::vector<double> Values(const std::vector<RunResult>& runs, Metric metric) {
    std::vector<double> values;
    for (const RunResult& run : runs)
        if (run.ok) values.push_back(metric(run));
    return values;
}

// Each round's value divided by (or, for differences, minus) raw GLX's in the same round.
std::vector<double> Paired(const std::vector<RunResult>& runs, const std::vector<RunResult>& floor, Metric metric,
                           bool difference) {
    std::vector<double> values;
    // The index is the round, which holds because main stores failed runs as well. A round counts
    // only if both programs completed it.
    for (size_t round = 0; round < runs.size() && round < floor.size(); ++round) {
        if (!runs[round].ok || !floor[round].ok) continue;
        const double base = metric(floor[round]);
        // 1900 fps against 2000 gives a ratio of 0.95, and 52 MB against 50 a difference of 2. A
        // base of 0 gives 0 in place of a division by zero.
        values.push_back(difference ? metric(runs[round]) - base : (base != 0 ? metric(runs[round]) / base : 0));
    }
    return values;
}

// ---------------------------------------------------------------- table

double FpsLarge(const RunResult& r) { return r.large.fps; }
double FpsSmall(const RunResult& r) { return r.small.fps; }
double CpuLarge(const RunResult& r) { return r.large.processCpuUs; }
// The gap between this and the process figure is the work of other threads, llvmpipe's among them.
double MainCpuLarge(const RunResult& r) { return r.large.threadCpuUs; }
double CpuSmall(const RunResult& r) { return r.small.processCpuUs; }
double MainCpuSmall(const RunResult& r) { return r.small.threadCpuUs; }
double OwnAllocationsLarge(const RunResult& r) { return r.large.allocationsOutsideGl; }
double OwnAllocationsSmall(const RunResult& r) { return r.small.allocationsOutsideGl; }
double GlAllocationsLarge(const RunResult& r) { return r.large.allocationsInsideGl; }
double GlAllocationsSmall(const RunResult& r) { return r.small.allocationsInsideGl; }
double ClearsPerFrame(const RunResult& r) { return r.small.clearsPerFrame; }
double StartToFirst(const RunResult& r) { return r.startToFirstMs; }
double StartToBox(const RunResult& r) { return r.startToBoxMs; }
double AnswerToFirst(const RunResult& r) { return r.answerToFirstMs; }
double PeakRss(const RunResult& r) { return r.peakRssMb; }

enum class Pairing { Unpaired, Ratio, Difference };

// A new measure needs only a small accessor function and an entry in rows.
struct Row {
    const char* label;
    Metric metric;
    int decimals;
    Pairing paired;
    bool questionOnly;  // only a program that asks the start-up question has it
};

// The decimals apply to the first line of a row only; the line against raw GLX has 3 for ratios
// and 1 for differences.
const Row rows[] = {
    {"fps at 1024×768", FpsLarge, 0, Pairing::Ratio, false},
    {"fps at 32×32", FpsSmall, 0, Pairing::Ratio, false},
    {"CPU µs/frame at 1024×768, process", CpuLarge, 1, Pairing::Ratio, false},
    {"CPU µs/frame at 1024×768, main thread", MainCpuLarge, 1, Pairing::Unpaired, false},
    {"CPU µs/frame at 32×32, process", CpuSmall, 1, Pairing::Ratio, false},
    {"CPU µs/frame at 32×32, main thread", MainCpuSmall, 1, Pairing::Unpaired, false},
    {"allocations/frame, main thread, outside GL, 1024×768", OwnAllocationsLarge, 3, Pairing::Unpaired, false},
    {"allocations/frame, main thread, outside GL, 32×32", OwnAllocationsSmall, 3, Pairing::Unpaired, false},
    {"allocations/frame, main thread, inside GL, 1024×768", GlAllocationsLarge, 3, Pairing::Unpaired, false},
    {"allocations/frame, main thread, inside GL, 32×32", GlAllocationsSmall, 3, Pairing::Unpaired, false},
    {"glClear calls/frame", ClearsPerFrame, 2, Pairing::Unpaired, false},
    {"start → first frame, ms", StartToFirst, 1, Pairing::Ratio, false},
    {"start → question box mapped, ms", StartToBox, 1, Pairing::Unpaired, true},
    {"answer → first frame, ms", AnswerToFirst, 1, Pairing::Unpaired, true},
    {"peak resident memory, MB", PeakRss, 1, Pairing::Difference, false},
};

void PrintRow(const std::vector<std::string>& cells) {
    std::string line = "|";
    for (const std::string& cell : cells) line += " " + cell + " |";
    std::printf("%s\n", line.c_str());
}

void PrintMeasuredTable(const std::vector<Contender>& programs, const Results& results) {
    std::vector<std::string> header = {"measure"};
    for (const Contender& program : programs) header.push_back(program.name);
    PrintRow(header);
    PrintRow(std::vector<std::string>(header.size(), "---"));
    const auto& floor = results.at("raw-glx");
    for (const Row& row : rows) {
        const bool ratio = row.paired == Pairing::Ratio;
        std::vector<std::string> cells = {row.label};
        std::vector<std::string> paired = {ratio ? "  ÷ raw GLX, same round" : "  − raw GLX, same round"};
        for (const Contender& program : programs) {
            const auto& runs = results.at(program.name);
            // A program without a question has 0 in the question fields; a dash keeps that from
            // looking like a measured time.
            const bool applies = program.asksQuestion || !row.questionOnly;
            cells.push_back(applies ? Format(Summarise(Values(runs, row.metric)), row.decimals) : "–");
            // Worked out for unpaired rows too, as differences, but printed below only when the
            // row asks for it.
            paired.push_back(Format(Summarise(Paired(runs, floor, row.metric, !ratio)), ratio ? 3 : 1));
        }
        PrintRow(cells);
        if (row.paired != Pairing::Unpaired) PrintRow(paired);
    }
    std::vector<std::string> exits = {"runs completed / exited 0 on Escape"};
    for (const Contender& program : programs) {
        int completed = 0, clean = 0;
        for (const RunResult& run : results.at(program.name)) {
            // Booleans add as 0 or 1. A run is clean only if it also completed, so the second
            // number cannot exceed the first.
            completed += run.ok;
            clean += run.ok && run.cleanExit;
        }
        exits.push_back(std::to_string(completed) + " / " + std::to_string(clean));
    }
    PrintRow(exits);
}

// Prints nothing when callgrind was switched off, because counts is then empty.
void PrintCallgrindTable(const std::vector<Contender>& programs, const std::map<std::string, CallgrindCounts>& counts) {
    if (counts.count("raw-glx") == 0) return;
    const CallgrindCounts& floor = counts.at("raw-glx");
    // The value is formatted before ok is looked at, so the format must suit a double in either
    // case.
    auto cell = [](bool ok, double value, const char* format) {
        char text[64];
        std::snprintf(text, sizeof text, format, value);
        return ok ? std::string(text) : std::string("–");
    };
    std::printf("\n");
    std::vector<std::string> header = {"callgrind (instructions, main thread)"};
    for (const Contender& program : programs) header.push_back(program.name);
    PrintRow(header);
    PrintRow(std::vector<std::string>(header.size(), "---"));
    std::vector<std::string> mainLarge = {"main thread per frame at 1024×768"}, mainLargeExtra = {"  − raw GLX"};
    std::vector<std::string> mainSmall = {"main thread per frame at 32×32"}, mainSmallExtra = {"  − raw GLX"};
    std::vector<std::string> outsideLarge = {"main thread outside swap and clear, per frame at 1024×768"},
                             outsideLargeExtra = {"  − raw GLX"};
    std::vector<std::string> outsideSmall = {"main thread outside swap and clear, per frame at 32×32"},
                             outsideSmallExtra = {"  − raw GLX"};
    std::vector<std::string> start = {"start → first frame"}, startRatio = {"  ÷ raw GLX"};
    for (const Contender& program : programs) {
        const CallgrindCounts& c = counts.at(program.name);
        // A comparison needs both sides; with the floor missing, the whole count would look like
        // the excess over it.
        const bool both = c.ok && floor.ok;
        mainLarge.push_back(cell(c.ok, c.mainPerFrameLarge, "%.0f"));
        mainLargeExtra.push_back(cell(both, c.mainPerFrameLarge - floor.mainPerFrameLarge, "%+.0f"));
        mainSmall.push_back(cell(c.ok, c.mainPerFrameSmall, "%.0f"));
        mainSmallExtra.push_back(cell(both, c.mainPerFrameSmall - floor.mainPerFrameSmall, "%+.0f"));
        outsideLarge.push_back(cell(c.ok, c.outsideGlLarge, "%.0f"));
        outsideLargeExtra.push_back(cell(both, c.outsideGlLarge - floor.outsideGlLarge, "%+.0f"));
        outsideSmall.push_back(cell(c.ok, c.outsideGlSmall, "%.0f"));
        outsideSmallExtra.push_back(cell(both, c.outsideGlSmall - floor.outsideGlSmall, "%+.0f"));
        start.push_back(cell(c.ok, c.toFirstFrame, "%.0f"));
        // The argument is computed before cell tests both, so a floor of 0 has to be caught here.
        startRatio.push_back(cell(both, floor.toFirstFrame > 0 ? c.toFirstFrame / floor.toFirstFrame : 0, "%.3f"));
    }
    // Each program adds one cell to all the rows above, so they can be printed only after the last
    // program.
    for (const auto* line : {&mainLarge, &mainLargeExtra, &mainSmall,
                             &mainSmallExtra, &outsideLarge, &outsideLargeExtra, &outsideSmall, &outsideSmallExtra,
                             &start, &startRatio})
        PrintRow(*line);
}

// ---------------------------------------------------------------- targets

void PrintTarget(const char* what, bool known, bool met, const std::string& figure) {
    // The known flag goes first: met is ignored when nothing was measured.
    std::printf("- %-58s %s  (%s)\n", what, !known ? "NOT MEASURED" : met ? "met" : "MISSED", figure.c_str());
}

// Judges vorngl by medians against fixed limits. A missed target changes the report only, not the
// exit status.
void PrintTargets(const Results& results, const std::map<std::string, CallgrindCounts>& counts) {
    if (!results.count("vorngl")) return;
    const auto& program = results.at("vorngl");
    const auto& floor = results.at("raw-glx");
    // Without a completed run the medians would be 0, and limits such as no allocations would look
    // met.
    const bool measured = !Values(program, FpsLarge).empty();
    char figure[160];
    std::printf("\nTargets for vorngl (from this run):\n");

    // Both sides need good counts; ok also guarantees a toFirstFrame above 0, which the ratio
    // below divides by.
    if (counts.count("vorngl") && counts.at("vorngl").ok && counts.count("raw-glx") && counts.at("raw-glx").ok) {
        const CallgrindCounts &c = counts.at("vorngl"), &f = counts.at("raw-glx");
        for (const auto& [label, extra] :
             {std::pair<const char*, double>{"main-thread instructions/frame over raw GLX at 32×32 ≤ 150",
                                             c.mainPerFrameSmall - f.mainPerFrameSmall},
              {"main-thread instructions/frame over raw GLX at 1024×768 ≤ 150",
               c.mainPerFrameLarge - f.mainPerFrameLarge},
              {"the same outside swap and clear, 32×32 (the program's own) ≤ 150",
               c.outsideGlSmall - f.outsideGlSmall}}) {
            std::snprintf(figure, sizeof figure, "%+.0f", extra);
            PrintTarget(label, true, extra <= 150, figure);
        }
        const double ratio = c.toFirstFrame / f.toFirstFrame;
        std::snprintf(figure, sizeof figure, "%.3f ×", ratio);
        PrintTarget("instructions start → first frame ≤ 1.25 × raw GLX", true, ratio <= 1.25, figure);
    } else {
        PrintTarget("instructions per frame and to first frame (callgrind)", false, false, "no callgrind counts");
    }
    if (!measured) {
        PrintTarget("measured targets", false, false, "vorngl did not complete a run");
        return;
    }
    for (int size = 0; size < 2; ++size) {
        const Metric fps = size == 0 ? FpsLarge : FpsSmall;
        // The median of the per-round ratios, which is not the same as the ratio of the two
        // medians.
        const double ratio = Median(Paired(program, floor, fps, false));
        bool beatsPeers = true;
        std::string peers;
        for (const char* peer : {"sdl2", "glfw", "freeglut"}) {
            // A peer left out by --only, or not found on disk, has no entry and takes no part in
            // the comparison.
            if (!results.count(peer)) continue;
            const double peerRatio = Median(Paired(results.at(peer), floor, fps, false));
            beatsPeers = beatsPeers && ratio >= peerRatio;
            // to_string writes six decimals and the cut to five characters drops digits without
            // rounding: 0.987654 becomes 0.987.
            peers += std::string(", ") + peer + " " + std::to_string(peerRatio).substr(0, 5);
        }
        std::snprintf(figure, sizeof figure, "%.3f × raw GLX%s", ratio, peers.c_str());
        PrintTarget(size == 0 ? "fps at 1024×768 ≥ 0.98 × raw GLX and ≥ every peer"
                              : "fps at 32×32 ≥ 0.98 × raw GLX and ≥ every peer",
                    true, ratio >= 0.98 && beatsPeers, figure);
    }
    // The worse of the two sizes has to be exactly 0. As these are medians, one stray allocation
    // in a single round among many does not miss the target.
    const double allocations = std::max(Median(Values(program, OwnAllocationsLarge)), Median(Values(program, OwnAllocationsSmall)));
    std::snprintf(figure, sizeof figure, "%.3f/frame outside GL; GL itself: %.3f on raw GLX", allocations,
                  Median(Values(floor, GlAllocationsLarge)));
    PrintTarget("0 heap allocations per frame on the main thread", true, allocations == 0, figure);
    // These are two separate medians and not a pairing by round, since they time different spans.
    const double answer = Median(Values(program, AnswerToFirst));
    const double floorStart = Median(Values(floor, StartToFirst));
    std::snprintf(figure, sizeof figure, "%.1f ms vs raw GLX start → first frame %.1f ms", answer, floorStart);
    PrintTarget("answer → first frame ≤ 0.5 × raw GLX start → first frame", true, answer <= 0.5 * floorStart, figure);
    const double box = Median(Values(program, StartToBox));
    std::snprintf(figure, sizeof figure, "%.1f ms", box);
    PrintTarget("start → question box mapped ≤ 50 ms (median)", true, box <= 50, figure);
    const double rss = Median(Paired(program, floor, PeakRss, true));
    std::snprintf(figure, sizeof figure, "%+.1f MB", rss);
    PrintTarget("peak resident memory ≤ raw GLX + 4 MB", true, rss <= 4, figure);
}

// ---------------------------------------------------------------- main

std::vector<Contender> Programs(const Settings& settings) {
    // This order is also that of the columns, of the runs within a round and of the display
    // numbers.
    std::vector<Contender> all = {{"raw-glx", settings.binDir + "/peer_glx"},
                                    {"vorngl", settings.program, true},
                                    {"sdl2", settings.binDir + "/peer_sdl2"},
                                    {"glfw", settings.binDir + "/peer_glfw"},
                                    {"freeglut", settings.binDir + "/peer_freeglut"}};
    std::vector<Contender> chosen;
    for (const Contender& program : all) {
        // raw-glx is taken whatever --only says, because the ratios and differences are formed
        // against it.
        const bool wanted = settings.only.empty() || program.name == "raw-glx" ||
                            std::find(settings.only.begin(), settings.only.end(), program.name) != settings.only.end();
        if (wanted && !program.path.empty() && access(program.path.c_str(), X_OK) == 0) chosen.push_back(program);
        else if (wanted) std::fprintf(stderr, "leaving out %s: %s is not there\n", program.name.c_str(), program.path.c_str());
    }
    return chosen;
}

// Puts the program on its own server with the probe preloaded. SDL_VIDEODRIVER keeps SDL from
// choosing another backend, whose window would not appear on this server.
RunPlan PlanFor(const Contender& program, const XServer& server, const Settings& settings) {
    RunPlan plan;
    plan.argv = {program.path};
    plan.environment = {"DISPLAY=:" + std::to_string(server.number),
                        "LD_PRELOAD=" + settings.binDir + "/frame_probe.so",
                        "LP_NUM_THREADS=" + std::to_string(settings.lpThreads),
                        "VORNGL_PROBE_FD=" + std::to_string(probeDescriptor),
                        "VORNGL_PROBE_FRAMES=" + std::to_string(settings.frames),
                        "VORNGL_PROBE_SKIP=" + std::to_string(settings.skip),
                        "SDL_VIDEODRIVER=x11"};
    plan.answerDelayMs = settings.answerDelayMs;
    return plan;
}

// Appends, so --only may be repeated: sdl2,glfw and then freeglut selects all three.
void SplitList(const std::string& text, std::vector<std::string>& out) {
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) out.push_back(item);
}

// False makes main print the usage: an unknown option, a missing value or no --bin-dir.
bool ParseArguments(int argc, char** argv, Settings& settings) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        // Both helpers set the slot and move i past the value in one comma expression that ends in
        // true. Without a value they change nothing and give false. atoi turns text that is not a
        // number into 0.
        auto number = [&](int& slot) { return value && (slot = std::atoi(value), ++i, true); };
        auto text = [&](std::string& slot) { return value && (slot = value, ++i, true); };
        bool ok = true;
        if (option == "--bin-dir") ok = text(settings.binDir);
        else if (option == "--program") ok = text(settings.program);
        else if (option == "--out") ok = text(settings.outDir);
        else if (option == "--rounds") ok = number(settings.rounds);
        else if (option == "--frames") ok = number(settings.frames);
        else if (option == "--skip") ok = number(settings.skip);
        else if (option == "--first-display") ok = number(settings.firstDisplay);
        else if (option == "--lp-threads") ok = number(settings.lpThreads);
        else if (option == "--callgrind-frames") ok = number(settings.callgrindFrames);
        else if (option == "--callgrind-runs") ok = number(settings.callgrindRuns);
        else if (option == "--answer-delay-ms") ok = number(settings.answerDelayMs);
        else if (option == "--no-callgrind") settings.callgrind = false;
        else if (option == "--only" && value) SplitList(argv[++i], settings.only);
        else ok = false;
        if (!ok) {
            std::fprintf(stderr, "unknown or incomplete option %s\n", option.c_str());
            return false;
        }
    }
    if (settings.lpThreads <= 0) settings.lpThreads = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    return !settings.binDir.empty();
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (!ParseArguments(argc, argv, settings)) {
        std::fprintf(stderr,
                     "usage: bench_runner --bin-dir DIR [--program PATH] [--out DIR] [--rounds N] [--frames N]\n"
                     "       [--skip N] [--first-display N] [--lp-threads N] [--no-callgrind] [--callgrind-frames N]\n"
                     "       [--only name,name] [--answer-delay-ms N] [--callgrind-runs N]\n");
        return 2;
    }
    // If the reader of stdout goes away, a write then fails instead of ending the process and
    // leaving the servers running.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGINT, StopEverythingAndExit);
    signal(SIGTERM, StopEverythingAndExit);
    // Xlib's default handler exits the process on an error reply, and a request for a window that
    // has just closed raises one.
    XSetErrorHandler(QuietXError);
    const std::vector<Contender> programs = Programs(settings);
    std::vector<XServer> servers(programs.size());
    bool serversUp = true;
    // The first failure ends this loop and the stages below are skipped, but control still reaches
    // StopXServer before main returns 1.
    for (size_t i = 0; i < programs.size() && serversUp; ++i)
        serversUp = StartXServer(settings.firstDisplay + static_cast<int>(i), servers[i]);

    Results results;
    std::map<std::string, CallgrindCounts> counts;
    // Gives each program an empty list, so that at() in the tables finds its key even when no
    // round was run.
    for (const Contender& program : programs) results[program.name];
    for (int round = 0; serversUp && round < settings.rounds; ++round) {
        // The programs take turns within a round, so slow drift in the machine's speed touches
        // them alike.
        for (size_t i = 0; i < programs.size(); ++i) {
            RunResult run = RunOnce(servers[i].display, programs[i], PlanFor(programs[i], servers[i], settings));
            if (!run.ok) std::fprintf(stderr, "round %d, %s: %s\n", round + 1, programs[i].name.c_str(), run.failure.c_str());
            results[programs[i].name].push_back(run);
        }
        std::fprintf(stderr, "round %d of %d done\n", round + 1, settings.rounds);
    }
    std::map<std::string, std::vector<CallgrindCounts>> countRuns;
    // Callgrind starts only after the timed rounds, so its heavy load does not disturb them.
    for (int run = 0; serversUp && settings.callgrind && run < settings.callgrindRuns; ++run) {
        for (size_t i = 0; i < programs.size(); ++i) {
            countRuns[programs[i].name].push_back(CountInstructions(
                servers[i].display, programs[i], PlanFor(programs[i], servers[i], settings), settings, run));
            std::fprintf(stderr, "callgrind run %d: %s done\n", run + 1, programs[i].name.c_str());
        }
    }
    for (const auto& [name, runs] : countRuns) counts[name] = MedianCounts(runs);
    for (XServer& server : servers) StopXServer(server);
    if (!serversUp) return 1;

    // Progress and failures went to stderr, so stdout holds just this report and can be redirected
    // to a file.
    std::printf("Settings: %d interleaved rounds; per run %d frames measured after %d at 1024×768, then the same "
                "after resizing to 32×32; LP_NUM_THREADS=%d; one Xvfb 1920x1080x24 per program (:%d–:%d); "
                "callgrind: %d frames after %d, median of %d run(s) per program; vorngl's question answered "
                "%d ms after the box is mapped (under callgrind at once).\n\n",
                settings.rounds, settings.frames, settings.skip, settings.lpThreads, settings.firstDisplay,
                settings.firstDisplay + static_cast<int>(programs.size()) - 1, settings.callgrindFrames,
                settings.callgrindSkip, settings.callgrindRuns, settings.answerDelayMs);
    PrintMeasuredTable(programs, results);
    PrintCallgrindTable(programs, counts);
    PrintTargets(results, counts);
    for (const auto& [name, c] : counts)
        if (c.ok) std::printf("callgrind dumps for %s: %s (1024×768), %s (32×32)\n", name.c_str(), c.largeFile.c_str(), c.smallFile.c_str());
    return 0;
}
