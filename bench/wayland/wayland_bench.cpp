// Runs the program and its peers on one private headless sway (pixman renderer, the
// tests' desktop) and prints one table: instructions per frame and to the first frame
// under callgrind, and what each one costs while its window is on another workspace.
//
// Every figure comes from outside the programs: frame_probe.so preloaded into them
// (it wraps eglSwapBuffers and glClear), sway's view of their windows (swaymsg), and
// the kernel's count of their threads' time (/proc/PID/task/*/schedstat).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/callgrind_dumps.h"
#include "harness/sway_session.h"

// Each chosen program goes through RunOnce once plainly and then several times under callgrind.
// RunOnce drives it from start to exit with signals to the preloaded probe and swaymsg commands,
// and reads the answers as text lines from a pipe held by Child. A plain run yields its figures
// directly in RunResult, while a callgrind run leaves dumps that ReadCounts turns into Counts.
// Main collects both by program name, and PrintTable and PrintTargets compare them with the floor,
// which has to be the first program in the list.
extern char** environ;

namespace {

// Start puts the pipe's write end on this number and RunOnce passes the same number in
// VORNGL_PROBE_FD, so both have to use this constant.
constexpr int probeDescriptor = 198;  // far above anything a program opens itself
// WaitForView tells the question box from the program's main window by this exact title alone.
constexpr const char* boxTitle = "Start FullScreen";
// The resize command uses this value, but the table's labels and the failure text spell out 32×32,
// so a change has to reach them too.
constexpr int smallSize = 32;
// The second floor: what a program that never hangs while hidden cannot do without
// (bench/peer_wayland.cpp --paced).
constexpr const char* pacedFloor = "raw-wayland-paced";

long long MonotonicNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void SleepMs(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

// The defaults here apply to whatever the command line leaves out. ParseArguments insists on
// binDir only; an empty program path merely leaves vorngl out of the run.
struct Settings {
    std::string binDir;   // the peers and frame_probe.so
    std::string program;  // the vorngl binary
    std::string outDir = ".";
    std::vector<std::string> only;
    int frames = 120, skip = 30;                  // a window of the plain run
    // The skip under callgrind has no command-line option, unlike the other counts here.
    int callgrindFrames = 50, callgrindSkip = 20;  // a window under callgrind
    int callgrindRuns = 3;                         // per program, interleaved; counts are medians
    int hiddenSeconds = 3;
    // Zero or less stands for the number of online processors, which ParseArguments fills in.
    int lpThreads = 0;
};

// Programs fills this struct by position, so the order of the fields matters there.
struct Contender {
    std::string name;
    std::string path;
    std::vector<std::string> environment;
    // When set, RunOnce waits for the box and answers it with a key press before it expects a
    // first frame.
    bool asksQuestion = false;
    std::vector<std::string> arguments;
    bool onlyWhenNamed = false;  // an experiment, run only when --only names it
};

// ---------------------------------------------------------------- the child

class Child {
public:
    // RunOnce returns early on many failures, and this is what ends the process and closes the
    // pipe on those paths.
    ~Child() { Kill(); }
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment);
    // Reads what the probe wrote for up to timeoutMs; true once a line with the prefix came.
    std::optional<std::string> WaitForLine(const std::string& prefix, int timeoutMs);
    bool WaitForExit(int timeoutMs);
    void Kill();
    pid_t Pid() const { return pid_; }
    long long StartNs() const { return startNs_; }
    // Holds a waitpid status, so it means something only once Exited() is true.
    int Status() const { return status_; }
    bool Exited() const { return exited_; }

private:
    // One step of every wait: reads the pipe once, then looks whether the process has ended. Both
    // exited_ and lines_ move forward only through this or Kill.
    void Poll(int timeoutMs);
    pid_t pid_ = -1;
    // The pipe's read end; -1 before Start and again once the pipe has ended.
    int fd_ = -1;
    long long startNs_ = 0;
    // Bytes after the last newline, kept until the rest of their line arrives.
    std::string partial_;
    // Complete lines nobody has asked for yet, oldest first.
    std::deque<std::string> lines_;
    bool exited_ = false;
    int status_ = 0;
};

// True means only that the fork worked. A program that cannot be executed shows up later, as a
// child that exited with status 127.
bool Child::Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    int fds[2];
    // Both ends close on exec, but the copy dup2 makes does not carry that flag, so
    // probeDescriptor is the only end of the pipe the program inherits.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    // The runner's own environment without a display of either kind, then the run's.
    std::vector<std::string> variables;
    // The inherited values have to go rather than be overridden: getenv takes the first match, and
    // the run's own settings are appended after these. Each name is compared from the start of the
    // text and with its equals sign, so "DISPLAY=" does not match "WAYLAND_DISPLAY=".
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string text = *variable;
        if (text.rfind("DISPLAY=", 0) != 0 && text.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
            text.rfind("XDG_SESSION_TYPE=", 0) != 0 && text.rfind("LD_PRELOAD=", 0) != 0)
            variables.push_back(text);
    }
    variables.insert(variables.end(), environment.begin(), environment.end());
    // Taken before the fork, so the time to the first frame includes process creation and loading.
    startNs_ = MonotonicNs();
    pid_ = fork();
    if (pid_ == 0) {
        dup2(fds[1], probeDescriptor);
        // Input and output go to /dev/null, which keeps the program's prints out of the table on
        // stdout; its stderr stays the runner's.
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, 0);
        dup2(devNull, 1);
        std::vector<char*> args, env;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        for (const std::string& variable : variables) env.push_back(const_cast<char*>(variable.c_str()));
        args.push_back(nullptr);
        env.push_back(nullptr);
        // The variant that searches PATH is needed because callgrind runs name "valgrind" without
        // a directory.
        execvpe(args[0], args.data(), env.data());
        // Leaves without running exit handlers or flushing stdio buffers, which are copies of the
        // parent's and would otherwise be written twice.
        _exit(127);
    }
    // While the parent held its own write end, the read end would never report end of file.
    close(fds[1]);
    fd_ = fds[0];
    return pid_ > 0;
}

void Child::Poll(int timeoutMs) {
    if (fd_ >= 0) {
        pollfd wanted = {fd_, POLLIN, 0};
        if (poll(&wanted, 1, timeoutMs) > 0) {
            char buffer[4096];
            const ssize_t got = read(fd_, buffer, sizeof buffer);
            // End of file and a read error are treated alike: the pipe is retired and later calls
            // only sleep and check for exit.
            if (got <= 0) {
                close(fd_);
                fd_ = -1;
            } else {
                partial_.append(buffer, static_cast<size_t>(got));
                // With "fir" held over and "st 12\nwin" just read, the line "first 12" is queued
                // and "win" stays in partial_ for the next read.
                for (size_t end; (end = partial_.find('\n')) != std::string::npos; partial_.erase(0, end + 1))
                    lines_.push_back(partial_.substr(0, end));
            }
        }
    } else {
        // Without a pipe to wait on, this pause keeps the callers' loops from spinning.
        SleepMs(timeoutMs);
    }
    // Once waitpid has collected the child, its pid may be given to another process, so exited_
    // stops any further wait or kill on it.
    if (!exited_ && pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
}

// A line that arrived earlier counts too, since the queue is searched before anything is read. The
// match is removed and other lines stay queued, so a later call can still find them.
std::optional<std::string> Child::WaitForLine(const std::string& prefix, int timeoutMs) {
    const long long deadline = MonotonicNs() + timeoutMs * 1000000LL;
    for (;;) {
        for (auto line = lines_.begin(); line != lines_.end(); ++line) {
            if (line->compare(0, prefix.size(), prefix) == 0) {
                std::string found = *line;
                lines_.erase(line);
                return found;
            }
        }
        // Checked after the search, so a line read in the same Poll that noticed the exit is still
        // returned.
        if (exited_ || MonotonicNs() > deadline) return std::nullopt;
        Poll(10);
    }
}

bool Child::WaitForExit(int timeoutMs) {
    // Waiting through Poll also drains the pipe, so a child that is still writing cannot block on
    // a full pipe and miss its exit.
    const long long deadline = MonotonicNs() + timeoutMs * 1000000LL;
    while (!exited_ && MonotonicNs() < deadline) Poll(10);
    return exited_;
}

// May be called more than once: RunOnce calls it and the destructor does again. The blocking
// waitpid after SIGKILL leaves no zombie behind.
void Child::Kill() {
    if (pid_ > 0 && !exited_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
        exited_ = true;
    }
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

// CPU time all the process's threads have had, from the scheduler's own count.
long long ProcessCpuNs(pid_t pid) {
    long long total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* directory = opendir(tasks.c_str())) {
        while (dirent* entry = readdir(directory)) {
            if (entry->d_name[0] == '.') continue;
            std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
            long long onCpu = 0;
            // The first field of schedstat is the time spent on a CPU, in nanoseconds. A thread
            // that ended since readdir listed it cannot be read and adds nothing.
            if (in >> onCpu) total += onCpu;
        }
        closedir(directory);
    }
    return total;
}

// ---------------------------------------------------------------- sway's view

struct View {
    long conId = 0;
    int width = 0, height = 0;
    std::string name;
};

// Lets jq pick every node of sway's tree with this pid and print one line for each, such as "12
// 640 480 Start FullScreen". Under callgrind the pid still fits, because valgrind runs the program
// inside its own process.
std::vector<View> ViewsOf(const vorntest::SwaySession& sway, pid_t pid) {
    const std::string query = "swaymsg -t get_tree | jq -r '.. | objects | select(.pid? == " + std::to_string(pid) +
                              ") | \"\\(.id) \\(.rect.width) \\(.rect.height) \\(.name)\"'";
    std::istringstream lines(sway.Output(query));
    std::vector<View> views;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        View view;
        if (!(fields >> view.conId >> view.width >> view.height)) continue;
        // The title comes last in the line because it may contain spaces; everything after the
        // three numbers belongs to it.
        std::getline(fields >> std::ws, view.name);
        views.push_back(view);
    }
    return views;
}

// With wantBox the view must bear the box's title, without it any other title will do. Gives up at
// the deadline or as soon as the child has exited.
std::optional<View> WaitForView(const vorntest::SwaySession& sway, Child& child, bool wantBox, int timeoutMs) {
    const long long deadline = MonotonicNs() + timeoutMs * 1000000LL;
    while (MonotonicNs() < deadline && !child.Exited()) {
        for (const View& view : ViewsOf(sway, child.Pid()))
            if ((view.name == boxTitle) == wantBox) return view;
        // No line is expected to match this prefix. The call serves as the pause between two
        // queries, and its Poll is what updates the exit state that the loop tests.
        child.WaitForLine("never ", 20);  // keeps reading the probe's pipe meanwhile
    }
    return std::nullopt;
}

// The criteria and command sit inside single quotes in a shell line, so the command text must not
// contain a single quote itself.
int Command(const vorntest::SwaySession& sway, long conId, const std::string& what) {
    return sway.Run("swaymsg '[con_id=" + std::to_string(conId) + "] " + what + "' >/dev/null 2>&1");
}

// ---------------------------------------------------------------- one run


struct FrameWindow {
    bool ok = false;
    long frames = 0;
    double fps = 0;
    int viewportWidth = 0, viewportHeight = 0;
};

// Sends the request, then parses the nine numbers of the reply. Call it only after the probe's
// "first " line has come: a process with no handler installed is ended by SIGUSR1.
FrameWindow Measure(Child& child, int timeoutMs) {
    FrameWindow result;
    kill(child.Pid(), SIGUSR1);
    const std::optional<std::string> line = child.WaitForLine("window ", timeoutMs);
    if (!line) return result;
    std::istringstream in(line->substr(std::strlen("window ")));
    // These fields are read to step over them in the reply; of the group only wall is used, for
    // the frame rate.
    long long wall = 0, processCpu = 0, threadCpu = 0;
    long outside = 0, inside = 0, clears = 0;
    in >> result.frames >> wall >> processCpu >> threadCpu >> outside >> inside >> clears >> result.viewportWidth >>
        result.viewportHeight;
    // Wall time is in nanoseconds: 120 frames in 2000000000 ns give 60 frames a second.
    result.fps = wall > 0 ? static_cast<double>(result.frames) * 1e9 / static_cast<double>(wall) : 0;
    result.ok = true;
    return result;
}

// The frames the probe has seen so far; -1 when it does not answer.
long FramesShown(Child& child) {
    kill(child.Pid(), SIGUSR2);
    const std::optional<std::string> line = child.WaitForLine("count ", 2000);
    return line ? std::atol(line->c_str() + std::strlen("count ")) : -1;
}

// The ok flag is set only at the end of RunOnce. The hidden figures and shownAgain are filled by
// plain runs alone.
struct RunResult {
    bool ok = false;
    std::string failure;
    double startToFirstMs = 0;
    FrameWindow large, small, shownAgain;
    double hiddenCpuShare = 0;  // of one core
    double hiddenFps = -1;      // frames shown a second while hidden
    bool cleanExit = false;
    std::string dumpPrefix;
};

// Works on a copy of the result, so figures measured before the failure are kept while ok stays
// false.
RunResult Fail(RunResult result, const std::string& why) {
    result.failure = why;
    return result;
}

// Start → (box → "n") → first frame → frames at full size → frames at 32 × 32 →
// (plain runs: back to 1024 × 768, hidden on workspace 2, shown again) → the
// compositor's close → exit.
RunResult RunOnce(const vorntest::SwaySession& sway, const Contender& contender, const Settings& settings,
                  bool underCallgrind, const std::string& dumpPrefix) {
    RunResult result;
    std::vector<std::string> argv = {contender.path};
    argv.insert(argv.end(), contender.arguments.begin(), contender.arguments.end());
    std::vector<std::string> environment = contender.environment;
    environment.push_back(sway.WaylandEnv());
    environment.push_back("LD_PRELOAD=" + settings.binDir + "/frame_probe.so");
    environment.push_back("LP_NUM_THREADS=" + std::to_string(settings.lpThreads));
    environment.push_back("VORNGL_PROBE_FD=" + std::to_string(probeDescriptor));
    environment.push_back("VORNGL_PROBE_FRAMES=" +
                          std::to_string(underCallgrind ? settings.callgrindFrames : settings.frames));
    environment.push_back("VORNGL_PROBE_SKIP=" + std::to_string(underCallgrind ? settings.callgrindSkip : settings.skip));
    if (underCallgrind) {
        // Dumps left under this prefix by an earlier invocation would otherwise be read as this
        // run's.
        callgrind::RemoveDumps(dumpPrefix);
        // Fair scheduling: the main thread's waits on llvmpipe's workers vary far less.
        const std::vector<std::string> valgrind = {
            "valgrind", "--tool=callgrind", "--fair-sched=yes", "--separate-threads=yes",
            "--callgrind-out-file=" + dumpPrefix,
            "--dump-instr=no", "--compress-strings=no", "--compress-pos=no", "--log-file=" + dumpPrefix + ".log"};
        // Goes in front of the program's path, so valgrind becomes the command and the program
        // with its arguments becomes valgrind's argument.
        argv.insert(argv.begin(), valgrind.begin(), valgrind.end());
        result.dumpPrefix = dumpPrefix;
    }
    // Code under callgrind runs many times slower, hence four minutes for a step instead of twenty
    // seconds.
    const int timeoutMs = underCallgrind ? 240000 : 20000;
    Child child;
    if (!child.Start(argv, environment)) return Fail(result, "cannot start");
    std::optional<View> box;
    if (contender.asksQuestion) {
        box = WaitForView(sway, child, true, timeoutMs);
        if (!box) return Fail(result, "no question box");
    }
    std::optional<std::string> first;
    // Up to three presses, each followed by its own wait, since one press may go unanswered. The
    // loop is skipped altogether for programs that ask nothing.
    for (int press = 0; contender.asksQuestion && press < 3 && !first; ++press) {
        Command(sway, box->conId, "focus");
        // Held across the box's passes, as a person's press is (longer under valgrind),
        // and pressed once the box has taken wtype's keyboard: a key the keyboard
        // holds when it comes is no answer.
        sway.Run(std::string("wtype -s 100 -P n -s ") + (underCallgrind ? "1500" : "300") + " -p n");
        first = child.WaitForLine("first ", underCallgrind ? 60000 : 5000);
    }
    if (!contender.asksQuestion) first = child.WaitForLine("first ", timeoutMs);
    if (!first) return Fail(result, "no first frame");
    // Both stamps have to come from the monotonic clock: 5250000000 less a start of 5000000000
    // gives 250 ms. For a program with a question, the wait for the box and the key press are
    // included.
    result.startToFirstMs =
        static_cast<double>(std::atoll(first->c_str() + std::strlen("first ")) - child.StartNs()) / 1e6;
    // Looked up afresh after the first frame, because the box's id is not that of the main window;
    // all later commands go to this one.
    const std::optional<View> window = WaitForView(sway, child, false, timeoutMs);
    if (!window) return Fail(result, "no window");

    // Full size has to be measured before 32×32, because ReadCounts tells the two callgrind
    // windows apart by their order alone.
    result.large = Measure(child, timeoutMs);
    if (!result.large.ok) return Fail(result, "no frames at full size");
    Command(sway, window->conId, "resize set width " + std::to_string(smallSize) + " px height " +
                                     std::to_string(smallSize) + " px");
    result.small = Measure(child, timeoutMs);
    if (!result.small.ok) return Fail(result, "no frames at 32x32");

    if (!underCallgrind) {
        // Hidden at the size it opened with, as a user leaves it.
        Command(sway, window->conId, "resize set width 1024 px height 768 px");
        Command(sway, window->conId, "move container to workspace 2");
        SleepMs(500);  // the frames in flight when it went
        // The count is asked for before the clocks are read, so waiting for the probe's answer
        // does not lengthen the measured interval.
        const long framesBefore = FramesShown(child);
        const long long cpuBefore = ProcessCpuNs(child.Pid()), wallBefore = MonotonicNs();
        SleepMs(settings.hiddenSeconds * 1000);
        const double wall = static_cast<double>(MonotonicNs() - wallBefore);
        // Nanoseconds over nanoseconds, so 30 ms of CPU time in 3 s gives 0.01, one percent of a
        // core. Several busy threads can take it above 1.
        result.hiddenCpuShare = static_cast<double>(ProcessCpuNs(child.Pid()) - cpuBefore) / wall;
        const long framesAfter = FramesShown(child);
        // If either count went unanswered, hiddenFps stays -1 and the table shows a dash.
        if (framesBefore >= 0 && framesAfter >= 0)
            result.hiddenFps = static_cast<double>(framesAfter - framesBefore) * 1e9 / wall;
        Command(sway, window->conId, "move container to workspace 1");
        Command(sway, window->conId, "focus");
        // A program that stays stuck after being hidden times out here. That does not fail the
        // run: shownAgain.ok stays false and is reported as "no frames".
        result.shownAgain = Measure(child, timeoutMs);
    }

    // Sway's kill command asks the window to close and sends no signal, so the program gets the
    // chance to exit by itself.
    Command(sway, window->conId, "kill");
    const bool exited = child.WaitForExit(underCallgrind ? 60000 : 10000);
    child.Kill();
    // Uses the answer taken before Kill, so a program that had to be killed never counts as a
    // clean exit.
    result.cleanExit = exited && WIFEXITED(child.Status()) && WEXITSTATUS(child.Status()) == 0;
    result.ok = true;
    return result;
}

// ---------------------------------------------------------------- callgrind

struct Counts {
    bool ok = false;
    double toFirstFrame = 0;
    double mainLarge = 0, mainSmall = 0;            // the main thread's own count (all the GL's front end)
    double outsideGlLarge = 0, outsideGlSmall = 0;  // main thread, less the swap and clear themselves
};

// The frames argument must be the number the probe was given for each window, since the totals are
// divided by it.
Counts ReadCounts(const std::string& prefix, int frames) {
    Counts counts;
    std::vector<callgrind::Dump> windows;
    for (const callgrind::Dump& dump : callgrind::ReadDumps(prefix)) {
        if (dump.trigger == "first-frame") counts.toFirstFrame = dump.mainThread;
        if (dump.trigger == "frames") windows.push_back(dump);
    }
    // A missing first-frame dump or fewer than two frame windows makes the whole run unusable, and
    // ok stays false.
    if (counts.toFirstFrame <= 0 || windows.size() < 2) return counts;
    // These names have to match the probe's wrapper functions. Their inclusive cost, with
    // everything they call, is taken off the main thread's total.
    const std::vector<std::string> glCalls = {"ProbedEglSwap", "ProbedGlClear"};
    auto perFrame = [&](const callgrind::Dump& window, double& main, double& outside) {
        // With 5000000 instructions over 50 frames this gives 100000 a frame.
        main = window.mainThread / frames;
        outside = main - callgrind::Inclusive(window.mainFile, glCalls) / frames;
    };
    // The first window is the full-size one and the second 32×32, which relies on ReadDumps
    // returning the dumps in the order they were written.
    perFrame(windows[0], counts.mainLarge, counts.outsideGlLarge);
    perFrame(windows[1], counts.mainSmall, counts.outsideGlSmall);
    counts.ok = true;
    return counts;
}

// ---------------------------------------------------------------- table

double Median(std::vector<double> values) {
    // Zero also stands for no values at all, so callers have to check AnyCounts before trusting a
    // result. Otherwise {3, 1, 2} gives 2 and {1, 2, 3, 4} gives 2.5.
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The format has to take exactly one double; text beyond 63 characters is cut off.
std::string Number(double value, const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void PrintRow(const std::vector<std::string>& cells) {
    std::string line = "|";
    for (const std::string& cell : cells) line += " " + cell + " |";
    std::printf("%s\n", line.c_str());
}

// Holds one Counts for each callgrind run, failed ones included with ok false, beside the single
// plain run.
struct Figures {
    std::vector<Counts> counts;
    RunResult plain;
};

using CountOf = double Counts::*;

// The median of the runs that worked, with their spread when there are several.
std::string CountCell(const std::vector<Counts>& runs, CountOf count, const char* format) {
    std::vector<double> values;
    for (const Counts& run : runs)
        if (run.ok) values.push_back(run.*count);
    if (values.empty()) return "–";
    // Runs of 100, 103 and 110 come out as "103 (100–110)"; a single run prints without the range.
    std::string cell = Number(Median(values), format);
    if (values.size() > 1) {
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        cell += " (" + Number(*low, format) + "–" + Number(*high, format) + ")";
    }
    return cell;
}

double MedianOf(const std::vector<Counts>& runs, CountOf count) {
    std::vector<double> values;
    for (const Counts& run : runs)
        if (run.ok) values.push_back(run.*count);
    return Median(values);
}

bool AnyCounts(const std::vector<Counts>& runs) {
    return std::any_of(runs.begin(), runs.end(), [](const Counts& c) { return c.ok; });
}

// Every program listed needs an entry in figures, as at() throws on a missing name; main makes one
// for each in its plain runs.
void PrintTable(const std::vector<Contender>& programs, const std::map<std::string, Figures>& figures) {
    const std::string floorName = programs.front().name;
    const Figures& floor = figures.at(floorName);
    std::vector<std::string> header = {"measure"};
    for (const Contender& program : programs) header.push_back(program.name);
    PrintRow(header);
    PrintRow(std::vector<std::string>(header.size(), "---"));

    const struct {
        const char* label;
        CountOf count;
        bool ratio;
    } countRows[] = {
        {"instructions/frame, main thread, 1024×768", &Counts::mainLarge, false},
        {"instructions/frame, main thread, 32×32", &Counts::mainSmall, false},
        {"instructions/frame, main thread outside swap and clear, 1024×768", &Counts::outsideGlLarge, false},
        {"instructions/frame, main thread outside swap and clear, 32×32", &Counts::outsideGlSmall, false},
        {"instructions start → first frame, main thread", &Counts::toFirstFrame, true},
    };
    // Each measure prints two rows, the medians and then their distance from the floor. A program
    // at 100350 against a floor of 100200 shows +150; in the ratio row, 120 million against 100
    // million shows 1.200.
    for (const auto& row : countRows) {
        std::vector<std::string> cells = {row.label};
        std::vector<std::string> over = {row.ratio ? "  ÷ " + floorName : "  − " + floorName};
        const double base = MedianOf(floor.counts, row.count);
        for (const Contender& program : programs) {
            const auto& runs = figures.at(program.name).counts;
            cells.push_back(CountCell(runs, row.count, "%.0f"));
            const bool both = AnyCounts(runs) && AnyCounts(floor.counts);
            const double value = MedianOf(runs, row.count);
            over.push_back(!both ? "–" : row.ratio ? Number(base > 0 ? value / base : 0, "%.3f")
                                                   : Number(value - base, "%+.0f"));
        }
        PrintRow(cells);
        PrintRow(over);
    }

    // A failed plain run shows its reason in place of every figure, so the cell functions see only
    // runs that succeeded.
    auto plainRow = [&](const char* label, const std::function<std::string(const RunResult&)>& cell) {
        std::vector<std::string> cells = {label};
        for (const Contender& program : programs) {
            const RunResult& run = figures.at(program.name).plain;
            cells.push_back(run.ok ? cell(run) : "– (" + run.failure + ")");
        }
        PrintRow(cells);
    };
    plainRow("CPU hidden (window on another workspace), % of a core",
             [](const RunResult& r) { return Number(100 * r.hiddenCpuShare, "%.2f"); });
    plainRow("frames/s while hidden", [](const RunResult& r) {
        return r.hiddenFps < 0 ? std::string("–") : Number(r.hiddenFps, "%.1f");
    });
    plainRow("fps shown (1024×768; 32×32)", [](const RunResult& r) {
        return Number(r.large.fps, "%.0f") + "; " + Number(r.small.fps, "%.0f");
    });
    plainRow("fps when shown again (1024×768)", [](const RunResult& r) {
        return r.shownAgain.ok ? Number(r.shownAgain.fps, "%.0f") : std::string("no frames");
    });
    plainRow("viewport at 32×32 (a check)", [](const RunResult& r) {
        return std::to_string(r.small.viewportWidth) + "×" + std::to_string(r.small.viewportHeight);
    });
    plainRow("start → first frame, ms (one run)", [](const RunResult& r) { return Number(r.startToFirstMs, "%.1f"); });
    plainRow("exited 0 on the compositor's close", [](const RunResult& r) { return r.cleanExit ? "yes" : "no"; });
}

void PrintTargets(const std::map<std::string, Figures>& figures, const std::string& floorName) {
    // Nothing is judged when vorngl was not chosen or its binary was left out.
    if (!figures.count("vorngl")) return;
    const Figures &program = figures.at("vorngl"), &floor = figures.at(floorName);
    std::printf("\nTargets for vorngl (from this run):\n");
    // Known is tested first, because met may have been worked out from the zeros that stand for
    // missing runs.
    auto target = [](const std::string& what, bool known, bool met, const std::string& figure) {
        std::printf("- %-66s %s  (%s)\n", what.c_str(), !known ? "NOT MEASURED" : met ? "met" : "MISSED",
                    figure.c_str());
    };
    // The per-frame target against the plain floor as stated, and against the paced one:
    // a program that must not hang while hidden pays what that floor pays too.
    for (const std::string& base : {floorName, std::string(pacedFloor)}) {
        if (!figures.count(base)) continue;
        const Figures& against = figures.at(base);
        const bool counted = AnyCounts(program.counts) && AnyCounts(against.counts);
        for (const auto& [label, count] : {std::pair<const char*, CountOf>{"32×32", &Counts::mainSmall},
                                           {"1024×768", &Counts::mainLarge}}) {
            const double over = MedianOf(program.counts, count) - MedianOf(against.counts, count);
            target(std::string("main-thread instructions/frame over ") + base + " at " + label + " ≤ 150", counted,
                   over <= 150, Number(over, "%+.0f"));
        }
    }
    const bool counted = AnyCounts(program.counts) && AnyCounts(floor.counts);
    // With no counts this divides zero by zero in floating point, which gives a NaN and no trap;
    // counted is then false and the line reads NOT MEASURED.
    const double ratio = MedianOf(program.counts, &Counts::toFirstFrame) / MedianOf(floor.counts, &Counts::toFirstFrame);
    target("instructions start → first frame ≤ 1.25 × " + floorName + " (box included)", counted, ratio <= 1.25,
           Number(ratio, "%.3f ×"));
    target("hidden: under 1 % of a core", program.plain.ok, program.plain.hiddenCpuShare < 0.01,
           Number(100 * program.plain.hiddenCpuShare, "%.2f %%"));
    target("shown again: frames at once", program.plain.ok, program.plain.shownAgain.ok,
           program.plain.shownAgain.ok ? Number(program.plain.shownAgain.fps, "%.0f fps") : "no frames");
    if (figures.count(pacedFloor))
        std::printf("\n%s is the least a program does that does not hang while hidden (interval 0, a frame\n"
                    "callback of its own waited for with a time limit): Mesa then asks for a wl_display.sync each\n"
                    "swap, one more request and two more events a frame than %s.\n",
                    pacedFloor, floorName.c_str());
}

// ---------------------------------------------------------------- main

bool ParseArguments(int argc, char** argv, Settings& settings) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        // Fails when no value follows the option; otherwise stores it and moves i past it, so the
        // loop does not take the value for an option. Text that is not a number is stored as 0.
        auto number = [&](int& slot) { return value && (slot = std::atoi(value), ++i, true); };
        auto text = [&](std::string& slot) { return value && (slot = value, ++i, true); };
        bool ok = true;
        if (option == "--bin-dir") ok = text(settings.binDir);
        else if (option == "--program") ok = text(settings.program);
        else if (option == "--out") ok = text(settings.outDir);
        else if (option == "--frames") ok = number(settings.frames);
        else if (option == "--skip") ok = number(settings.skip);
        else if (option == "--callgrind-frames") ok = number(settings.callgrindFrames);
        else if (option == "--callgrind-runs") ok = number(settings.callgrindRuns);
        else if (option == "--hidden-seconds") ok = number(settings.hiddenSeconds);
        else if (option == "--lp-threads") ok = number(settings.lpThreads);
        else if (option == "--only" && value) {
            // Adds to the list, so "--only sdl2,glfw" and two separate --only options have the
            // same effect.
            std::stringstream list(argv[++i]);
            for (std::string item; std::getline(list, item, ',');) settings.only.push_back(item);
        } else ok = false;
        if (!ok) {
            std::fprintf(stderr, "unknown or incomplete option %s\n", option.c_str());
            return false;
        }
    }
    if (settings.lpThreads <= 0) settings.lpThreads = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    return !settings.binDir.empty();
}

std::vector<Contender> Programs(const Settings& settings) {
    // The plain floor has to stay first: main refuses to run otherwise, and the table takes its
    // baseline from the front of the list.
    const std::vector<Contender> all = {
        {"raw-wayland", settings.binDir + "/peer_wayland", {}, false, {}, false},
        {pacedFloor, settings.binDir + "/peer_wayland", {}, false, {"--paced"}, false},
        // Paced the same way, at Mesa's default interval (Mesa's frame callback and the
        // program's own come for the same commit).
        {"raw-wayland-paced-interval-1", settings.binDir + "/peer_wayland", {}, false,
         {"--paced", "--interval", "1"}, true},
        {"vorngl", settings.program, {"VORNGL_PLATFORM=wayland"}, true, {}, false},
        {"sdl2", settings.binDir + "/peer_sdl2", {"SDL_VIDEODRIVER=wayland"}, false, {}, false},
        {"glfw", settings.binDir + "/peer_glfw_wayland", {}, false, {}, false},
    };
    std::vector<Contender> chosen;
    for (const Contender& program : all) {
        const bool named = std::find(settings.only.begin(), settings.only.end(), program.name) != settings.only.end();
        // Both floors stay in whatever is named, as the others are compared with them: "--only
        // sdl2" runs raw-wayland, raw-wayland-paced and sdl2. An experiment joins only by name,
        // even when --only is absent.
        const bool wanted = named || (!program.onlyWhenNamed && (settings.only.empty() || program.name == "raw-wayland" ||
                                                                 program.name == pacedFloor));
        if (wanted && !program.path.empty() && access(program.path.c_str(), X_OK) == 0) chosen.push_back(program);
        else if (wanted) std::fprintf(stderr, "leaving out %s: %s is not there\n", program.name.c_str(), program.path.c_str());
    }
    return chosen;
}

// Floating windows keep the size they ask for; no borders, so the surface is the view.
const char* swayConfig =
    "default_border none\n"
    "default_floating_border none\n"
    "floating_minimum_size 8 x 8\n"
    "for_window [title=\".*\"] floating enable\n";

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (!ParseArguments(argc, argv, settings)) {
        std::fprintf(stderr,
                     "usage: wayland_bench --bin-dir DIR [--program PATH] [--out DIR] [--frames N] [--skip N]\n"
                     "       [--callgrind-frames N] [--callgrind-runs N] [--hidden-seconds N] [--lp-threads N]\n"
                     "       [--only name,name]\n");
        return 2;
    }
    // A write to a pipe whose reader has gone then returns an error instead of ending the runner.
    // The programs started later inherit this setting through exec.
    signal(SIGPIPE, SIG_IGN);
    const std::vector<Contender> programs = Programs(settings);
    // Programs drops whatever it cannot execute, so a missing floor shows up here as an empty list
    // or a different first name.
    if (programs.empty() || programs.front().name != "raw-wayland") {
        std::fprintf(stderr, "wayland_bench: the floor (peer_wayland) is not built\n");
        return 1;
    }
    std::string why;
    std::unique_ptr<vorntest::SwaySession> sway = vorntest::SwaySession::Start(&why, swayConfig);
    if (!sway) {
        std::fprintf(stderr, "wayland_bench: %s\n", why.c_str());
        return 1;
    }
    std::map<std::string, Figures> figures;
    for (const Contender& program : programs) {
        figures[program.name].plain = RunOnce(*sway, program, settings, false, "");
        if (!figures[program.name].plain.ok)
            std::fprintf(stderr, "%s: %s\n", program.name.c_str(), figures[program.name].plain.failure.c_str());
        std::fprintf(stderr, "plain run: %s done\n", program.name.c_str());
    }
    // The runs are the outer loop, so a slow change in the machine's state spreads over all
    // programs instead of falling on one.
    for (int run = 0; run < settings.callgrindRuns; ++run) {
        for (const Contender& program : programs) {
            // Program and run number make each prefix unique, such as
            // "./callgrind-wayland.sdl2.run1", so no run removes the dumps of another.
            const std::string prefix = settings.outDir + "/callgrind-wayland." + program.name + ".run" + std::to_string(run + 1);
            const RunResult result = RunOnce(*sway, program, settings, true, prefix);
            if (!result.ok) std::fprintf(stderr, "callgrind run of %s: %s\n", program.name.c_str(), result.failure.c_str());
            // A failed run still adds an entry, with ok false, which the medians and ranges pass
            // over.
            figures[program.name].counts.push_back(result.ok ? ReadCounts(prefix, settings.callgrindFrames) : Counts{});
            std::fprintf(stderr, "callgrind run %d: %s done\n", run + 1, program.name.c_str());
        }
    }
    sway.reset();

    std::printf("Settings: one headless sway 1.7 (pixman renderer, 1920x1080 output, windows floating, no borders); "
                "LP_NUM_THREADS=%d; plain run: %d frames after %d per size, %d s hidden on another workspace; "
                "callgrind: %d frames after %d, median (min–max) of %d run(s) per program, interleaved; "
                "vorngl's question answered with \"n\" by wtype once the box is mapped.\n\n",
                settings.lpThreads, settings.frames, settings.skip, settings.hiddenSeconds, settings.callgrindFrames,
                settings.callgrindSkip, settings.callgrindRuns);
    PrintTable(programs, figures);
    PrintTargets(figures, programs.front().name);
    return 0;
}
