#include "platform/decisions/screen_saver_schedule.h"

#include <algorithm>

namespace decisions {

namespace {

constexpr LPARAM lowPowerParameter = 1;
constexpr LPARAM powerOffParameter = 2;

// One of the server's timers that would end in something the window is asked about.
struct RunningTimer {
    bool exists = false;
    IdleQuestion question;
    long timeoutMs = 0;
    long msLeft = 0;
    bool allowed = false;
};

// The question comes this long before the timer runs out: early enough for a main
// loop with slow frames to see it in time, and never more than half the timeout,
// so that after a swallowed command the idle time can grow before the next one.
long LeadTimeMs(long timeoutMs) { return std::min(1000L, std::max(timeoutMs / 2, 0L)); }

RunningTimer SaverTimer(const IdleTimersReading& reading, bool allowed) {
    RunningTimer timer;
    if (reading.saver != SaverState::Off) {
        return timer;
    }
    timer.exists = true;
    timer.question = {SC_SCREENSAVE, 0};
    timer.timeoutMs = reading.idleMs + reading.saverMsLeft;
    timer.msLeft = reading.saverMsLeft;
    timer.allowed = allowed;
    return timer;
}

long EarliestSetTime(long first, long second) {
    if (first == 0) return second;
    if (second == 0) return first;
    return std::min(first, second);
}

RunningTimer PowerTimerFor(const IdleTimersReading& reading, long timeoutMs, LPARAM level) {
    RunningTimer timer;
    timer.exists = timeoutMs > 0;
    timer.question = {SC_MONITORPOWER, level};
    timer.timeoutMs = timeoutMs;
    timer.msLeft = timeoutMs - reading.idleMs;
    return timer;
}

// Win32 knows two power-down steps, low power and off; DPMS standby and suspend
// are both low power, and whichever the server reaches first is the step.
RunningTimer PowerTimer(const IdleTimersReading& reading, PowerLevel allowedLevel) {
    if (!reading.powerManaged) {
        return {};
    }
    RunningTimer lowPower;
    if (reading.powerLevel == PowerLevel::On && allowedLevel < PowerLevel::Suspend) {
        lowPower = PowerTimerFor(reading, EarliestSetTime(reading.standbyMs, reading.suspendMs), lowPowerParameter);
    }
    RunningTimer off;
    if (reading.powerLevel != PowerLevel::Off && allowedLevel != PowerLevel::Off) {
        off = PowerTimerFor(reading, reading.offMs, powerOffParameter);
    }
    if (!lowPower.exists) return off;
    if (!off.exists) return lowPower;
    return off.timeoutMs <= lowPower.timeoutMs ? off : lowPower;  // the same moment: off is what happens
}

// The desktop's saver gives no warning before it starts: its question comes after a
// fixed stretch of idle time since the window was last asked about the saver, so a
// changed answer reaches the desktop within that stretch.
RunningTimer DesktopTimer(const IdleTimersReading& reading, long askedAtIdleMs) {
    RunningTimer timer;
    if (!reading.desktopSaver || !reading.idleKnown) {
        return timer;
    }
    timer.exists = true;
    timer.question = {SC_SCREENSAVE, 0};
    timer.timeoutMs = askedAtIdleMs + IdleTimerSchedule::desktopQuestionIdleMs;
    timer.msLeft = timer.timeoutMs - reading.idleMs;
    return timer;
}

// Puts the timer's question to the window when it is due and none is put yet,
// and brings the next look forward to when this timer needs one.
void Consider(const RunningTimer& timer, IdleStep* step) {
    if (!timer.exists) {
        return;
    }
    const long leadMs = LeadTimeMs(timer.timeoutMs);
    long waitMs = IdleTimerSchedule::waitAfterQuestionMs;
    if (timer.msLeft > leadMs) {
        waitMs = timer.msLeft - leadMs;
    } else if (timer.allowed) {
        waitMs = std::max(timer.msLeft, 0L) + IdleTimerSchedule::waitAfterQuestionMs;  // to see it happen
    } else if (!step->question.Asks()) {
        step->question = timer.question;
    }
    step->msUntilNextLook = std::min(step->msUntilNextLook, waitMs);
}

}  // namespace

IdleStep IdleTimerSchedule::Decide(const IdleTimersReading& reading) {
    if (reading.idleMs < lastIdleMs_) {  // user input since the last look: a new idle period
        saverAllowed_ = false;
        powerAllowed_ = PowerLevel::On;
        screenSaveAskedAtIdleMs_ = 0;
    }
    lastIdleMs_ = reading.idleMs;
    if (reading.saver != SaverState::Off) {
        saverAllowed_ = false;  // an allowed start has happened, or the saver is off the table
    }

    IdleStep step;
    step.msUntilNextLook = reading.saver == SaverState::On ? waitWhileSaverRunsMs : longestWaitMs;
    Consider(SaverTimer(reading, saverAllowed_), &step);
    Consider(PowerTimer(reading, powerAllowed_), &step);
    Consider(DesktopTimer(reading, screenSaveAskedAtIdleMs_), &step);
    if (step.question.command == SC_SCREENSAVE) {
        screenSaveAskedAtIdleMs_ = reading.idleMs;
    }
    return step;
}

void IdleTimerSchedule::Allow(const IdleQuestion& question) {
    if (question.command == SC_SCREENSAVE) {
        saverAllowed_ = true;
    } else if (question.command == SC_MONITORPOWER) {
        const PowerLevel level = question.lParam == powerOffParameter ? PowerLevel::Off : PowerLevel::Suspend;
        powerAllowed_ = std::max(powerAllowed_, level);
    }
}

}  // namespace decisions
