// The screen saver: the program's window is asked with WM_SYSCOMMAND SC_SCREENSAVE on
// the schedule the other layers keep for a desktop's own saver, counted from the last
// key or button on the page (a page learns no other idle time), and while its window
// procedure swallows the command the page holds a Screen Wake Lock, so that the
// device does not dim or lock the screen while the page shows. The browser drops
// the lock while the tab is hidden; it is asked for again when the tab shows.
#include <algorithm>

#include "platform/decisions/screen_saver_schedule.h"
#include "platform/web/page/page.h"
#include "platform/web/screen_saver/screen_saver.h"
#include "platform/web/windows/windows.h"

extern "C" {
void vornglSaverKeepAwake(int awake);
}

namespace web {
namespace {

struct SaverState {
    decisions::IdleTimerSchedule schedule;
    Clock::time_point nextLook = Clock::now();
    bool commandPassedOn = false;
    HWND keepingAwake = nullptr;
};
SaverState saver;

void KeepAwake(HWND window) {
    if (saver.keepingAwake == window) return;
    saver.keepingAwake = window;
    vornglSaverKeepAwake(window != nullptr ? 1 : 0);
}

// The window the question goes to: the active one, else the newest that shows.
HWND WindowToAsk() {
    if (const WindowRecord* active = FindWindow(ActiveWindow()); active != nullptr && active->visible) {
        return ActiveWindow();
    }
    HWND newest = nullptr;
    for (HWND handle : LiveWindows()) {
        if (FindWindow(handle)->visible) newest = handle;
    }
    return newest;
}

}  // namespace

void ScreenSaverCommandPassedOn() { saver.commandPassedOn = true; }

void ForgetWindowForSaver(HWND window) {
    if (saver.keepingAwake == window) KeepAwake(nullptr);
}

int MillisecondsUntilSaverLook(Clock::time_point now) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(saver.nextLook - now).count();
    return static_cast<int>(std::max<long long>(left, 0));
}

void PollScreenSaver(Clock::time_point now) {
    if (now < saver.nextLook) return;
    const HWND window = WindowToAsk();
    if (window == nullptr) {
        KeepAwake(nullptr);
        saver.nextLook = now + std::chrono::milliseconds(decisions::IdleTimerSchedule::longestWaitMs);
        return;
    }
    decisions::IdleTimersReading reading;
    reading.idleKnown = true;
    reading.idleMs = MillisecondsSinceInput();
    reading.desktopSaver = true;  // the device keeps its own timeout to itself
    const decisions::IdleStep step = saver.schedule.Decide(reading);
    if (step.question.Asks()) {
        saver.commandPassedOn = false;
        SendToWindow(window, WM_SYSCOMMAND, step.question.command, step.question.lParam);
        if (saver.commandPassedOn) {
            saver.schedule.Allow(step.question);
            KeepAwake(nullptr);
        } else if (FindWindow(window) != nullptr) {
            KeepAwake(window);
        }
    }
    saver.nextLook = now + std::chrono::milliseconds(step.msUntilNextLook);
}

}  // namespace web
