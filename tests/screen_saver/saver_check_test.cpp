// The screen-saver check against a real X server's saver (Xvfb, `xset s 3 3`), with
// a pretend program window standing in for the window layer. The saver's state is
// watched from the test's own connection, as any other client would see it. No
// server here has DPMS: Xvfb runs behind the harness's proxy that adds it, with the
// monitor's level following Xvfb's idle time as Xorg's does.
// gtest before Xlib, whose macros (None, Bool) would break it
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/x11/screen_saver/screen_saver_dpms.h"
#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/screen_saver/screen_saver.h"
#include "tests/screen_saver/check_loop.h"
#include "tests/screen_saver/stub_window_hooks.h"
#include "harness/x_session.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Runs the layer's screen-saver check inside the test against a real Xvfb whose saver starts after
// three seconds, while a stub takes the window's messages and answers as each test sets it. The
// check gets its turns while PollUntil runs, so the tests poll where others would sleep. The
// server and the stub are shared by the whole suite; SetUp therefore puts back target, answer and
// idle time before each test. The saver's state is read over a second connection, apart from the
// layer's own requests.
HWND const pretendWindow = reinterpret_cast<HWND>(0x5a5a0);
// Has to agree with the xset s 3 3 of the suite, which counts in seconds.
constexpr long saverTimeoutMs = 3000;

using savercheck::PollUntil;
using savercheck::SaverInfo;

class SaverCheck : public testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string why;
        server = vorntest::XServer::Start(vorntest::ServerKind::XvfbWithDpms, &why).release();
        if (server == nullptr) return;
        setenv("DISPLAY", server->Name().c_str(), 1);  // the layer's connection opens on first use
        server->Run("xset s 3 3");
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        if (server == nullptr) GTEST_SKIP() << "no Xvfb with the DPMS proxy here";
        stubwindow::SetTarget(pretendWindow);
        stubwindow::SetAnswer(stubwindow::Answer::Swallow);
        stubwindow::OnMessage(nullptr);
        RestartIdleTime();
        stubwindow::ClearReceived();
    }

    Display* Watcher() const { return server->Connection(); }

    // As a key press would: the saver goes off and the idle time starts from 0.
    void RestartIdleTime() {
        XResetScreenSaver(Watcher());
        XSync(Watcher(), False);
        PollFor(milliseconds(150));  // the check sees the new idle period
    }

    void PollFor(milliseconds time) {
        PollUntil(time, [] { return false; });
    }
    bool SaverOn() { return SaverInfo(Watcher()).state == ScreenSaverOn; }

    static vorntest::XServer* server;
};

vorntest::XServer* SaverCheck::server = nullptr;

TEST_F(SaverCheck, SwallowedCommandKeepsTheSaverOffAndIsAskedShortlyBeforeEachStart) {
    std::vector<long> msLeftWhenAsked;
    // While the saver is off, til_or_since is the time until it starts. It is read as the command
    // arrives, because after the reset that follows a swallowed command it would be near 3000
    // again.
    stubwindow::OnMessage([&](const stubwindow::SentMessage&) {
        msLeftWhenAsked.push_back(static_cast<long>(SaverInfo(Watcher()).til_or_since));
    });
    bool wentOn = false;
    PollUntil(milliseconds(8000), [&] { return wentOn = SaverOn(); });
    EXPECT_FALSE(wentOn) << "the saver started although the window swallowed SC_SCREENSAVE";

    ASSERT_GE(stubwindow::Received().size(), 2u) << "8 s idle with a 3 s timeout is more than two starts kept away";
    for (const auto& sent : stubwindow::Received()) {
        EXPECT_EQ(sent.message, WM_SYSCOMMAND);
        EXPECT_EQ(sent.wParam, SC_SCREENSAVE);
        EXPECT_EQ(sent.lParam, 0);
    }
    for (long msLeft : msLeftWhenAsked) {
        EXPECT_GT(msLeft, 0);
        EXPECT_LE(msLeft, 1000);
    }
}

struct SaverSettings {
    int timeout = 0, interval = 0, blanking = 0, exposures = 0;
    bool operator==(const SaverSettings& o) const {
        return timeout == o.timeout && interval == o.interval && blanking == o.blanking && exposures == o.exposures;
    }
};

SaverSettings ReadSaverSettings(Display* display) {
    SaverSettings settings;
    XGetScreenSaver(display, &settings.timeout, &settings.interval, &settings.blanking, &settings.exposures);
    return settings;
}

TEST_F(SaverCheck, CheckChangesNoSaverSetting) {
    const SaverSettings before = ReadSaverSettings(Watcher());
    ASSERT_EQ(before.timeout, 3);
    PollFor(milliseconds(4000));  // swallowed twice
    ASSERT_FALSE(stubwindow::Received().empty());
    EXPECT_TRUE(ReadSaverSettings(Watcher()) == before);
}

TEST_F(SaverCheck, CommandPassedToDefaultProcessingLetsTheSaverStartOnTime) {
    stubwindow::SetAnswer(stubwindow::Answer::Default);
    // SetUp has already let about 150 ms of idle time pass, so a start on time is measured near
    // 2850, inside the bounds of 2700 and 3500.
    const auto idleSince = Clock::now();
    ASSERT_TRUE(PollUntil(milliseconds(6000), [&] { return SaverOn(); }));
    const long startedAfterMs =
        std::chrono::duration_cast<milliseconds>(Clock::now() - idleSince).count();
    EXPECT_GE(startedAfterMs, saverTimeoutMs - 300);
    EXPECT_LE(startedAfterMs, saverTimeoutMs + 500);
    ASSERT_EQ(stubwindow::Received().size(), 1u) << "asked once before the start";
    EXPECT_EQ(stubwindow::Received()[0].wParam, SC_SCREENSAVE);

    PollFor(milliseconds(1500));
    EXPECT_TRUE(SaverOn());
    EXPECT_EQ(stubwindow::Received().size(), 1u) << "nothing asked while the saver runs";
}

TEST_F(SaverCheck, AfterTheSaverRanTheNextStartIsAskedAgain) {
    stubwindow::SetAnswer(stubwindow::Answer::Default);
    ASSERT_TRUE(PollUntil(milliseconds(6000), [&] { return SaverOn(); }));
    stubwindow::SetAnswer(stubwindow::Answer::Swallow);
    RestartIdleTime();
    bool wentOn = false;
    PollUntil(milliseconds(4000), [&] { return wentOn = SaverOn(); });
    EXPECT_FALSE(wentOn);
    // One question from the start that was allowed and at least one from the idle period after it,
    // as nothing is cleared in between.
    EXPECT_GE(stubwindow::Received().size(), 2u);
}

TEST_F(SaverCheck, WithoutAMappedWindowNothingIsAskedAndTheSaverStarts) {
    stubwindow::SetTarget(nullptr);
    EXPECT_TRUE(PollUntil(milliseconds(4500), [&] { return SaverOn(); }));
    EXPECT_TRUE(stubwindow::Received().empty());
}

TEST_F(SaverCheck, PassesBetweenLooksSendNoRequest) {
    Display* layerConnection = x11::Connection();
    ASSERT_NE(layerConnection, nullptr);
    // The first look comes at the question, two seconds into the 3 s timeout; the
    // swallowed question restarts the idle time, which the look after it sees, and
    // the next look is then more than a second away.
    const unsigned long requestAtStart = XNextRequest(layerConnection);
    // XNextRequest is the serial number the connection gives its next request; it goes up with
    // each request made, and reading it sends none.
    ASSERT_TRUE(PollUntil(milliseconds(2500), [&] { return XNextRequest(layerConnection) != requestAtStart; }));
    PollFor(milliseconds(250));
    const unsigned long requestAfterLook = XNextRequest(layerConnection);
    int passes = 0;
    // Never true, so the polling runs its full time; the condition only counts the passes.
    PollUntil(milliseconds(500), [&] { return ++passes < 0; });
    EXPECT_EQ(XNextRequest(layerConnection), requestAfterLook) << "over " << passes << " passes";
}

TEST_F(SaverCheck, CommandTheProgramHandsOnUnaskedStartsTheSaverAtOnce) {
    // a window procedure that sent itself SC_SCREENSAVE and passed it to DefWindowProcW
    x11::AllowScreenSaver(SC_SCREENSAVE, 0);
    // One second is far short of the three-second timeout, so a start in this time comes from the
    // call and not from the server's timer.
    EXPECT_TRUE(vorntest::WaitUntil([&] { return SaverOn(); }, milliseconds(1000)));
    EXPECT_TRUE(stubwindow::Received().empty());
}

TEST_F(SaverCheck, SwallowedPowerDownKeepsTheMonitorOn) {
    ASSERT_TRUE(x11::HasPowerManagement(Watcher()));
    server->Run("xset s off; xset dpms 0 0 3; xset +dpms");
    RestartIdleTime();
    x11::PowerTimers timers;
    PollUntil(milliseconds(6000), [&] { return x11::ReadDpmsTimers(Watcher(), &timers) && timers.level != 0; });
    server->Run("xset s 3 3; xset -dpms");
    EXPECT_EQ(timers.level, 0) << "the monitor was powered down although the window swallowed SC_MONITORPOWER";
    ASSERT_FALSE(stubwindow::Received().empty());
    EXPECT_EQ(stubwindow::Received()[0].wParam, SC_MONITORPOWER);
    EXPECT_EQ(stubwindow::Received()[0].lParam, 2);
}

TEST_F(SaverCheck, PowerDownPassedToDefaultProcessingTurnsTheMonitorOff) {
    ASSERT_TRUE(x11::HasPowerManagement(Watcher()));
    stubwindow::SetAnswer(stubwindow::Answer::Default);
    server->Run("xset s off; xset dpms 0 0 3; xset +dpms");
    RestartIdleTime();
    x11::PowerTimers timers;
    const bool off = PollUntil(milliseconds(6000), [&] {
        return x11::ReadDpmsTimers(Watcher(), &timers) && timers.level == 3;
    });
    server->Run("xset s 3 3; xset -dpms");
    EXPECT_TRUE(off) << "the monitor stayed at level " << timers.level;
    ASSERT_FALSE(stubwindow::Received().empty());
    EXPECT_EQ(stubwindow::Received()[0].wParam, SC_MONITORPOWER);
}

}  // namespace
