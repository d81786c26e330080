// What the program costs: CPU time per second of wall time (all its threads, from
// /proc/PID/task/*/schedstat) and frames per second, while it draws windowed and
// fullscreen, and while it is minimised from each; and how fast it draws in the
// first second after it is restored. One run on a private Xorg with the dummy
// driver and openbox, so every row is measured on the same server.
//   idle_bench [seconds per row]   (default 3)
#include <X11/Xlib.h>
#include <dirent.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "harness/process_watch.h"
#include "harness/x_session.h"

namespace {

using vorntest::Milliseconds;
using Clock = std::chrono::steady_clock;

// The windowed and the fullscreen window are both looked up by this title, so only their window
// ids tell them apart.
const std::string mainTitle = "Vorn's OpenGL Framework";

// Time on a CPU of every thread of the process so far, in seconds.
double CpuSeconds(int pid) {
    // The kernel lists one directory per thread here. The sum covers the threads that exist at the
    // moment of the call.
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) return 0.0;
    double total = 0.0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        // The first number in schedstat is the thread's time on a CPU in nanoseconds. A thread
        // that ended after readdir named it fails the open or the read and adds nothing.
        std::ifstream schedstat(tasks + "/" + entry->d_name + "/schedstat");
        double nanoseconds = 0;
        if (schedstat >> nanoseconds) total += nanoseconds / 1e9;
    }
    closedir(dir);
    return total;
}

// Rates over one measured stretch. The CPU figure counts all threads together, so two threads busy
// throughout give about 2.0.
struct Row {
    double cpuPerSecond;
    // Taken from the glClear count, not from the swaps, which have their own column.
    double framesPerSecond;
    double swapsPerSecond;
};

// The counters only accumulate, so a row is the difference between two readings around a sleep.
Row Measure(int pid, const vorntest::GlCallCounts& counts, double seconds) {
    const double cpuBefore = CpuSeconds(pid);
    const std::uint64_t clears = counts.Clears(), swaps = counts.Swaps();
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    // The sleep may overrun, so the rates use the time that really passed: 150 clears in 3.0 s
    // give 50.0, in 3.1 s about 48.4.
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    return Row{(CpuSeconds(pid) - cpuBefore) / wall, static_cast<double>(counts.Clears() - clears) / wall,
               static_cast<double>(counts.Swaps() - swaps) / wall};
}

void Print(const char* state, const Row& row) {
    std::printf("| %-40s | %10.4f | %9.1f | %9.1f |\n", state, row.cpuPerSecond, row.framesPerSecond,
                row.swapsPerSecond);
}

// Drives one run of the program through window manager commands and key presses. Start must
// succeed before the other calls, which rely on program_ and window_. The server is held by
// reference and must outlive the session.
class Session {
public:
    explicit Session(vorntest::XServer& server) : server_(server) {}

    bool Start() {
        // Turns key repeat off, since F1 and Escape are held down below for as long as the program
        // takes to react.
        server_.Run("xset r off");
        program_ = vorntest::ChildProcess::Start({vorntest::ProgramPath()},
                                                 [&] {
                                                     // The preload makes the program report its clears
                                                     // and swaps to counts_; the display entry puts it on
                                                     // the private server.
                                                     auto environment = counts_.Environment(GL_COUNTER_PRELOAD);
                                                     environment.push_back(server_.DisplayEnv());
                                                     return environment;
                                                 }(),
                                                 true);
        const Window box = vorntest::WaitForWindow(Connection(), "Start FullScreen", Milliseconds(15000));
        if (!program_ || box == 0) return false;
        Focus(box);
        // Answers the start dialog so that the run begins windowed, the state main measures first.
        vorntest::PressKey(Connection(), "n");
        window_ = WaitForMainWindow(0);
        return window_ != 0;
    }

    // Fullscreen comes as a new window with another id, so success means a window that differs
    // from window_. F1 stays down until it appears or the wait ends. On failure window_ becomes 0.
    bool ToggleToFullScreen() {
        Focus(window_);
        vorntest::KeyDown(Connection(), "F1");
        const Window next = WaitForMainWindow(window_);
        vorntest::KeyUp(Connection(), "F1");
        XSync(Connection(), False);
        window_ = next;
        return window_ != 0;
    }

    void Minimise() { server_.Run("xdotool windowminimize --sync " + std::to_string(window_) + " >/dev/null 2>&1"); }
    void Restore() { server_.Run("xdotool windowactivate --sync " + std::to_string(window_) + " >/dev/null 2>&1"); }

    void End() {
        Focus(window_);
        vorntest::KeyDown(Connection(), "Escape");
        program_->WaitForExit(Milliseconds(10000));
        vorntest::KeyUp(Connection(), "Escape");
        XSync(Connection(), False);
    }

    // The leading :: is needed: inside the class the plain name finds this one-argument member and
    // hides the free function.
    Row Measure(double seconds) { return ::Measure(program_->Pid(), counts_, seconds); }

private:
    Display* Connection() const { return server_.Connection(); }
    // Activation goes through the window manager, then the input focus is set directly, so that
    // the key presses that follow reach this window.
    void Focus(Window window) {
        server_.Run("xdotool windowactivate --sync " + std::to_string(window) + " >/dev/null 2>&1");
        server_.Run("xdotool windowfocus --sync " + std::to_string(window) + " >/dev/null 2>&1");
    }
    // Pass 0 when there is no earlier window. If the wait ends with nothing found, or with only
    // the previous window, the result is 0.
    Window WaitForMainWindow(Window previous) {
        Window found = 0;
        vorntest::WaitUntil(
            [&] {
                found = vorntest::FindWindowByTitle(Connection(), mainTitle);
                return found != 0 && found != previous && vorntest::IsWindowViewable(Connection(), found);
            },
            Milliseconds(15000));
        return found != previous ? found : 0;
    }

    vorntest::XServer& server_;
    vorntest::GlCallCounts counts_;
    // Declared after counts_, so it is destroyed first and the counters outlast the program's
    // handle.
    std::unique_ptr<vorntest::ChildProcess> program_;
    Window window_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    // At least one second per row: "0.5" and text that is not a number both give 1.0.
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 3.0;
    // Waited before the steady rows, so that the change of state itself is not measured.
    const std::chrono::milliseconds settle(700);
    std::string why;
    auto server = vorntest::XServer::Start(vorntest::ServerKind::XorgDummy, &why);
    if (!server) {
        std::fprintf(stderr, "idle_bench: no Xorg with the dummy driver: %s\n", why.c_str());
        return 1;
    }
    if (!server->StartWindowManager()) {
        std::fprintf(stderr, "idle_bench: openbox did not come up\n");
        return 1;
    }
    Session session(*server);
    if (!session.Start()) {
        std::fprintf(stderr, "idle_bench: the program did not open its window\n");
        return 1;
    }
    std::printf("| %-40s | %10s | %9s | %9s |\n", "state", "CPU s / s", "frames/s", "swaps/s");
    std::printf("|%s|%s|%s|%s|\n", std::string(42, '-').c_str(), std::string(12, '-').c_str(),
                std::string(11, '-').c_str(), std::string(11, '-').c_str());
    std::this_thread::sleep_for(settle);
    const Row windowed = session.Measure(seconds);
    Print("windowed 1024x768, drawing", windowed);
    session.Minimise();
    std::this_thread::sleep_for(settle);
    const Row minimised = session.Measure(seconds);
    Print("minimised from windowed", minimised);
    session.Restore();
    // No settling here: the row is meant to include how quickly drawing resumes.
    Print("restored: its first second", session.Measure(1.0));

    if (!session.ToggleToFullScreen()) {
        std::fprintf(stderr, "idle_bench: F1 did not bring the fullscreen window\n");
        return 1;
    }
    std::this_thread::sleep_for(settle);
    const Row fullScreen = session.Measure(seconds);
    Print("fullscreen 640x480, drawing", fullScreen);
    session.Minimise();
    std::this_thread::sleep_for(settle);
    const Row minimisedFullScreen = session.Measure(seconds);
    Print("minimised from fullscreen", minimisedFullScreen);
    session.Restore();
    Print("restored: its first second", session.Measure(1.0));
    session.End();

    // Shares of the drawing cost: 0.01 minimised against 0.50 windowed prints 0.0200.
    std::printf("\nminimised / windowed CPU: %.4f; minimised / fullscreen CPU: %.4f\n",
                minimised.cpuPerSecond / windowed.cpuPerSecond,
                minimisedFullScreen.cpuPerSecond / fullScreen.cpuPerSecond);
    return 0;
}
