// The screen-saver check and the desktop's own saver on a private session bus
// (xscreensaver-systemd offering org.freedesktop.ScreenSaver), with a pretend program
// window standing in for the window layer, on a private Xvfb with `xset s 3 3`.
// What the service holds is read from its own log and the bus; the server's saver
// from the test's own X connection.
//
// The layer reads the bus address once, at its first look with a window, so every
// case needs a process of its own, as ctest runs them.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ostream>

#include "platform/x11/screen_saver/screen_saver.h"
#include "tests/screen_saver/check_loop.h"
#include "tests/screen_saver/desktop_saver_service.h"
#include "tests/screen_saver/stub_window_hooks.h"
#include "tests/support/case_name.h"
#include "harness/x_session.h"

namespace {

using std::chrono::milliseconds;

HWND const pretendWindow = reinterpret_cast<HWND>(0x5a5a0);

using savercheck::PollUntil;
using savercheck::SaverInfo;

enum class Bus { Absent, MissingSocket, Silent, WithoutService, WithService };

struct BusCase {
    const char* name;
    Bus bus;
};

void PrintTo(const BusCase& busCase, std::ostream* out) { *out << busCase.name; }

class DesktopSaverCheck : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        server_ = vorntest::XServer::Start(vorntest::ServerKind::Xvfb, &why);
        if (!server_) GTEST_SKIP() << "no Xvfb here: " << why;
        setenv("DISPLAY", server_->Name().c_str(), 1);
        unsetenv("XDG_RUNTIME_DIR");
        ASSERT_EQ(server_->Run("xset s 3 3"), 0);
        stubwindow::SetTarget(pretendWindow);
        stubwindow::SetAnswer(stubwindow::Answer::Swallow);
    }

    // Puts the layer on the bus, before its first look.
    void UseBus(Bus bus) {
        std::string why;
        switch (bus) {
            case Bus::Absent:
                unsetenv("DBUS_SESSION_BUS_ADDRESS");
                break;
            case Bus::MissingSocket:
                setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vorngl-bus", 1);
                break;
            case Bus::Silent:
                silentBus_ = std::make_unique<vorntest::SilentBus>();
                setenv("DBUS_SESSION_BUS_ADDRESS", silentBus_->Address().c_str(), 1);
                break;
            case Bus::WithoutService:
                busDir_ = ScratchDir();
                bareBus_ = vorntest::PrivateBus::Start(busDir_, "session", &why);
                ASSERT_TRUE(bareBus_) << why;
                setenv("DBUS_SESSION_BUS_ADDRESS", bareBus_->Address().c_str(), 1);
                break;
            case Bus::WithService:
                service_ = vorntest::DesktopSaverService::Start(*server_, &why);
                ASSERT_TRUE(service_) << why;
                setenv("DBUS_SESSION_BUS_ADDRESS", service_->SessionBus().Address().c_str(), 1);
                break;
        }
    }

    void TearDown() override {
        if (!busDir_.empty()) std::system(("rm -rf '" + busDir_ + "'").c_str());
    }

    static std::string ScratchDir() {
        char pattern[] = "/tmp/vorngl-bare-bus-XXXXXX";
        return mkdtemp(pattern) ? pattern : "/tmp";
    }

    Display* Watcher() const { return server_->Connection(); }
    void RestartIdleTime() {
        XResetScreenSaver(Watcher());
        XSync(Watcher(), False);
    }

    bool SaverOn() { return SaverInfo(Watcher()).state == ScreenSaverOn; }
    bool HeldByThisProcess() {
        const std::vector<int> holders = service_->InhibitorProcesses();
        return holders.size() == 1 && holders[0] == getpid();
    }

    std::unique_ptr<vorntest::XServer> server_;
    std::unique_ptr<vorntest::DesktopSaverService> service_;
    std::unique_ptr<vorntest::SilentBus> silentBus_;
    std::unique_ptr<vorntest::PrivateBus> bareBus_;
    std::string busDir_;
};

class EveryBus : public DesktopSaverCheck, public testing::WithParamInterface<BusCase> {};

// Whatever the bus does, or fails to do, the check asks in time and keeps the
// server's saver away: it never waits for the bus.
TEST_P(EveryBus, SwallowedCommandKeepsTheServersSaverOffWithQuestionsOnTime) {
    UseBus(GetParam().bus);
    std::vector<long> msLeftWhenAsked;
    stubwindow::OnMessage([&](const stubwindow::SentMessage&) {
        msLeftWhenAsked.push_back(static_cast<long>(SaverInfo(Watcher()).til_or_since));
    });
    RestartIdleTime();
    bool wentOn = false;
    PollUntil(milliseconds(7000), [&] { return wentOn = SaverOn(); });
    EXPECT_FALSE(wentOn);
    EXPECT_GE(msLeftWhenAsked.size(), 2u);
    for (long msLeft : msLeftWhenAsked) {
        EXPECT_GT(msLeft, 0);
        EXPECT_LE(msLeft, 1000);
    }
    if (GetParam().bus == Bus::WithService) {
        EXPECT_TRUE(HeldByThisProcess()) << service_->Log();
        ASSERT_EQ(service_->Held().size(), 1u);
        EXPECT_EQ(service_->Held()[0].application, "desktop_saver_check_test");
    }
}

INSTANTIATE_TEST_SUITE_P(DesktopSaverCheck, EveryBus,
                         testing::Values(BusCase{"NoBus", Bus::Absent}, BusCase{"MissingSocket", Bus::MissingSocket},
                                         BusCase{"SilentBus", Bus::Silent},
                                         BusCase{"BusWithoutService", Bus::WithoutService},
                                         BusCase{"Service", Bus::WithService}),
                         vorntest::CaseName());

TEST_F(DesktopSaverCheck, CommandPassedOnReleasesTheInhibitionAndTheSaverStarts) {
    UseBus(Bus::WithService);
    RestartIdleTime();
    ASSERT_TRUE(PollUntil(milliseconds(5000), [&] { return HeldByThisProcess(); })) << service_->Log();
    stubwindow::SetAnswer(stubwindow::Answer::Default);
    EXPECT_TRUE(PollUntil(milliseconds(5000), [&] { return SaverOn(); }));
    EXPECT_TRUE(PollUntil(milliseconds(1000), [&] { return service_->Held().empty(); })) << service_->Log();
    EXPECT_NE(service_->Log().find("uninhibited by \"desktop_saver_check_test\""), std::string::npos)
        << "released by UnInhibit, with the connection still open";
}

TEST_F(DesktopSaverCheck, InhibitionIsReleasedWhenNoProgramWindowIsLeft) {
    UseBus(Bus::WithService);
    RestartIdleTime();
    ASSERT_TRUE(PollUntil(milliseconds(5000), [&] { return HeldByThisProcess(); })) << service_->Log();
    stubwindow::SetTarget(nullptr);  // seen at the next look, two seconds away at most
    EXPECT_TRUE(PollUntil(milliseconds(4000), [&] { return service_->Held().empty(); })) << service_->Log();
}

// With the server's saver off (as on a desktop whose saver is a daemon) only the
// desktop's question is left: it comes after the idle stretch, and is held.
TEST_F(DesktopSaverCheck, WithTheServersSaverOffTheWindowIsAskedForTheDesktopAfterTheIdleStretch) {
    ASSERT_EQ(server_->Run("xset s off"), 0);
    UseBus(Bus::WithService);
    long idleWhenAsked = -1;
    stubwindow::OnMessage([&](const stubwindow::SentMessage&) {
        if (idleWhenAsked < 0) idleWhenAsked = static_cast<long>(SaverInfo(Watcher()).idle);
    });
    RestartIdleTime();
    ASSERT_TRUE(PollUntil(milliseconds(34000), [&] { return idleWhenAsked >= 0; }));
    EXPECT_GE(idleWhenAsked, 28000);
    EXPECT_EQ(stubwindow::Received()[0].wParam, SC_SCREENSAVE);
    EXPECT_TRUE(PollUntil(milliseconds(2000), [&] { return HeldByThisProcess(); })) << service_->Log();
}

// The service's owner is watched: one that comes after the window's answer, or comes
// back after a restart, is given the inhibition without a new question.
TEST_F(DesktopSaverCheck, ServiceThatComesLaterOrComesBackGetsTheInhibition) {
    UseBus(Bus::WithService);
    service_->StopService();
    RestartIdleTime();
    ASSERT_TRUE(PollUntil(milliseconds(5000), [&] { return !stubwindow::Received().empty(); }));
    std::string why;
    ASSERT_TRUE(service_->StartService(&why)) << why;
    EXPECT_TRUE(PollUntil(milliseconds(3000), [&] { return HeldByThisProcess(); })) << service_->Log();

    service_->StopService();
    ASSERT_TRUE(service_->StartService(&why)) << why;
    EXPECT_TRUE(PollUntil(milliseconds(3000), [&] { return HeldByThisProcess(); })) << service_->Log();
}

}  // namespace
