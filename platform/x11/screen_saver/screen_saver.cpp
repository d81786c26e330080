// The screen saver and monitor power-down, put to the program window the way Win32
// puts them: shortly before a saver would start the window gets WM_SYSCOMMAND with
// SC_SCREENSAVE or SC_MONITORPOWER, and a window procedure that returns without
// DefWindowProcW keeps it away.
//
// Two savers are kept away. The X server's own: a reset of the server's idle time
// (XResetScreenSaver), as user input would do; on Xorg the DPMS timers count from
// the same last input, so the reset holds off the power-down too, and a swallowed
// power-down therefore also ends a saver that the window had let start: X has no way
// to hold off one timer and not the other. And the desktop's own, a session service
// (org.freedesktop.ScreenSaver) that keeps its timeout to itself: the window's last
// answer about SC_SCREENSAVE is held there as an inhibition (desktop_saver_bus), and
// with the service on the bus the window is also asked after a stretch of idle time
// (IdleTimerSchedule::desktopQuestionIdleMs), so a changed answer reaches it in time.
//
// No server setting is changed, so nothing needs undoing however the program ends,
// and the bus drops the inhibition with the program's connection. The idle time comes
// from MIT-SCREEN-SAVER, or, for the desktop's saver alone, from SYNC's IDLETIME where
// the server has no saver of its own (XWayland); a server with neither is left alone.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <climits>
#include <ctime>

#include "platform/x11/connection/x11_connection.h"
#include "platform/decisions/screen_saver_schedule.h"
#include "platform/session_bus/desktop_saver_bus.h"
#include "platform/x11/screen_saver/screen_saver_dpms.h"
#include "platform/x11/screen_saver/screen_saver_idle_counter.h"
#include "platform/x11/screen_saver/screen_saver.h"
#include "platform/x11/windows/windows.h"

namespace x11 {
using namespace decisions;

namespace {

constexpr long neverMs = LONG_MAX;
// With no program window mapped nothing is asked, and only the layer's own window
// list is looked at this often.
constexpr long noWindowWaitMs = 250;

struct ServerTimers {
    bool checked = false;
    bool saver = false;  // MIT-SCREEN-SAVER: the idle time and the saver's timer
    bool power = false;  // DPMS on a screen that can power down
    unsigned long idleCounter = 0;  // SYNC's IDLETIME, looked for only without MIT-SCREEN-SAVER
};

ServerTimers serverTimers;
IdleTimerSchedule schedule;
long nextLookMs = 0;

// The command being put to the window, for DefWindowProcW to let through.
IdleQuestion askedQuestion;
bool asking = false;
bool askedCommandAllowed = false;

long CoarseClockMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<long>(now.tv_sec) * 1000L + now.tv_nsec / 1000000L;
}

void FindServerTimers(Display* display) {
    int eventBase = 0;
    int errorBase = 0;
    serverTimers.saver = XScreenSaverQueryExtension(display, &eventBase, &errorBase);
    serverTimers.power = HasPowerManagement(display);
    if (!serverTimers.saver) {
        serverTimers.idleCounter = FindIdleCounter(display);
    }
    serverTimers.checked = true;
}

SaverState SaverStateFrom(int state) {
    switch (state) {
        case ScreenSaverOff: return SaverState::Off;
        case ScreenSaverOn: return SaverState::On;
        default: return SaverState::Disabled;
    }
}

void ReadPowerTimers(Display* display, IdleTimersReading* reading) {
    PowerTimers timers;
    if (!ReadDpmsTimers(display, &timers)) {
        return;
    }
    reading->powerManaged = timers.enabled;
    reading->powerLevel = static_cast<PowerLevel>(timers.level);
    reading->standbyMs = timers.standbyMs;
    reading->suspendMs = timers.suspendMs;
    reading->offMs = timers.offMs;
}

void ReadServerSaver(Display* display, IdleTimersReading* reading) {
    XScreenSaverInfo info{};
    if (!XScreenSaverQueryInfo(display, DefaultRootWindow(display), &info)) {
        return;
    }
    reading->saver = SaverStateFrom(info.state);
    reading->idleKnown = true;
    reading->idleMs = static_cast<long>(info.idle);
    reading->saverMsLeft = static_cast<long>(info.til_or_since);
}

IdleTimersReading ReadIdleTimers(Display* display) {
    IdleTimersReading reading;
    if (serverTimers.saver) {
        ReadServerSaver(display, &reading);
    } else {
        reading.idleKnown = ReadIdleCounter(display, serverTimers.idleCounter, &reading.idleMs);
    }
    if (serverTimers.power && serverTimers.saver && reading.idleKnown) {
        ReadPowerTimers(display, &reading);
    }
    reading.desktopSaver = desktop_saver::DesktopSaverOffered();
    return reading;
}

// Sends the command as Win32 does and tells whether DefWindowProcW got it.
bool WindowAllows(HWND window, const IdleQuestion& question) {
    askedQuestion = question;
    askedCommandAllowed = false;
    asking = true;
    SendMessage(window, WM_SYSCOMMAND, question.command, question.lParam);
    asking = false;
    return askedCommandAllowed;
}

// One reading of the server's timers, a question if one is due; returns when to look next.
// Kept out of line so that the pass that only reads the clock stays a few instructions.
__attribute__((noinline)) long LookAtIdleTimers(long nowMs) {
    Display* display = Connection();
    if (display == nullptr) {
        return neverMs;
    }
    if (!serverTimers.checked) {
        FindServerTimers(display);
    }
    if (!serverTimers.saver && serverTimers.idleCounter == 0) {
        return neverMs;
    }
    HWND window = ScreenSaverTarget();
    if (window == nullptr) {
        desktop_saver::KeepDesktopSaverAway(false);  // the window that kept it away has gone
        return nowMs + noWindowWaitMs;
    }
    if (!serverTimers.saver && !desktop_saver::SessionBusConfigured()) {
        return neverMs;  // only the desktop's saver could be asked about, and there is none
    }
    const IdleStep step = schedule.Decide(ReadIdleTimers(display));
    if (step.question.Asks()) {
        const bool allowed = WindowAllows(window, step.question);
        if (allowed) {
            schedule.Allow(step.question);
        } else {
            XResetScreenSaver(display);
            XFlush(display);
        }
        if (step.question.command == SC_SCREENSAVE) {
            desktop_saver::KeepDesktopSaverAway(!allowed);
        }
    }
    return CoarseClockMs() + step.msUntilNextLook;
}

// The program passed a command to DefWindowProcW that the layer had not asked
// about (it sent it to itself): Win32 then starts the saver or sets the power at once.
void CarryOutNow(WPARAM command, LPARAM lParam) {
    Display* display = Connection();
    if (display == nullptr) {
        return;
    }
    if (!serverTimers.checked) {
        FindServerTimers(display);
    }
    if (command == SC_SCREENSAVE) {
        XActivateScreenSaver(display);
    } else if (command == SC_MONITORPOWER && serverTimers.power) {
        const PowerLevel level = lParam == 2 ? PowerLevel::Off : lParam == 1 ? PowerLevel::Standby : PowerLevel::On;
        ForcePowerLevel(display, static_cast<int>(level));  // refused (and dropped) while DPMS is disabled
    }
    XFlush(display);
}

}  // namespace

void PollScreenSaver() {
    if (asking) {
        return;  // the window procedure is being asked and pumps messages meanwhile
    }
    const long nowMs = CoarseClockMs();
    if (nowMs < nextLookMs) {
        return;
    }
    nextLookMs = LookAtIdleTimers(nowMs);
}

void AllowScreenSaver(WPARAM wParam, LPARAM lParam) {
    const WPARAM command = wParam & 0xFFF0;  // the low four bits are the system's own
    if (asking && command == askedQuestion.command) {
        askedCommandAllowed = true;  // the server's own timer will do the rest
        return;
    }
    CarryOutNow(command, lParam);
}

}  // namespace x11
