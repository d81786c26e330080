// F1 typed in bursts on the dummy Xorg, where every toggle really switches the mode,
// and then Escape, held as a person holds it until the program has gone.
//
// A burst of F1 taps followed by the Escape: the taps that come while a toggle is
// under way may merge, but the Escape, pressed while the program is replacing its
// window, must reach the next one; once it was lost in about half the runs. Each
// case repeats the burst on fresh programs, so that a fault of that rate cannot hide.
//
// Typing with F1 among the keys, faster than the program can replace its window
// (xdotool at its top speed), or at a person's speed: once the typing stops, the
// change under way and at most one more follow, and the Escape ends the program at
// once. Every F1 typed during a change used to make a change of its own: with the
// typing a few seconds long, some two hundred changes came after it and the Escape
// took six to nine seconds.
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "tests/hostile/rough_session.h"  // first: GoogleTest before Xlib
#include "harness/screen_reading.h"

namespace hostile {
namespace {

constexpr int burstPresses = 49;
constexpr int rounds = 8;
// A person's quick taps: a frame is drawn while each is down.
constexpr Milliseconds tapHeld(40);
constexpr Milliseconds tapGap(20);

struct BurstCase {
    const char* name;
    bool windowManager;
};

void PrintTo(const BurstCase& burst, std::ostream* out) { *out << burst.name; }

class KeyBurstTest : public RoughSession, public ::testing::WithParamInterface<BurstCase> {
protected:
    // The program's main window now, or 0 while none is up.
    Window MainWindow() { return vorntest::FindWindowByTitle(display_, mainTitle); }

    void TapF1(Milliseconds held, Milliseconds gap) {
        vorntest::KeyDown(display_, "F1");
        std::this_thread::sleep_for(held);
        vorntest::KeyUp(display_, "F1");
        std::this_thread::sleep_for(gap);
    }

    // Escape held until the program has gone (within the time); the seconds it took.
    double HoldEscapeUntilTheEnd(Milliseconds timeout = Milliseconds(10000)) {
        const Clock::time_point start = Clock::now();
        vorntest::KeyDown(display_, "Escape");
        vorntest::WaitUntil([&] { return !program_->Running(); }, timeout, Milliseconds(2));
        const double seconds = SecondsSince(start);
        vorntest::KeyUp(display_, "Escape");
        XSync(display_, False);
        return seconds;
    }

    void ExpectDesktopBack() {
        EXPECT_TRUE(ScreenBecomes("1920x1080")) << ScreenSize();
        EXPECT_TRUE(vorntest::WaitUntil([&] { return screen_reading::GuardiansOf(server_->Name()).empty(); },
                                        Milliseconds(3000)))
            << "a guardian is left";
    }
};

TEST_P(KeyBurstTest, EscapeAfterAnF1BurstEndsTheProgram) {
    StartServer(vorntest::ServerKind::XorgDummy, GetParam().windowManager);
    if (IsSkipped()) return;
    int ended = 0;
    for (int round = 0; round < rounds; ++round) {
        const Window window = StartAndOpen(false);
        ASSERT_NE(window, 0u) << "round " << round << "; " << program_->Stderr();
        ASSERT_TRUE(Draws());
        Focus(window);
        const Clock::time_point start = Clock::now();
        for (int i = 0; i + 1 < burstPresses; ++i) TapF1(tapHeld, tapGap);
        // The last F1 stays down until its toggle has taken the window away: the
        // Escape comes while the program replaces it.
        const Window shown = MainWindow();
        vorntest::KeyDown(display_, "F1");
        const bool changing = vorntest::WaitUntil(
            [&] { return shown == 0 || !vorntest::IsWindowViewable(display_, shown); }, Milliseconds(10000),
            Milliseconds(1));
        vorntest::KeyDown(display_, "Escape");
        vorntest::KeyUp(display_, "F1");
        XSync(display_, False);
        vorntest::WaitUntil([&] { return !program_->Running(); }, Milliseconds(10000), Milliseconds(2));
        vorntest::KeyUp(display_, "Escape");
        XSync(display_, False);
        const std::optional<int> status = program_->WaitForExit(Milliseconds(5000));
        std::printf("[ burst    ] %s round %d: %s %.3f s after the burst began\n", GetParam().name, round,
                    status ? "ended" : "still ran", SecondsSince(start));
        EXPECT_TRUE(changing) << "round " << round << ": the last F1 took no window away";
        EXPECT_EQ(status, std::optional<int>(0)) << "round " << round << ": the Escape was lost; " << program_->Stderr();
        if (status == std::optional<int>(0)) ++ended;
        ExpectNoErrorReport();
        program_.reset();  // a program that still runs is killed; its guardian puts the mode back
        ExpectDesktopBack();
    }
    std::printf("[ burst    ] %s: Escape ended the program in %d of %d rounds\n", GetParam().name, ended, rounds);
}

// Letters with every tenth key an F1, 3000 keys, sent by xdotool with no delay.
std::string FastTypingWithF1s() {
    constexpr int keys = 3000;
    std::string command = "xdotool key --delay 0";
    for (int i = 0; i < keys; ++i) {
        command += i % 10 == 9 ? std::string(" F1") : std::string(" ") + static_cast<char>('a' + (i * 7) % 26);
    }
    return command + " >/dev/null 2>&1";
}

TEST_P(KeyBurstTest, TypingWithF1sLeavesNoChangesBehind) {
    // Repeat on, as on a desktop: a held F1 toggles again and again.
    StartServer(vorntest::ServerKind::XorgDummy, GetParam().windowManager, vorntest::KeyRepeat::On);
    if (IsSkipped()) return;
    const std::string fastTyping = FastTypingWithF1s();
    struct Typing {
        const char* name;
        std::function<void()> type;
    };
    const Typing typings[] = {
        {"typing at xdotool's top speed", [&] { server_->Run(fastTyping); }},
        {"20 F1s in half a second",
         [&] {
             for (int i = 0; i < 20; ++i) TapF1(Milliseconds(12), Milliseconds(13));
         }},
        {"F1 held for 3 s",
         [&] {
             vorntest::KeyDown(display_, "F1");
             std::this_thread::sleep_for(Milliseconds(3000));
             vorntest::KeyUp(display_, "F1");
         }},
    };
    for (const Typing& typing : typings) {
        CreationWatch watch(server_->Name());
        const Window window = StartAndOpen(false);
        ASSERT_NE(window, 0u) << typing.name << "; " << program_->Stderr();
        ASSERT_TRUE(Draws());
        const size_t windowsBefore = watch.MadeBySameClient(window).size();
        Focus(window);
        const Clock::time_point start = Clock::now();
        typing.type();
        XSync(display_, False);  // the server has taken the keys sent here too, as xdotool's on its exit
        const double typed = SecondsSince(start);
        ASSERT_TRUE(program_->Running()) << typing.name << "; " << program_->Stderr();
        // Counted from when the server has taken the last key, not from when the program
        // reads it: a program that reads late, on a loaded machine, must still merge the
        // taps by the change in whose time they were typed. Counted from its reading,
        // a program that made a change for every F1 would pass, as it reads them one
        // change at a time.
        const size_t windowsWhenTypingStopped = watch.MadeByClientOf(window).size();
        const double seconds = HoldEscapeUntilTheEnd();
        const size_t windowsAfter = watch.MadeByClientOf(window).size() - windowsWhenTypingStopped;
        std::printf("[ typing   ] %s, %s: %.1f s, %d toggles; then %d more windows, and the end %.3f s after the "
                    "Escape\n",
                    GetParam().name, typing.name, typed, static_cast<int>(windowsWhenTypingStopped - windowsBefore),
                    static_cast<int>(windowsAfter), seconds);
        EXPECT_EQ(program_->WaitForExit(Milliseconds(5000)), std::optional<int>(0))
            << typing.name << ": the Escape did not end the program; " << program_->Stderr();
        // The window of the change under way when the typing stopped, and of one more:
        // a backlog of changes shows here as windows, however fast the machine (the
        // Escape's time is printed above, not held to a limit).
        EXPECT_LE(windowsAfter, 2u) << typing.name << ": changes went on after the typing";
        ExpectNoErrorReport();
        program_.reset();
        ExpectDesktopBack();
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, KeyBurstTest,
                         ::testing::Values(BurstCase{"WithOpenbox", true}, BurstCase{"WithoutWindowManager", false}),
                         CaseName());

}  // namespace
}  // namespace hostile
