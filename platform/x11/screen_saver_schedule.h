// When to ask the program window about the X server's screen saver and monitor
// power-down, and what to ask, worked out from one reading of the server's idle
// timers. Free of Xlib so that the timing rules can be tested without a server.
#pragma once

#include "platform/win32.h"

enum class SaverState { Absent, Disabled, Off, On };

// The DPMS power levels in the order the server steps through them.
enum class PowerLevel { On = 0, Standby = 1, Suspend = 2, Off = 3 };

// What the server said at one moment. Times are in milliseconds.
struct IdleTimersReading {
    SaverState saver = SaverState::Absent;
    long idleMs = 0;       // since the last user input, as the server counts it
    long saverMsLeft = 0;  // until the saver starts; meaningful while it is Off

    bool powerManaged = false;  // the server has DPMS and it is enabled
    PowerLevel powerLevel = PowerLevel::On;
    long standbyMs = 0;  // idle time at which the server enters each level; 0: never
    long suspendMs = 0;
    long offMs = 0;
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
    // The longest the schedule waits between two readings, so that a changed
    // server setting is noticed soon.
    static constexpr long longestWaitMs = 1000;
    // The wait after a question, long enough for the answer to reach the server.
    static constexpr long waitAfterQuestionMs = 100;

    IdleStep Decide(const IdleTimersReading& reading);

    // The window procedure let the command through: it is not put again until
    // the server's idle time starts over.
    void Allow(const IdleQuestion& question);

private:
    long lastIdleMs_ = 0;
    bool saverAllowed_ = false;
    PowerLevel powerAllowed_ = PowerLevel::On;
};
