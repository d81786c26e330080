// The desktop's own mode against other clients and signals, on an Xorg with the
// dummy driver (1920x1080, 1024x768, 640x480), seen from outside: the screen's size
// and the CRTC's mode by XRandR, the root's properties, the processes left. The
// record on the root is one copy of the desktop that any client can take away; the
// guardian is one process that the signals ending a terminal or a service reach
// together with the program; neither may cost the user the desktop's mode. When both
// the program and its guardian are killed, the next start puts the desktop back,
// unless a program that relies on the record still runs.
// GoogleTest comes before Xlib, whose macros (None, Bool) would break it.
#include "tests/support/program_session.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "harness/child_process.h"
#include "harness/keyboard.h"
#include "harness/screen_reading.h"
#include "tests/display_mode/desktop_record_text.h"
#include "tests/support/case_name.h"

namespace {

using vorntest::Milliseconds;

// Gone, or a zombie waiting for whoever reaps it.
bool ProcessGone(int pid) {
    const std::string stat = screen_reading::ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
}

class GuardedDesktopTest : public vorntest::ProgramSession {
protected:
    GuardedDesktopTest() { countFrames_ = false; }

    // Fullscreen at 1024x768 with its one guardian; the desktop as it was before.
    Window OpenGuardedFullScreen() {
        desktop_ = screen_reading::Read(display_);
        const Window window = OpenFullScreen();
        if (window == 0) return 0;
        if (!vorntest::WaitUntil([&] { return (guardians_ = screen_reading::GuardiansOf(server_->Name())).size() == 1; },
                                 Milliseconds(5000))) {
            ADD_FAILURE() << "no guardian while fullscreen";
            return 0;
        }
        return window;
    }

    // The desktop's mode back on the screen and its CRTC, and no record of it left.
    void ExpectTheDesktop(Milliseconds within = Milliseconds(3000)) {
        EXPECT_TRUE(ScreenBecomes("1920x1080", within)) << "the screen is " << ScreenSize();
        const screen_reading::Screen now = screen_reading::Read(display_);
        EXPECT_EQ(now.crtcWidth, 1920);
        EXPECT_EQ(now.crtcMode, desktop_.crtcMode) << "the CRTC is left in another mode";
        EXPECT_EQ(screen_reading::DesktopRecord(display_), "") << "a record is left for the next run";
    }

    void ExpectNoGuardianLeft() {
        for (int guardian : guardians_) {
            EXPECT_TRUE(vorntest::WaitUntil([&] { return ProcessGone(guardian); }, Milliseconds(3000)))
                << "the guardian " << guardian << " stays";
        }
    }

    screen_reading::Screen desktop_;
    std::vector<int> guardians_;
};

// --- The record taken away while the program is fullscreen --------------------

struct RecordLoss {
    const char* name;
    const char* how;     // "delete", "switched" (rewritten as the mode in force), "garble"
    const char* ending;  // "Escape", "F1", "SIGKILL"
};

void PrintTo(const RecordLoss& loss, std::ostream* out) { *out << loss.name; }

class RecordLossTest : public GuardedDesktopTest, public ::testing::WithParamInterface<RecordLoss> {
protected:
    void TakeTheRecordAway(const std::string& how) {
        if (how == "delete") {
            recordtext::DeleteRecord(display_);
        } else if (how == "switched") {
            recordtext::WriteRecord(display_, recordtext::ScreenNow(display_).Text());
        } else {
            recordtext::WriteRecord(display_, "the desktop was here");
        }
    }
};

TEST_P(RecordLossTest, TheProgramPutsBackTheDesktopItTookOver) {
    const RecordLoss& loss = GetParam();
    StartServer(vorntest::ServerKind::XorgDummy, true);
    StartProgram();
    const Window window = OpenGuardedFullScreen();
    ASSERT_NE(window, 0u);
    ASSERT_NE(screen_reading::DesktopRecord(display_), "") << "no record while fullscreen";
    TakeTheRecordAway(loss.how);

    const std::string ending = loss.ending;
    if (ending == "Escape") {
        EXPECT_TRUE(EscapeEndsWithStatusZero(window)) << program_->Stderr();
        ExpectTheDesktop();
    } else if (ending == "F1") {
        const Window windowed = Toggle(window);
        ASSERT_NE(windowed, 0u) << program_->Stderr();
        ExpectTheDesktop();
        EXPECT_TRUE(EscapeEndsWithStatusZero(windowed)) << program_->Stderr();
        EXPECT_EQ(ScreenSize(), "1920x1080");
    } else {
        program_->Signal(SIGKILL);
        ASSERT_TRUE(program_->WaitForExit(Milliseconds(10000)).has_value());
        ExpectTheDesktop();
    }
    ExpectNoGuardianLeft();
}

INSTANTIATE_TEST_SUITE_P(Losses, RecordLossTest,
                         ::testing::Values(RecordLoss{"DeletedThenEscape", "delete", "Escape"},
                                           RecordLoss{"DeletedThenF1", "delete", "F1"},
                                           RecordLoss{"DeletedThenSigkill", "delete", "SIGKILL"},
                                           RecordLoss{"RewrittenAsTheSwitchedModeThenEscape", "switched", "Escape"},
                                           RecordLoss{"RewrittenAsTheSwitchedModeThenF1", "switched", "F1"},
                                           RecordLoss{"RewrittenAsTheSwitchedModeThenSigkill", "switched", "SIGKILL"},
                                           RecordLoss{"GarbledThenEscape", "garble", "Escape"},
                                           RecordLoss{"GarbledThenF1", "garble", "F1"},
                                           RecordLoss{"GarbledThenSigkill", "garble", "SIGKILL"}),
                         vorntest::CaseName());

// --- Signals that reach the program and its guardian together ------------------

struct GroupSignal {
    const char* name;
    int signalNumber;
};

void PrintTo(const GroupSignal& signal, std::ostream* out) { *out << signal.name; }

class GroupSignalTest : public GuardedDesktopTest, public ::testing::WithParamInterface<GroupSignal> {};

// What closing a terminal, stopping a service or logging out does: the same signal
// to every process of the program's, the guardian first here.
TEST_P(GroupSignalTest, TheGuardianOutlivesItPutsTheDesktopBackAndEnds) {
    StartServer(vorntest::ServerKind::XorgDummy, false);
    StartProgram();
    ASSERT_NE(OpenGuardedFullScreen(), 0u);
    const int guardian = guardians_.front();
    EXPECT_EQ(screen_reading::ReadWholeFile("/proc/" + std::to_string(guardian) + "/comm"),
              std::string(x11::guardianProcessName) + "\n")
        << "the guardian shows another name to ps than its command line";

    const auto signalled = std::chrono::steady_clock::now();
    kill(guardian, GetParam().signalNumber);
    kill(program_->Pid(), GetParam().signalNumber);
    const std::optional<int> status = program_->WaitForExit(Milliseconds(10000));
    ASSERT_TRUE(status.has_value()) << "the program outlived the signal";
    EXPECT_EQ(*status, 128 + GetParam().signalNumber);
    ExpectTheDesktop(Milliseconds(1000));
    const double back = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    ExpectNoGuardianLeft();
    const double gone = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    std::printf("[ signal   ] %s: the desktop was back %.3f s and the guardian gone %.3f s after the signals\n",
                GetParam().name, back, gone);
}

INSTANTIATE_TEST_SUITE_P(Signals, GroupSignalTest,
                         ::testing::Values(GroupSignal{"Sigterm", SIGTERM}, GroupSignal{"Sighup", SIGHUP},
                                           GroupSignal{"Sigint", SIGINT}),
                         vorntest::CaseName());

// --- A switch nobody could undo --------------------------------------------------

// The preload makes every start from /proc fail, as on a system without /proc: the
// guardian cannot start, so the switch is refused and the program offers its window.
TEST_F(GuardedDesktopTest, ASwitchTheGuardianCannotGuardIsRefused) {
    StartServer(vorntest::ServerKind::XorgDummy, true);
    const screen_reading::Screen before = screen_reading::Read(display_);
    // A sanitized program would refuse a library preloaded ahead of its runtime.
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    StartProgram({"LD_PRELOAD=" NO_GUARDIAN_START_PRELOAD,
                  std::string("ASAN_OPTIONS=") + (sanitizerOptions ? sanitizerOptions : "") +
                      ":verify_asan_link_order=0"});
    ASSERT_TRUE(Answer("Start FullScreen", "y"));
    ASSERT_TRUE(Answer("Vorn GL", "y")) << "the switch was not refused";  // windowed mode instead
    const Window window = WaitForNewWindow(0);
    ASSERT_NE(window, 0u) << program_->Stderr();
    EXPECT_TRUE(SizeBecomes(window, 1024, 768));
    const screen_reading::Screen after = screen_reading::Read(display_);
    EXPECT_EQ(after.Size(), "1920x1080");
    EXPECT_EQ(after.configTimestamp, before.configTimestamp) << "the CRTC was changed";
    EXPECT_EQ(screen_reading::DesktopRecord(display_), "") << "a record without a switch";
    EXPECT_TRUE(screen_reading::GuardiansOf(server_->Name()).empty());
    EXPECT_TRUE(EscapeEndsWithStatusZero(window)) << program_->Stderr();
}

// --- The guardian's start cannot be had by accident --------------------------------

struct UserStart {
    const char* name;
    const char* fileThree;  // how the user's shell left fd 3, as shell redirections
};

void PrintTo(const UserStart& start, std::ostream* out) { *out << start.name; }

class UserStartTest : public GuardedDesktopTest, public ::testing::WithParamInterface<UserStart> {};

// The guardian's variable in a user's environment, with whatever fd 3 happens to
// be: the program runs as always, and its own guardian does its work.
TEST_P(UserStartTest, TheGuardiansVariableMakesAnOrdinaryRun) {
    StartServer(vorntest::ServerKind::XorgDummy, true);
    const std::string shell = std::string("fifo=$(mktemp -u) && mkfifo \"$fifo\" && exec 3<>\"$fifo\" && "
                                          "rm \"$fifo\"; exec \"$@\" ") +
                              GetParam().fileThree;
    StartProgram({"VORNGL_DISPLAY_GUARDIAN=3"}, {"/bin/sh", "-c", shell, "sh"});
    ASSERT_NE(OpenGuardedFullScreen(), 0u) << "status " << program_->WaitForExit(Milliseconds(0)).value_or(-1);
    program_->Signal(SIGKILL);
    ASSERT_TRUE(program_->WaitForExit(Milliseconds(10000)).has_value());
    ExpectTheDesktop();
    ExpectNoGuardianLeft();
}

INSTANTIATE_TEST_SUITE_P(Files, UserStartTest,
                         ::testing::Values(UserStart{"ThreeClosed", "3<&-"}, UserStart{"ThreeOnAPipe", ""},
                                           UserStart{"ThreeOnDevZero", "3</dev/zero"}),
                         vorntest::CaseName());

// --- After the program -------------------------------------------------------------

// The server dies under the fullscreen program: the program says so, and its
// guardian, which can no longer reach the screen, says nothing after it.
TEST_F(GuardedDesktopTest, TheGuardianSaysNothingOnceTheProgramHasEnded) {
    StartServer(vorntest::ServerKind::XorgDummy, false);
    StartProgram();
    ASSERT_NE(OpenGuardedFullScreen(), 0u);
    server_->Kill();
    ASSERT_TRUE(program_->WaitForExit(Milliseconds(10000)).has_value());
    ExpectNoGuardianLeft();
    // The program's last words are its own; whatever came after them was the guardian's.
    const std::string lastWords = "vorngl: the connection to the X display was lost; the program ends.\n";
    const std::string said = program_->Stderr();
    ASSERT_GE(said.size(), lastWords.size()) << said;
    EXPECT_EQ(said.substr(said.size() - lastWords.size()), lastWords) << said;
}

// --- The worst end: the program and its guardian killed together -----------------

const std::string leftLinePrefix = "vorngl: the desktop was left at 1024x768 by a program that ended";

// This host's name, as the program writes it in the record's owners.
std::string HostName() {
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

// A process's start time, the 22nd field of its /proc stat; 0 when it has none.
unsigned long long StartTimeOf(int pid) {
    const std::string stat = screen_reading::ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) return 0;
    std::istringstream fields(stat.substr(nameEnd + 2));
    std::string field;
    for (int number = 3; number < 22 && fields >> field; ++number) {
    }
    unsigned long long start = 0;
    fields >> start;
    return start;
}

// The id of a process that has just ended, for an owner nobody can be.
int EndedProcess() {
    auto ended = vorntest::ChildProcess::Start({"/bin/true"});
    const int pid = ended ? ended->Pid() : 0;
    if (ended) ended->WaitForExit(Milliseconds(10000));
    return pid;
}

class LeftSwitchedTest : public GuardedDesktopTest, public ::testing::WithParamInterface<bool> {};

// Both gone with the mode switched: the next start puts the desktop back before its
// question and says so once, whatever the answer.
TEST_P(LeftSwitchedTest, TheNextStartPutsTheDesktopBackBeforeItsQuestion) {
    StartServer(vorntest::ServerKind::XorgDummy, true);
    StartProgram();
    ASSERT_NE(OpenGuardedFullScreen(), 0u);
    const std::string record = screen_reading::DesktopRecord(display_);
    ASSERT_EQ(recordtext::Owners(record).size(), 1u) << record;
    kill(guardians_.front(), SIGKILL);
    program_->Signal(SIGKILL);
    ASSERT_TRUE(program_->WaitForExit(Milliseconds(10000)).has_value());
    ExpectNoGuardianLeft();
    ASSERT_EQ(ScreenSize(), "1024x768") << "nobody was left to put the desktop back";
    ASSERT_EQ(screen_reading::DesktopRecord(display_), record);

    StartProgram();
    const Window question = WaitForBox("Start FullScreen");
    ASSERT_NE(question, 0u);
    EXPECT_EQ(ScreenSize(), "1920x1080") << "the desktop is not back before the question";
    EXPECT_EQ(screen_reading::DesktopRecord(display_), "") << "the record left behind stays";
    const std::string said = program_->Stderr();
    const std::size_t line = said.find(leftLinePrefix);
    EXPECT_NE(line, std::string::npos) << said;
    EXPECT_EQ(said.find(leftLinePrefix, line + 1), std::string::npos) << "said more than once: " << said;
    EXPECT_NE(said.find("its own mode, 1920x1080, is back."), std::string::npos) << said;

    const bool fullscreen = GetParam();
    Focus(question);
    vorntest::PressKey(Keyboard(), fullscreen ? "y" : "n");
    const Window window = WaitForNewWindow(0);
    ASSERT_NE(window, 0u) << program_->Stderr();
    EXPECT_TRUE(ScreenBecomes(fullscreen ? "1024x768" : "1920x1080")) << program_->Stderr();
    EXPECT_TRUE(EscapeEndsWithStatusZero(window)) << program_->Stderr();
    ExpectTheDesktop();
}

INSTANTIATE_TEST_SUITE_P(Answers, LeftSwitchedTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "AnsweredYes" : "AnsweredNo");
                         });

// A record the next start must leave alone: another program's that still runs
// fullscreen, or one it cannot check.
TEST_F(GuardedDesktopTest, ALiveProgramsRecordIsLeftAlone) {
    StartServer(vorntest::ServerKind::XorgDummy, true);
    StartProgram();
    const Window first = OpenGuardedFullScreen();
    ASSERT_NE(first, 0u);
    const std::string record = screen_reading::DesktopRecord(display_);
    std::unique_ptr<vorntest::ChildProcess> firstProgram = std::move(program_);

    StartProgram();
    ASSERT_TRUE(Answer("Start FullScreen", "n"));
    const Window second = WaitForNewWindow(first);
    ASSERT_NE(second, 0u) << program_->Stderr();
    EXPECT_EQ(ScreenSize(), "1024x768") << "the live program's mode was taken away";
    EXPECT_EQ(screen_reading::DesktopRecord(display_), record);
    EXPECT_TRUE(EscapeEndsWithStatusZero(second)) << program_->Stderr();
    EXPECT_EQ(program_->Stderr().find(leftLinePrefix), std::string::npos) << program_->Stderr();
    EXPECT_EQ(screen_reading::DesktopRecord(display_), record);

    program_ = std::move(firstProgram);
    EXPECT_TRUE(EscapeEndsWithStatusZero(first)) << program_->Stderr();
    ExpectTheDesktop();
    ExpectNoGuardianLeft();
}

struct UncheckedRecord {
    const char* name;
    // The owners' part the test writes after the desktop, from the live and the
    // ended processes' stamps and this host's name.
    std::string (*owners)(const std::string& host, const std::string& live, const std::string& ended);
};

void PrintTo(const UncheckedRecord& record, std::ostream* out) { *out << record.name; }

class UncheckedRecordTest : public GuardedDesktopTest, public ::testing::WithParamInterface<UncheckedRecord> {};

// The screen switched by hand (xrandr) with a record of the desktop written beside
// it: a start that cannot know the owners gone changes neither.
TEST_P(UncheckedRecordTest, IsLeftAloneWithTheScreenAsItIs) {
    StartServer(vorntest::ServerKind::XorgDummy, false);
    const std::string desktop = recordtext::ScreenNow(display_).Text();
    ASSERT_EQ(server_->Run("xrandr --output DUMMY0 --mode 1024x768 --fb 1024x768"), 0);
    ASSERT_TRUE(ScreenBecomes("1024x768"));
    const std::string live = std::to_string(getpid()) + " " + std::to_string(StartTimeOf(getpid()));
    const std::string ended = std::to_string(EndedProcess()) + " 1";
    const std::string record = desktop + GetParam().owners(HostName(), live, ended);
    recordtext::WriteRecord(display_, record);

    StartProgram();
    const Window window = OpenWindowed();
    ASSERT_NE(window, 0u);
    EXPECT_EQ(ScreenSize(), "1024x768");
    EXPECT_EQ(screen_reading::DesktopRecord(display_), record);
    EXPECT_TRUE(EscapeEndsWithStatusZero(window)) << program_->Stderr();
    EXPECT_EQ(program_->Stderr().find("vorngl: the desktop was left"), std::string::npos) << program_->Stderr();
    EXPECT_EQ(screen_reading::DesktopRecord(display_), record);
    EXPECT_EQ(ScreenSize(), "1024x768");
}

// The same record with every owner gone is put back: the rows above are left alone
// for what they say of their owners, not for how the test wrote them.
TEST_F(GuardedDesktopTest, AWrittenRecordWhoseOwnersAreGoneIsPutBack) {
    StartServer(vorntest::ServerKind::XorgDummy, false);
    const std::string desktop = recordtext::ScreenNow(display_).Text();
    ASSERT_EQ(server_->Run("xrandr --output DUMMY0 --mode 1024x768 --fb 1024x768"), 0);
    ASSERT_TRUE(ScreenBecomes("1024x768"));
    const std::string ended = std::to_string(EndedProcess()) + " 1";
    recordtext::WriteRecord(display_, desktop + "; owner " + HostName() + " program " + ended + " guardian " + ended);

    StartProgram();
    ASSERT_NE(WaitForBox("Start FullScreen"), 0u);
    EXPECT_EQ(ScreenSize(), "1920x1080");
    EXPECT_EQ(screen_reading::DesktopRecord(display_), "");
    EXPECT_NE(program_->Stderr().find(leftLinePrefix), std::string::npos) << program_->Stderr();
}

INSTANTIATE_TEST_SUITE_P(
    Owners, UncheckedRecordTest,
    ::testing::Values(
        UncheckedRecord{"ProgramAlive",
                        [](const std::string& host, const std::string& live, const std::string& ended) {
                            return "; owner " + host + " program " + live + " guardian " + ended;
                        }},
        UncheckedRecord{"GuardianAlive",
                        [](const std::string& host, const std::string& live, const std::string& ended) {
                            return "; owner " + host + " program " + ended + " guardian " + live;
                        }},
        UncheckedRecord{"OneOfTwoOwnersAlive",
                        [](const std::string& host, const std::string& live, const std::string& ended) {
                            return "; owner " + host + " program " + ended + " guardian " + ended + "; owner " +
                                   host + " program " + live + " guardian " + ended;
                        }},
        UncheckedRecord{"AnotherHost",
                        [](const std::string&, const std::string&, const std::string& ended) {
                            return "; owner elsewhere.example program " + ended + " guardian " + ended;
                        }},
        UncheckedRecord{"NoOwners", [](const std::string&, const std::string&, const std::string&) {
                            return std::string();
                        }}),
    vorntest::CaseName());

}  // namespace
