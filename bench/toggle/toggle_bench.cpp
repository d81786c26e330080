// How long one F1 toggle takes, from the key press to the first frame of the new
// window, in each direction; and how long a display-mode switch takes on its own.
// Runs the program on a private Xorg with the dummy driver and prints medians.
//   toggle_bench [toggles]   (default 60, half of them in each direction)
#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "harness/x_session.h"

namespace {

using vorntest::Milliseconds;

const std::string mainTitle = "Vorn's OpenGL Framework";

std::uint64_t NowNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
}

// The preloaded swap clock's two slots: new drawables seen, first swap of the latest.
class SwapClock {
public:
    SwapClock() : path_("/tmp/vorngl-swap-clock-" + std::to_string(getpid())) {
        const int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0 && ftruncate(fd, 2 * sizeof(std::uint64_t)) == 0) {
            void* mapped = mmap(nullptr, 2 * sizeof(std::uint64_t), PROT_READ, MAP_SHARED, fd, 0);
            if (mapped != MAP_FAILED) slots_ = static_cast<const volatile std::uint64_t*>(mapped);
        }
        if (fd >= 0) close(fd);
    }
    ~SwapClock() { unlink(path_.c_str()); }
    const std::string& Path() const { return path_; }
    bool Ready() const { return slots_ != nullptr; }
    std::uint64_t NewDrawables() const { return __atomic_load_n(&slots_[0], __ATOMIC_ACQUIRE); }
    std::uint64_t LatestFirstSwapNs() const { return slots_[1]; }

private:
    std::string path_;
    const volatile std::uint64_t* slots_ = nullptr;
};

double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

void Report(const char* what, const std::vector<double>& milliseconds) {
    if (milliseconds.empty()) {
        std::printf("%-44s no samples\n", what);
        return;
    }
    std::printf("%-44s median %8.2f ms   min %8.2f   max %8.2f   (n=%zu)\n", what, Median(milliseconds),
                *std::min_element(milliseconds.begin(), milliseconds.end()),
                *std::max_element(milliseconds.begin(), milliseconds.end()), milliseconds.size());
}

void Focus(const vorntest::XServer& server, Window window) {
    server.Run("xdotool windowfocus --sync " + std::to_string(window) + " >/dev/null 2>&1");
}

// Presses F1 over the program's window; the time from the press to the first
// swap of the window that replaces it, or a negative value when none came.
double TimeOneToggle(vorntest::XServer& server, const SwapClock& clock, Window& window) {
    Display* display = server.Connection();
    Focus(server, window);
    const std::uint64_t before = clock.NewDrawables();
    const std::uint64_t pressed = NowNs();
    vorntest::KeyDown(display, "F1");
    const bool landed =
        vorntest::WaitUntil([&] { return clock.NewDrawables() > before; }, Milliseconds(10000), Milliseconds(0));
    const std::uint64_t firstFrame = clock.LatestFirstSwapNs();
    vorntest::KeyUp(display, "F1");
    XSync(display, False);
    if (!landed) return -1.0;
    window = vorntest::WaitForWindow(display, mainTitle, Milliseconds(10000));
    return static_cast<double>(firstFrame - pressed) / 1e6;
}

void BenchToggles(vorntest::XServer& server, int toggles) {
    SwapClock clock;
    if (!clock.Ready()) {
        std::fprintf(stderr, "toggle_bench: cannot map the swap clock\n");
        return;
    }
    server.Run("xset r off");  // F1 is held until the new window draws; no repeats
    auto program = vorntest::ChildProcess::Start(
        {vorntest::ProgramPath()},
        {server.DisplayEnv(), "LD_PRELOAD=" SWAP_CLOCK_PRELOAD, "VORNGL_SWAP_CLOCK=" + clock.Path()}, true);
    Display* display = server.Connection();
    const Window box = vorntest::WaitForWindow(display, "Start FullScreen", Milliseconds(15000));
    if (!program || box == 0) {
        std::fprintf(stderr, "toggle_bench: the program did not ask its question\n");
        return;
    }
    Focus(server, box);
    vorntest::PressKey(display, "n");
    Window window = vorntest::WaitForWindow(display, mainTitle, Milliseconds(15000));
    vorntest::WaitUntil([&] { return clock.NewDrawables() > 0; }, Milliseconds(10000));

    std::vector<double> toFullScreen, toWindowed;
    for (int i = 0; i < toggles && window != 0; ++i) {
        const double milliseconds = TimeOneToggle(server, clock, window);
        if (milliseconds < 0) {
            std::fprintf(stderr, "toggle_bench: toggle %d did not land\n", i);
            break;
        }
        (i % 2 == 0 ? toFullScreen : toWindowed).push_back(milliseconds);
    }
    Report("F1 windowed -> fullscreen 640x480 (press to frame)", toFullScreen);
    Report("F1 fullscreen -> windowed 640x480 (press to frame)", toWindowed);
    Focus(server, window);
    vorntest::KeyDown(display, "Escape");
    program->WaitForExit(Milliseconds(10000));
    vorntest::KeyUp(display, "Escape");
}

double TimeSwitch(DEVMODEW* mode) {
    const std::uint64_t start = NowNs();
    ChangeDisplaySettingsW(mode, mode ? CDS_FULLSCREEN : 0);
    return static_cast<double>(NowNs() - start) / 1e6;
}

// The switch alone, made in this process through the layer itself.
void BenchModeSwitch(const vorntest::XServer& server, int rounds) {
    setenv("DISPLAY", server.Name().c_str(), 1);
    DEVMODEW small = {};
    small.dmSize = sizeof(small);
    small.dmPelsWidth = 640;
    small.dmPelsHeight = 480;
    small.dmBitsPerPel = 16;
    small.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    const double first = TimeSwitch(&small);  // starts the guardian as well
    TimeSwitch(nullptr);
    std::vector<double> switches, restores;
    for (int i = 0; i < rounds; ++i) {
        switches.push_back(TimeSwitch(&small));
        restores.push_back(TimeSwitch(nullptr));
    }
    std::printf("%-44s %8.2f ms\n", "first switch (guardian started with it)", first);
    Report("switch 1920x1080 -> 640x480", switches);
    Report("restore 640x480 -> 1920x1080", restores);
}

}  // namespace

int main(int argc, char** argv) {
    const int toggles = argc > 1 ? std::max(2, std::atoi(argv[1])) : 60;
    std::string why;
    auto server = vorntest::XServer::Start(vorntest::ServerKind::XorgDummy, &why);
    if (!server) {
        std::fprintf(stderr, "toggle_bench: no Xorg with the dummy driver: %s\n", why.c_str());
        return 1;
    }
    BenchToggles(*server, toggles);
    BenchModeSwitch(*server, toggles);
    return 0;
}
