// The saver seen from outside on a private Xvfb with `xset s 3 3`: the framework keeps
// it away while it runs and lets it start once it has gone; a window procedure of its
// own (the probe window) decides, through DefWindowProcW or not, whether it starts.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/scrnsaver.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32.h"
#include "tests/screen_saver/desktop_saver_service.h"
#include "tests/support/case_name.h"
#include "harness/x_session.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using vorntest::ChildProcess;
using vorntest::XServer;

// Starts the framework or the probe window as a child process on a fresh Xvfb for each test and
// judges it from outside: by the saver's state, the window's damage reports, the messages the
// probe logs on standard error and the exit status. SaverEndToEnd holds the server and the
// helpers; DesktopSaverEndToEnd adds a session bus with the saver service and asks it who holds an
// inhibition. Probe tests restart the idle time once the window is there, so that start-up does
// not count. The waits are real time, and a probe's lifetime has to outlast them.
constexpr milliseconds saverTimeout(3000);

bool SaverOn(Display* display) {
    // Zeros read as saver off, so a query that fails counts as not on.
    XScreenSaverInfo info{};
    XScreenSaverQueryInfo(display, DefaultRootWindow(display), &info);
    return info.state == ScreenSaverOn;
}

void RestartIdleTime(Display* display) {
    XResetScreenSaver(display);
    // Waits until the server has done the reset, so a clock read after this call does not start
    // too early.
    XSync(display, False);
}

long MillisecondsSince(Clock::time_point start) {
    return static_cast<long>(std::chrono::duration_cast<milliseconds>(Clock::now() - start).count());
}

// One line of the probe window's log.
struct LoggedMessage {
    long ms;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// A line counts only if it has all four fields: a decimal time, then message, wParam and lParam in
// hex. So 2105 112 f140 0 is WM_SYSCOMMAND with SC_SCREENSAVE at 2105 ms, and text that does not
// fit this form is passed over.
std::vector<LoggedMessage> ParseLog(const std::string& text) {
    std::vector<LoggedMessage> log;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        LoggedMessage entry{};
        // Read unsigned, because a hex value with the top bit set would overflow a signed read and
        // the whole line would be dropped.
        unsigned long wParam = 0, lParam = 0;
        if (fields >> std::dec >> entry.ms >> std::hex >> entry.message >> wParam >> lParam) {
            entry.wParam = wParam;
            entry.lParam = static_cast<LPARAM>(lParam);
            log.push_back(entry);
        }
    }
    return log;
}

std::vector<LoggedMessage> SystemCommands(const std::vector<LoggedMessage>& log) {
    std::vector<LoggedMessage> commands;
    for (const auto& entry : log) {
        if (entry.message == WM_SYSCOMMAND) commands.push_back(entry);
    }
    return commands;
}

// Index of the first entry for this message (and wParam when given); -1 if none.
long IndexOf(const std::vector<LoggedMessage>& log, UINT message, long wParam = -1) {
    for (size_t i = 0; i < log.size(); ++i) {
        // A negative wParam means any, so the default of -1 matches on the message alone.
        if (log[i].message == message && (wParam < 0 || log[i].wParam == static_cast<WPARAM>(wParam))) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

// Watches the window's frames from outside: every frame put on the screen damages it.
class FrameWatch {
public:
    FrameWatch(Display* display, Window window) : display_(display) {
        int errorBase = 0;
        if (!XDamageQueryExtension(display, &eventBase_, &errorBase)) return;
        // At this level the server reports each piece of damage without the client having to
        // subtract the earlier ones; at the other levels reports could stop after the first.
        damage_ = XDamageCreate(display, window, XDamageReportRawRectangles);
        XSync(display, False);
    }
    ~FrameWatch() {
        if (damage_ != 0) XDamageDestroy(display_, damage_);
    }
    bool Works() const { return damage_ != 0; }
    // Damage reports since the last call.
    int TakeReports() {
        int reports = 0;
        // XPending tells what has arrived without waiting, so XNextEvent cannot block. Other
        // events on this connection are taken out and dropped too.
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == eventBase_ + XDamageNotify) ++reports;
        }
        return reports;
    }

private:
    Display* display_;
    int eventBase_ = 0;
    Damage damage_ = 0;
};

class SaverEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        server_ = XServer::Start(vorntest::ServerKind::Xvfb, &why);
        if (!server_) GTEST_SKIP() << "no Xvfb: " << why;
        ASSERT_EQ(server_->Run("xset s 3 3"), 0);
    }
    Display* Watcher() const { return server_->Connection(); }

    std::unique_ptr<ChildProcess> StartProbe(const std::string& answer, int seconds) {
        return ChildProcess::Start({SAVER_PROBE_WINDOW, answer, std::to_string(seconds)}, {server_->DisplayEnv()},
                                   true);
    }
    Window WaitForViewable(const std::string& title) {
        const Window window = vorntest::WaitForWindow(Watcher(), title, milliseconds(10000));
        if (window != 0) {
            vorntest::WaitUntil([&] { return vorntest::IsWindowViewable(Watcher(), window); }, milliseconds(5000));
        }
        // This is 0 only when no window with this title came; a window that never turned viewable
        // is still returned.
        return window;
    }
    // Polls the saver for the given time; tells whether it was ever seen on.
    bool SaverStartsWithin(milliseconds time) {
        // Comes back as soon as the saver is seen on, so expecting false also spends the whole
        // time. The 25 ms between looks adds to any start time measured with it.
        return vorntest::WaitUntil([&] { return SaverOn(Watcher()); }, time, milliseconds(25));
    }
    // Starts the framework with these variables besides DISPLAY and answers its
    // Start FullScreen box with "n", for a window.
    std::unique_ptr<ChildProcess> StartFramework(std::vector<std::string> environment = {}) {
        environment.insert(environment.begin(), server_->DisplayEnv());
        auto program = ChildProcess::Start({vorntest::ProgramPath()}, environment, true);
        if (vorntest::WaitForWindow(Watcher(), "Start FullScreen", milliseconds(10000)) == 0) {
            // A fatal ASSERT cannot be used in a function that returns a value, so a caller that
            // must stop here has to look at HasFailure.
            ADD_FAILURE() << "the program never asked Start FullScreen";
            return program;
        }
        vorntest::PressKey(Watcher(), "n");
        return program;
    }
    // Stretches of 2 s without input: frames in each, and no saver.
    void ExpectFramesAndNoSaver(FrameWatch& frames, int stretches) {
        for (int stretch = 0; stretch < stretches; ++stretch) {
            // Throws away what came before, so the count below belongs to this stretch alone.
            frames.TakeReports();
            // One stretch is shorter than the three-second timeout and proves nothing by itself;
            // it is the idle time running on from stretch to stretch that would bring the saver
            // on.
            EXPECT_FALSE(SaverStartsWithin(milliseconds(2000))) << "saver on after " << 2 * (stretch + 1) << " s";
            EXPECT_GT(frames.TakeReports(), 0) << "no frame in stretch " << stretch;
        }
    }
    // Held for a while: a press and release taken between two frames leaves no trace.
    void HoldEscape() {
        vorntest::KeyDown(Watcher(), "Escape");
        std::this_thread::sleep_for(milliseconds(200));
        vorntest::KeyUp(Watcher(), "Escape");
    }

    std::unique_ptr<XServer> server_;
};

TEST_F(SaverEndToEnd, FrameworkKeepsTheSaverAwayWhileItDrawsAndLetsItStartAfterItEnds) {
    auto program = StartFramework();
    ASSERT_FALSE(HasFailure());
    const Window window = WaitForViewable("Vorn's OpenGL Framework");
    ASSERT_NE(window, 0u);
    FrameWatch frames(Watcher(), window);
    ASSERT_TRUE(frames.Works());

    ExpectFramesAndNoSaver(frames, 5);  // 10 s without input

    HoldEscape();
    ASSERT_EQ(program->WaitForExit(milliseconds(5000)), std::optional<int>(0)) << program->Stderr();
    // Escape was input, so the server counts its three seconds from there and four are enough.
    EXPECT_TRUE(SaverStartsWithin(milliseconds(4000))) << "the saver did not start after the program ended";
}

TEST_F(SaverEndToEnd, ProbeThatSwallowsTheCommandKeepsTheSaverOffAndIsAskedBeforeEachStart) {
    auto probe = StartProbe("swallow", 11);
    ASSERT_NE(WaitForViewable("Saver Probe"), 0u) << probe->Stderr();
    RestartIdleTime(Watcher());
    EXPECT_FALSE(SaverStartsWithin(milliseconds(8000)));

    const auto log = ParseLog(probe->Stderr());
    const auto commands = SystemCommands(log);
    // Each swallowed command restarts the idle time and the question comes a second ahead, so the
    // questions fall near 2, 4 and 6 s.
    ASSERT_GE(commands.size(), 3u) << "8 s idle with a 3 s timeout: asked about every start";
    for (const auto& command : commands) {
        EXPECT_EQ(command.wParam, SC_SCREENSAVE);
        EXPECT_EQ(command.lParam, 0);
    }
    // the window exists and is shown before it is asked
    EXPECT_LT(IndexOf(log, WM_CREATE), IndexOf(log, WM_SYSCOMMAND));
    EXPECT_LT(IndexOf(log, WM_SHOWWINDOW), IndexOf(log, WM_SYSCOMMAND));
    // asked once per idle period: each swallowed command restarts the 3 s
    for (size_t i = 1; i < commands.size(); ++i) {
        // The usual gap is about 2000 ms, between bounds of 1500 and 3000: a shorter one would
        // mean two questions in one idle period, a longer one that the saver had time to start.
        EXPECT_GE(commands[i].ms - commands[i - 1].ms, saverTimeout.count() / 2) << "ask " << i;
        EXPECT_LE(commands[i].ms - commands[i - 1].ms, saverTimeout.count()) << "ask " << i;
    }

    ASSERT_EQ(probe->WaitForExit(milliseconds(8000)), std::optional<int>(0));
    EXPECT_TRUE(SaverStartsWithin(milliseconds(4000))) << "the saver did not start after the probe ended";
}

TEST_F(SaverEndToEnd, ProbeThatPassesTheCommandOnLetsTheSaverStartOnTime) {
    auto probe = StartProbe("default", 9);
    ASSERT_NE(WaitForViewable("Saver Probe"), 0u) << probe->Stderr();
    RestartIdleTime(Watcher());
    const auto idleSince = Clock::now();
    ASSERT_TRUE(SaverStartsWithin(milliseconds(6000)));
    const long startedAfterMs = MillisecondsSince(idleSince);
    // Read at the moment of the start, so that a question sent while the saver runs would show up
    // only in the second count below.
    const auto commandsBeforeStart = SystemCommands(ParseLog(probe->Stderr()));
    EXPECT_GE(startedAfterMs, saverTimeout.count() - 300);
    EXPECT_LE(startedAfterMs, saverTimeout.count() + 500);
    ASSERT_EQ(commandsBeforeStart.size(), 1u) << "asked once, before the start";
    EXPECT_EQ(commandsBeforeStart[0].wParam, SC_SCREENSAVE);

    std::this_thread::sleep_for(milliseconds(2000));
    EXPECT_TRUE(SaverOn(Watcher()));
    EXPECT_EQ(SystemCommands(ParseLog(probe->Stderr())).size(), 1u) << "nothing asked while the saver runs";
    ASSERT_EQ(probe->WaitForExit(milliseconds(8000)), std::optional<int>(0));
}

TEST_F(SaverEndToEnd, MinimisedWindowIsAskedToo) {
    // Minimising is the window manager's work; on the bare server the request below would have no
    // effect.
    ASSERT_TRUE(server_->StartWindowManager());
    auto probe = StartProbe("swallow", 12);
    const Window window = WaitForViewable("Saver Probe");
    ASSERT_NE(window, 0u) << probe->Stderr();
    ASSERT_EQ(server_->Run("xdotool windowminimize " + std::to_string(window)), 0);
    // The idle time must be restarted only after the window is gone from view, so that the whole
    // five seconds are spent minimised.
    ASSERT_TRUE(
        vorntest::WaitUntil([&] { return !vorntest::IsWindowViewable(Watcher(), window); }, milliseconds(5000)));
    RestartIdleTime(Watcher());
    EXPECT_FALSE(SaverStartsWithin(milliseconds(5000)));

    const auto log = ParseLog(probe->Stderr());
    const long minimised = IndexOf(log, WM_SIZE, SIZE_MINIMIZED);
    ASSERT_GE(minimised, 0) << "the probe never learnt it was minimised";
    bool askedAfterMinimise = false;
    // Starts at the minimise, so a question from before it does not count. The cast needs the
    // check above, as -1 would become a huge index.
    for (size_t i = static_cast<size_t>(minimised); i < log.size(); ++i) {
        askedAfterMinimise |= log[i].message == WM_SYSCOMMAND && log[i].wParam == SC_SCREENSAVE;
    }
    EXPECT_TRUE(askedAfterMinimise);
    probe->Signal(SIGTERM);
}

// The desktop's own saver on a private session bus (xscreensaver-systemd), beside the
// server's saver with `xset s 3 3`, whose questions come every few seconds.
class DesktopSaverEndToEnd : public SaverEndToEnd {
protected:
    void SetUp() override {
        SaverEndToEnd::SetUp();
        // GTEST_SKIP in the base leaves only the base's SetUp; without this line the null server_
        // would be used below.
        if (IsSkipped()) return;
        std::string why;
        service_ = vorntest::DesktopSaverService::Start(*server_, &why);
        ASSERT_TRUE(service_) << why;
    }
    std::unique_ptr<ChildProcess> StartOnBus(const std::vector<std::string>& argv) {
        return ChildProcess::Start(argv, {server_->DisplayEnv(), service_->SessionBusEnv()}, true);
    }
    // Whether the service holds one inhibition, and the bus says this process holds it.
    bool HeldOnlyBy(int pid) {
        const std::vector<int> holders = service_->InhibitorProcesses();
        // Two inhibitions from one process fail too, and the -1 of a connection that is gone
        // matches no child.
        return holders.size() == 1 && holders[0] == pid;
    }
    // A probe that swallows the command, once the service's one inhibition is its own.
    void StartHoldingProbe(std::unique_ptr<ChildProcess>* probe) {
        *probe = StartOnBus({SAVER_PROBE_WINDOW, "swallow", "20"});
        // An ASSERT here leaves only this helper, hence the out parameter and the
        // ASSERT_NO_FATAL_FAILURE around the calls.
        ASSERT_NE(WaitForViewable("Saver Probe"), 0u) << (*probe)->Stderr();
        RestartIdleTime(Watcher());
        // The inhibition follows the first swallowed question, about two seconds after the reset,
        // so five seconds leave room for it.
        ASSERT_TRUE(vorntest::WaitUntil([&] { return HeldOnlyBy((*probe)->Pid()); }, milliseconds(5000)))
            << service_->Log();
    }
    bool NothingHeld() {
        // Polled, since the service's log can show a release some time after the program let go or
        // ended.
        return vorntest::WaitUntil([&] { return service_->Held().empty(); }, milliseconds(3000));
    }

    // Members of the derived class are destroyed first, so the service goes before the server it
    // was started on.
    std::unique_ptr<vorntest::DesktopSaverService> service_;
};

TEST_F(DesktopSaverEndToEnd, FrameworkHoldsOneInhibitionWhileItDrawsAndNoneAfterEscape) {
    auto program = StartFramework({service_->SessionBusEnv()});
    ASSERT_NE(WaitForViewable("Vorn's OpenGL Framework"), 0u) << program->Stderr();
    EXPECT_TRUE(vorntest::WaitUntil([&] { return HeldOnlyBy(program->Pid()); }, milliseconds(8000)))
        << service_->Log();
    ASSERT_EQ(service_->Held().size(), 1u);
    // The inhibition names the program by its file name, as the desktop shows it.
    EXPECT_EQ(service_->Held()[0].application, std::filesystem::path(vorntest::ProgramPath()).filename().string());
    EXPECT_FALSE(SaverStartsWithin(milliseconds(3000)));
    EXPECT_TRUE(HeldOnlyBy(program->Pid()));

    HoldEscape();
    ASSERT_EQ(program->WaitForExit(milliseconds(5000)), std::optional<int>(0)) << program->Stderr();
    EXPECT_TRUE(NothingHeld()) << service_->Log();
    EXPECT_EQ(program->Stderr(), "");
}

struct SignalCase {
    const char* name;
    int signalNumber;
};

// Printed as the signal number alone, as when the parameter was the number: ctest's test
// names carry it.
void PrintTo(const SignalCase& signalCase, std::ostream* out) { *out << signalCase.signalNumber; }

// WithParamInterface and not TestWithParam, because the fixture already derives from testing::Test
// and must have it as a base only once.
class DesktopSaverAfterASignal : public DesktopSaverEndToEnd, public testing::WithParamInterface<SignalCase> {};

// However the program ends, the bus drops what its connection held.
TEST_P(DesktopSaverAfterASignal, NothingIsLeftInhibited) {
    std::unique_ptr<ChildProcess> probe;
    const int signalNumber = GetParam().signalNumber;
    ASSERT_NO_FATAL_FAILURE(StartHoldingProbe(&probe));
    probe->Signal(signalNumber);
    const std::optional<int> status = probe->WaitForExit(milliseconds(5000));
    // A death by signal is reported as 128 plus its number, 137 for SIGKILL and 134 for SIGABRT.
    ASSERT_TRUE(status.has_value());
    // AddressSanitizer reports a crash itself and exits with 1
    EXPECT_TRUE(*status == 128 + signalNumber || (signalNumber == SIGSEGV && *status == 1)) << *status;
    EXPECT_TRUE(NothingHeld()) << service_->Log();
    // Tells this release from one the program asked for, which the log words as uninhibited by its
    // name.
    EXPECT_NE(service_->Log().find("has died: uninhibiting"), std::string::npos)
        << "the service dropped the inhibition of a connection that closed";
}

INSTANTIATE_TEST_SUITE_P(DesktopSaverEndToEnd, DesktopSaverAfterASignal,
                         testing::Values(SignalCase{"Kill", SIGKILL}, SignalCase{"Crash", SIGSEGV},
                                         SignalCase{"Abort", SIGABRT}),
                         vorntest::CaseName());

TEST_F(DesktopSaverEndToEnd, WindowThatStopsSwallowingReleasesTheInhibitionAndTheSaverStarts) {
    std::unique_ptr<ChildProcess> probe;
    ASSERT_NO_FATAL_FAILURE(StartHoldingProbe(&probe));
    probe->Signal(SIGUSR1);  // from now on the probe hands the command to DefWindowProcW
    EXPECT_TRUE(SaverStartsWithin(milliseconds(5000)));
    EXPECT_TRUE(NothingHeld()) << service_->Log();
    EXPECT_NE(service_->Log().find("uninhibited by \"saver_probe_window\""), std::string::npos) << service_->Log();
    EXPECT_TRUE(probe->Running()) << "released while the program runs on";
}

TEST_F(DesktopSaverEndToEnd, WindowThatPassesTheCommandOnNeverInhibits) {
    auto probe = StartOnBus({SAVER_PROBE_WINDOW, "default", "8"});
    ASSERT_NE(WaitForViewable("Saver Probe"), 0u) << probe->Stderr();
    RestartIdleTime(Watcher());
    ASSERT_TRUE(SaverStartsWithin(milliseconds(5000)));
    // Without a question the absence of an inhibition would prove nothing.
    ASSERT_EQ(SystemCommands(ParseLog(probe->Stderr())).size(), 1u) << "asked before the server's saver started";
    EXPECT_TRUE(service_->Held().empty()) << service_->Log();
    // Held shows only this moment; the log also shows an inhibition taken and given back. The text
    // searched for is part of the service's uninhibited by line as well, so either would be found.
    EXPECT_EQ(service_->Log().find("inhibited by \"saver_probe_window\""), std::string::npos) << service_->Log();
}

// A session bus that never answers, or one without the service: the program starts,
// draws and keeps the server's saver away as without any bus, and says nothing.
enum class BrokenBus { Silent, WithoutService };

struct BrokenBusCase {
    const char* name;
    BrokenBus bus;
};

void PrintTo(const BrokenBusCase& busCase, std::ostream* out) { *out << busCase.name; }

// Built on SaverEndToEnd, as the desktop's service must not be running here.
class FrameworkOnABrokenBus : public SaverEndToEnd, public testing::WithParamInterface<BrokenBusCase> {};

TEST_P(FrameworkOnABrokenBus, StartsDrawsAndKeepsTheSaverAwayWithoutAWord) {
    vorntest::SilentBus silent;
    // mkdtemp writes the final name into this array, so it cannot be a pointer to a literal.
    char dir[] = "/tmp/vorngl-bare-bus-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string why;
    std::unique_ptr<vorntest::PrivateBus> bare;
    std::string address = silent.Address();
    if (GetParam().bus == BrokenBus::WithoutService) {
        bare = vorntest::PrivateBus::Start(dir, "session", &why);
        ASSERT_TRUE(bare) << why;
        address = bare->Address();
    }
    auto program = StartFramework({"DBUS_SESSION_BUS_ADDRESS=" + address});
    ASSERT_FALSE(HasFailure());
    const Window window = WaitForViewable("Vorn's OpenGL Framework");
    ASSERT_NE(window, 0u);
    FrameWatch frames(Watcher(), window);
    ASSERT_TRUE(frames.Works());
    // Six seconds, twice the timeout, so a program stuck waiting for the bus shows as well as one
    // that lets the saver start.
    ExpectFramesAndNoSaver(frames, 3);
    HoldEscape();
    EXPECT_EQ(program->WaitForExit(milliseconds(5000)), std::optional<int>(0));
    EXPECT_EQ(program->Stderr(), "");
    // The daemon's socket lies in dir, so the daemon is stopped before the directory is removed.
    bare.reset();
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

INSTANTIATE_TEST_SUITE_P(SaverEndToEnd, FrameworkOnABrokenBus,
                         testing::Values(BrokenBusCase{"SilentBus", BrokenBus::Silent},
                                         BrokenBusCase{"BusWithoutService", BrokenBus::WithoutService}),
                         vorntest::CaseName());

}  // namespace
