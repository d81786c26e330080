// When to ask the program window about the screen saver and monitor power-down,
// and what to ask, worked out from one reading of the server's idle timers and
// whether the desktop's own saver is on the session bus. Free of Xlib and of the
// bus so that the timing rules can be tested without either.
#pragma once

#include "platform/win32.h"

namespace decisions {

enum class SaverState { Absent, Disabled, Off, On };

// The DPMS power levels in the order the server steps through them.
enum class PowerLevel { On = 0, Standby = 1, Suspend = 2, Off = 3 };

// What the server said at one moment. Times are in milliseconds.
struct IdleTimersReading {
    SaverState saver = SaverState::Absent;
    bool idleKnown = false;  // the server told its idle time (MIT-SCREEN-SAVER or SYNC's IDLETIME)
    long idleMs = 0;       // since the last user input, as the server counts it
    long saverMsLeft = 0;  // until the saver starts; meaningful while it is Off

    bool powerManaged = false;  // the server has DPMS and it is enabled
    PowerLevel powerLevel = PowerLevel::On;
    long standbyMs = 0;  // idle time at which the server enters each level; 0: never
    long suspendMs = 0;
    long offMs = 0;

    bool desktopSaver = false;  // org.freedesktop.ScreenSaver is on the session bus
};

// A WM_SYSCOMMAND to put to the program window, or none.
struct IdleQuestion {
    WPARAM command = 0;  // SC_SCREENSAVE, SC_MONITORPOWER, or 0 for no question
    LPARAM lParam = 0;   // for SC_MONITORPOWER: 1 low power, 2 off

    bool Asks() const { return command != 0; }
};

struct IdleStep {
    IdleQuestion question;
    long msUntilNextLook = 0;
};

class IdleTimerSchedule {
public:
    // The longest the schedule waits between two readings while nothing is near, so
    // that a changed setting is seen within it: shorter than the shortest screen-saver
    // timeout the desktops offer (a minute), so a timeout changed at the keyboard,
    // which restarts the idle time, is seen before it runs out.
    static constexpr long longestWaitMs = 30000;
    // While the server's saver runs, input can end it at any moment, and the next
    // start is one timeout after that input.
    static constexpr long waitWhileSaverRunsMs = 1000;
    // The desktop's saver keeps its timeout to itself; the window is asked about it
    // after this much idle time since the last question, well before the shortest
    // timeout the desktops offer.
    static constexpr long desktopQuestionIdleMs = 30000;
    // The wait after a question, long enough for the answer to reach the server.
    static constexpr long waitAfterQuestionMs = 100;

    IdleStep Decide(const IdleTimersReading& reading);

    // The window procedure let the command through: it is not put again until
    // the server's idle time starts over.
    void Allow(const IdleQuestion& question);

private:
    long lastIdleMs_ = 0;
    long screenSaveAskedAtIdleMs_ = 0;  // in this idle period; 0 for not yet
    bool saverAllowed_ = false;
    PowerLevel powerAllowed_ = PowerLevel::On;
};

}  // namespace decisions
