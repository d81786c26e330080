// A small program on the X11 layer with its own window procedure, for the saver's
// end-to-end tests: it shows one window, runs a PeekMessageW loop and writes every
// message its procedure gets to standard error, one line each:
//   <milliseconds since start> <message> <wParam> <lParam>   (hexadecimal)
// Usage: saver_probe_window swallow|default SECONDS
//   swallow  returns 0 for SC_SCREENSAVE and SC_MONITORPOWER, as the framework does
//   default  passes every message to DefWindowProcW
// SIGUSR1 turns swallow into default from the next message on.
// It ends after SECONDS, or when its window is closed, with status 0.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/win32.h"

namespace {

using Clock = std::chrono::steady_clock;

const Clock::time_point startTime = Clock::now();
volatile std::sig_atomic_t swallowSaverCommands = 1;

void StopSwallowing(int) { swallowSaverCommands = 0; }

long MillisecondsSinceStart() {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - startTime).count());
}

LRESULT ProbeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::fprintf(stderr, "%ld %x %lx %lx\n", MillisecondsSinceStart(), message, static_cast<unsigned long>(wParam),
                 static_cast<unsigned long>(lParam));
    std::fflush(stderr);
    if (message == WM_SYSCOMMAND && (wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER) && swallowSaverCommands) {
        return 0;
    }
    if (message == WM_CLOSE) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND OpenProbeWindow() {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = ProbeProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = u"SaverProbe";
    if (RegisterClassW(&windowClass) == 0) return nullptr;
    HWND window = CreateWindowExW(WS_EX_APPWINDOW, u"SaverProbe", u"Saver Probe", WS_OVERLAPPEDWINDOW, 0, 0, 320,
                                  240, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (window == nullptr) return nullptr;
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    SetFocus(window);
    return window;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "swallow") != 0 && std::strcmp(argv[1], "default") != 0)) {
        std::fputs("usage: saver_probe_window swallow|default SECONDS\n", stderr);
        return 2;
    }
    swallowSaverCommands = std::strcmp(argv[1], "swallow") == 0;
    std::signal(SIGUSR1, StopSwallowing);
    const auto endTime = startTime + std::chrono::seconds(std::atoi(argv[2]));
    HWND window = OpenProbeWindow();
    if (window == nullptr) {
        std::fputs("saver_probe_window: no window\n", stderr);
        return 1;
    }
    MSG message;
    bool done = false;
    while (!done && Clock::now() < endTime) {
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                done = true;
            } else {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // nothing to draw
        }
    }
    DestroyWindow(window);
    UnregisterClassW(u"SaverProbe", GetModuleHandleW(nullptr));
    return 0;
}
