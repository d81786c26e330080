// The timing rules behind the screen-saver check: which command is put to the window
// for a given reading of the server's timers, and when the next reading is due.
#include "platform/decisions/screen_saver_schedule.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/case_name.h"

namespace decisions {
namespace {

// Feeds hand-made readings of the timers to an IdleTimerSchedule and checks the step it gives
// back: the command to ask and the wait until the next look. The table gives one reading to a
// fresh schedule and shows the bare rules; the tests after it give one schedule several readings
// in a row and show what it remembers. Time passes only through the numbers in the readings. Allow
// follows Decide when the window let the question through; leaving it out stands for a swallowed
// command.
IdleTimersReading SaverOff(long idleMs, long msLeft) {
    IdleTimersReading reading;
    reading.saver = SaverState::Off;
    reading.idleMs = idleMs;
    reading.saverMsLeft = msLeft;
    return reading;
}

IdleTimersReading DesktopOnly(long idleMs) {
    IdleTimersReading reading;
    reading.idleKnown = true;
    reading.idleMs = idleMs;
    reading.desktopSaver = true;
    return reading;
}

// Two savers compete and the earlier question sets the wait: with 1000 ms idle and 2500 ms left,
// the server's question is due in 2500 - 1000 = 1500 ms.
IdleTimersReading SaverOffWithDesktop(long idleMs, long msLeft) {
    IdleTimersReading reading = SaverOff(idleMs, msLeft);
    reading.idleKnown = true;
    reading.desktopSaver = true;
    return reading;
}

// A timeout of 0 means that level is not used, and the server's saver is Disabled so that only
// power can ask. A level in use is asked one second ahead, so a standby of 5000 is due from 4000
// ms idle on.
IdleTimersReading Power(long idleMs, long standbyMs, long suspendMs, long offMs, PowerLevel level = PowerLevel::On) {
    IdleTimersReading reading;
    reading.saver = SaverState::Disabled;
    reading.idleMs = idleMs;
    reading.powerManaged = true;
    reading.powerLevel = level;
    reading.standbyMs = standbyMs;
    reading.suspendMs = suspendMs;
    reading.offMs = offMs;
    return reading;
}

struct ScheduleCase {
    std::string name;
    IdleTimersReading reading;
    WPARAM command;  // 0: nothing asked
    LPARAM lParam;
    long msUntilNextLook;
};

std::ostream& operator<<(std::ostream& out, const ScheduleCase& c) { return out << c.name; }

class FirstReading : public testing::TestWithParam<ScheduleCase> {};

TEST_P(FirstReading, AsksWhatIsDueAndLooksAgainWhenTheNextQuestionIs) {
    const ScheduleCase& c = GetParam();
    IdleTimerSchedule schedule;
    const IdleStep step = schedule.Decide(c.reading);
    EXPECT_EQ(step.question.command, c.command);
    EXPECT_EQ(step.question.lParam, c.lParam);
    EXPECT_EQ(step.msUntilNextLook, c.msUntilNextLook);
}

IdleTimersReading SaverOnWithPower() {
    IdleTimersReading reading = Power(9000, 0, 0, 9500);
    reading.saver = SaverState::On;
    return reading;
}

// Saver and power-off both fall at 3000 ms idle, 2500 + 500 for the saver, so both questions have
// been due since 2000 ms. A step carries one question, and the saver goes first.
IdleTimersReading SaverAndPowerDueTogether() {
    IdleTimersReading reading = Power(2500, 0, 0, 3000);
    reading.saver = SaverState::Off;
    reading.saverMsLeft = 500;
    return reading;
}

IdleTimersReading PowerNotManaged() {
    IdleTimersReading reading = Power(4500, 5000, 0, 0);
    reading.powerManaged = false;
    return reading;
}

// The expected waits follow from the lead. It is 1000 ms for ordinary timeouts, so 1700 ms left
// gives a wait of 700. A timeout of one second has a lead of half, so 700 ms left gives 200. Power
// counts from the idle time: a standby at 5000 with 3500 ms idle gives 5000 - 1000 - 3500 = 500.
// Where levels coincide the deepest one is asked, and levels already reached are passed over.
const ScheduleCase firstReadings[] = {
    {"NoExtension", IdleTimersReading{}, 0, 0, IdleTimerSchedule::longestWaitMs},
    {"SaverDisabled", [] { auto r = SaverOff(50000, 0); r.saver = SaverState::Disabled; return r; }(), 0, 0,
     IdleTimerSchedule::longestWaitMs},
    {"SaverAlreadyOn", [] { auto r = SaverOff(4000, 1000); r.saver = SaverState::On; return r; }(), 0, 0,
     IdleTimerSchedule::waitWhileSaverRunsMs},
    {"SaverFarOffWaitsTheLongest", SaverOff(0, 600000), 0, 0, IdleTimerSchedule::longestWaitMs},
    {"SaverWaitsUntilOneSecondBefore", SaverOff(2500, 1700), 0, 0, 700},
    {"SaverAskedOneSecondBefore", SaverOff(2000, 1000), SC_SCREENSAVE, 0, IdleTimerSchedule::waitAfterQuestionMs},
    {"SaverAskedWhenOverdue", SaverOff(3000, 0), SC_SCREENSAVE, 0, IdleTimerSchedule::waitAfterQuestionMs},
    // a one-second timeout is asked half a second before, not at once after every reset
    {"ShortTimeoutAskedHalfwayBefore", SaverOff(300, 700), 0, 0, 200},
    {"ShortTimeoutAskedAtHalf", SaverOff(500, 500), SC_SCREENSAVE, 0, IdleTimerSchedule::waitAfterQuestionMs},
    {"StandbyAskedAsLowPower", Power(4000, 5000, 0, 0), SC_MONITORPOWER, 1, IdleTimerSchedule::waitAfterQuestionMs},
    {"SuspendAloneAskedAsLowPower", Power(7200, 0, 8000, 0), SC_MONITORPOWER, 1,
     IdleTimerSchedule::waitAfterQuestionMs},
    {"OffAsked", Power(5500, 0, 0, 6000), SC_MONITORPOWER, 2, IdleTimerSchedule::waitAfterQuestionMs},
    {"EarlierLowPowerWaitedFor", Power(1000, 5000, 7000, 9000), 0, 0, 3000},
    {"EarlierLowPowerNearlyDue", Power(3500, 5000, 7000, 9000), 0, 0, 500},
    {"OffAtTheSameTimeAsStandbyIsOff", Power(4500, 5000, 5000, 5000), SC_MONITORPOWER, 2,
     IdleTimerSchedule::waitAfterQuestionMs},
    {"InStandbyOffIsNext", Power(8500, 5000, 0, 9000, PowerLevel::Standby), SC_MONITORPOWER, 2,
     IdleTimerSchedule::waitAfterQuestionMs},
    {"AlreadyOffNothingLeft", Power(20000, 5000, 0, 9000, PowerLevel::Off), 0, 0, IdleTimerSchedule::longestWaitMs},
    {"PowerNotManaged", PowerNotManaged(), 0, 0, IdleTimerSchedule::longestWaitMs},
    {"PowerWhileSaverOn", SaverOnWithPower(), SC_MONITORPOWER, 2, IdleTimerSchedule::waitAfterQuestionMs},
    // the desktop's saver gives no warning: asked a second before the idle stretch ends
    {"DesktopSaverWaitedFor", DesktopOnly(10000), 0, 0, IdleTimerSchedule::desktopQuestionIdleMs - 1000 - 10000},
    {"DesktopSaverAsked", DesktopOnly(IdleTimerSchedule::desktopQuestionIdleMs - 1000), SC_SCREENSAVE, 0,
     IdleTimerSchedule::waitAfterQuestionMs},
    {"DesktopSaverWithoutIdleTime", [] { auto r = DesktopOnly(40000); r.idleKnown = false; return r; }(), 0, 0,
     IdleTimerSchedule::longestWaitMs},
    {"NoDesktopSaverNoQuestion", [] { auto r = DesktopOnly(40000); r.desktopSaver = false; return r; }(), 0, 0,
     IdleTimerSchedule::longestWaitMs},
    {"ServerSaverSoonerThanTheDesktopQuestion", SaverOffWithDesktop(1000, 2500), 0, 0, 1500},
    {"SaverBeforePowerAtTheSameTime", SaverAndPowerDueTogether(), SC_SCREENSAVE, 0,
     IdleTimerSchedule::waitAfterQuestionMs},
};

INSTANTIATE_TEST_SUITE_P(IdleTimerSchedule, FirstReading, testing::ValuesIn(firstReadings),
                         vorntest::CaseName());

TEST(IdleTimerSchedule, SwallowedSaverIsAskedAgainInTheNextIdlePeriod) {
    IdleTimerSchedule schedule;
    EXPECT_EQ(schedule.Decide(SaverOff(2100, 900)).question.command, SC_SCREENSAVE);
    // not allowed: the layer reset the idle time, which the next reading shows
    EXPECT_FALSE(schedule.Decide(SaverOff(100, 2900)).question.Asks());
    EXPECT_EQ(schedule.Decide(SaverOff(2050, 950)).question.command, SC_SCREENSAVE);
}

// Allow silences the question for the rest of the idle period, although 700 ms left is well inside
// the lead. The wait then runs past the expected start, so that the next look can find the saver
// on.
TEST(IdleTimerSchedule, AllowedSaverIsNotAskedAgainBeforeItStarts) {
    IdleTimerSchedule schedule;
    const IdleStep asked = schedule.Decide(SaverOff(2100, 900));
    schedule.Allow(asked.question);
    const IdleStep later = schedule.Decide(SaverOff(2300, 700));
    EXPECT_FALSE(later.question.Asks());
    EXPECT_EQ(later.msUntilNextLook, 700 + IdleTimerSchedule::waitAfterQuestionMs);  // to see it start
}

// The idle time goes 2100, 2200, 2150. The last value is still above the one at the question, so
// the schedule has to compare with the latest reading; compared with the question's own 2100 the
// input would go unnoticed.
TEST(IdleTimerSchedule, AllowedSaverIsAskedAgainAfterUserInput) {
    IdleTimerSchedule schedule;
    schedule.Allow(schedule.Decide(SaverOff(2100, 900)).question);
    EXPECT_FALSE(schedule.Decide(SaverOff(2200, 800)).question.Asks());
    EXPECT_EQ(schedule.Decide(SaverOff(2150, 850)).question.command, SC_SCREENSAVE);  // idle went back
}

// The idle time only grows here, 2100, 3100, 3200, so no drop can withdraw the permission. Having
// seen the saver on has to do it, or the next start would go unasked.
TEST(IdleTimerSchedule, AllowedSaverIsAskedAgainAfterItHasRun) {
    IdleTimerSchedule schedule;
    schedule.Allow(schedule.Decide(SaverOff(2100, 900)).question);
    IdleTimersReading running = SaverOff(3100, 100);
    running.saver = SaverState::On;
    EXPECT_FALSE(schedule.Decide(running).question.Asks());
    // the server's idle time can have gone on growing if the saver was ended by a client
    EXPECT_EQ(schedule.Decide(SaverOff(3200, 900)).question.command, SC_SCREENSAVE);
}

// One permission for low power covers standby and suspend. At 5800 ms idle, suspend has been due
// since 5000 and is still not asked; the wait is for off, 9000 - 1000 - 5800 = 2200 ms. At 8100
// off is overdue by 100 and is asked.
TEST(IdleTimerSchedule, AllowedLowPowerMovesTheQuestionOnToOff) {
    IdleTimerSchedule schedule;
    const IdleStep lowPower = schedule.Decide(Power(4200, 5000, 6000, 9000));
    ASSERT_EQ(lowPower.question.lParam, 1);
    schedule.Allow(lowPower.question);
    // neither standby nor suspend is asked again; off is waited for
    const IdleStep next = schedule.Decide(Power(5800, 5000, 6000, 9000, PowerLevel::Standby));
    EXPECT_FALSE(next.question.Asks());
    EXPECT_EQ(next.msUntilNextLook, 9000 - 1000 - 5800);
    EXPECT_EQ(schedule.Decide(Power(8100, 5000, 6000, 9000, PowerLevel::Suspend)).question.lParam, 2);
}

// 5400 ms is less than the 5700 before it and so counts as input, and as off is due from 5000 on,
// the question comes back at once.
TEST(IdleTimerSchedule, AllowedOffAsksNothingMoreAboutPower) {
    IdleTimerSchedule schedule;
    schedule.Allow(schedule.Decide(Power(5500, 0, 0, 6000)).question);
    EXPECT_FALSE(schedule.Decide(Power(5700, 0, 0, 6000)).question.Asks());
    EXPECT_EQ(schedule.Decide(Power(5400, 0, 0, 6000)).question.lParam, 2);  // after input: asked again
}

TEST(IdleTimerSchedule, AllowingTheSaverLeavesPowerToBeAsked) {
    IdleTimerSchedule schedule;
    const IdleTimersReading both = SaverAndPowerDueTogether();
    schedule.Allow(schedule.Decide(both).question);
    IdleTimersReading later = both;
    later.idleMs += 200;
    later.saverMsLeft -= 200;
    const IdleStep step = schedule.Decide(later);
    EXPECT_EQ(step.question.command, SC_MONITORPOWER);
    EXPECT_EQ(step.question.lParam, 2);
}

// With the permission given at stretch - 1000, the next stretch is counted from there and its
// question comes at 2 * stretch - 2000. From stretch - 900 that leaves stretch - 1100 ms. The
// exact wait also needs longestWaitMs to be no shorter than that, as longer waits are cut to it.
TEST(IdleTimerSchedule, DesktopSaverAllowedIsAskedAgainAfterAnotherIdleStretch) {
    constexpr long stretch = IdleTimerSchedule::desktopQuestionIdleMs;
    IdleTimerSchedule schedule;
    const IdleStep asked = schedule.Decide(DesktopOnly(stretch - 1000));
    ASSERT_EQ(asked.question.command, SC_SCREENSAVE);
    schedule.Allow(asked.question);  // the idle time goes on growing
    const IdleStep next = schedule.Decide(DesktopOnly(stretch - 900));
    EXPECT_FALSE(next.question.Asks());
    EXPECT_EQ(next.msUntilNextLook, stretch - 1000 - 100);
    EXPECT_EQ(schedule.Decide(DesktopOnly(2 * stretch - 2000)).question.command, SC_SCREENSAVE);
}

TEST(IdleTimerSchedule, DesktopSaverSwallowedIsAskedAgainAfterTheReset) {
    constexpr long stretch = IdleTimerSchedule::desktopQuestionIdleMs;
    IdleTimerSchedule schedule;
    ASSERT_TRUE(schedule.Decide(DesktopOnly(stretch)).question.Asks());
    const IdleStep afterReset = schedule.Decide(DesktopOnly(100));
    EXPECT_FALSE(afterReset.question.Asks());
    EXPECT_EQ(afterReset.msUntilNextLook, stretch - 1000 - 100);
}

// Counted from zero idle, the desktop's question would be overdue by 10200 ms at the second
// reading and would be asked right after the server's. One answer serves both savers, so the
// desktop's count starts anew at the server's question.
TEST(IdleTimerSchedule, ServerSaverQuestionCountsForTheDesktop) {
    constexpr long stretch = IdleTimerSchedule::desktopQuestionIdleMs;
    IdleTimerSchedule schedule;
    // a server timeout longer than the stretch, whose question came first after input
    const IdleStep asked = schedule.Decide(SaverOffWithDesktop(stretch + 9000, 1000));
    ASSERT_EQ(asked.question.command, SC_SCREENSAVE);
    schedule.Allow(asked.question);
    const IdleStep next = schedule.Decide(SaverOffWithDesktop(stretch + 9200, 800));
    EXPECT_FALSE(next.question.Asks()) << "the desktop's question is a stretch after the last one";
}

// A timeout changed at the keyboard restarts the idle time; the next look must come
// before the shortest timeout the desktops offer (a minute) has run out, less its lead.
TEST(IdleTimerSchedule, FarSaverIsLookedAtAgainSoonEnoughForAChangedTimeout) {
    constexpr long shortestDesktopTimeoutMs = 60000;
    IdleTimerSchedule schedule;
    const IdleStep far = schedule.Decide(SaverOff(0, 3600000));
    EXPECT_LE(far.msUntilNextLook, shortestDesktopTimeoutMs - 1000);
    // The timeout is now one minute and the first wait has been spent idle. If that wait were
    // 30000 ms, 30000 would be left and the next look would have to come within 29000.
    const IdleStep changed = schedule.Decide(SaverOff(far.msUntilNextLook, shortestDesktopTimeoutMs - far.msUntilNextLook));
    EXPECT_FALSE(changed.question.Asks());
    EXPECT_LE(changed.msUntilNextLook, shortestDesktopTimeoutMs - 1000 - far.msUntilNextLook);
}

}  // namespace
}  // namespace decisions
