// A burst of F1 taps followed at once by an Escape tap (`xdotool key --delay 5`,
// each key held 2.5 ms), on the dummy Xorg where every toggle really switches the
// mode. The taps that come while a toggle is under way may merge, but the Escape
// after the burst must end the program: it comes while the program is replacing its
// window, and once it was lost in about half the runs. Each case repeats the burst
// on fresh programs, so that a fault of that rate cannot hide.
#include <cstdio>
#include <ostream>
#include <string>

#include "tests/hostile/rough_session.h"  // first: GoogleTest before Xlib
#include "harness/screen_reading.h"

namespace hostile {
namespace {

constexpr int burstPresses = 49;
constexpr int rounds = 8;

struct BurstCase {
    const char* name;
    bool windowManager;
};

void PrintTo(const BurstCase& burst, std::ostream* out) { *out << burst.name; }

class KeyBurstTest : public RoughSession, public ::testing::WithParamInterface<BurstCase> {};

TEST_P(KeyBurstTest, EscapeAfterAnF1BurstEndsTheProgram) {
    StartServer(vorntest::ServerKind::XorgDummy, GetParam().windowManager);
    if (IsSkipped()) return;
    std::string taps;
    for (int i = 0; i < burstPresses; ++i) taps += " F1";
    int ended = 0;
    for (int round = 0; round < rounds; ++round) {
        const Window window = StartAndOpen(false);
        ASSERT_NE(window, 0u) << "round " << round << "; " << program_->Stderr();
        ASSERT_TRUE(Draws());
        Focus(window);
        const Clock::time_point start = Clock::now();
        server_->Run("xdotool key --delay 5" + taps + " Escape >/dev/null 2>&1");
        const std::optional<int> status = program_->WaitForExit(Milliseconds(10000));
        std::printf("[ burst    ] %s round %d: %s %.3f s after the burst began\n", GetParam().name, round,
                    status ? "ended" : "still ran", SecondsSince(start));
        EXPECT_EQ(status, std::optional<int>(0)) << "round " << round << ": the Escape was lost; " << program_->Stderr();
        if (status == std::optional<int>(0)) ++ended;
        ExpectNoErrorReport();
        program_.reset();  // a program that still runs is killed; its guardian puts the mode back
        EXPECT_TRUE(ScreenBecomes("1920x1080")) << "round " << round << ": " << ScreenSize();
        EXPECT_TRUE(vorntest::WaitUntil([&] { return screen_reading::GuardiansOf(server_->Name()).empty(); },
                                        Milliseconds(3000)));
    }
    std::printf("[ burst    ] %s: Escape ended the program in %d of %d rounds\n", GetParam().name, ended, rounds);
}

INSTANTIATE_TEST_SUITE_P(Desktops, KeyBurstTest,
                         ::testing::Values(BurstCase{"WithOpenbox", true}, BurstCase{"WithoutWindowManager", false}),
                         CaseName());

}  // namespace
}  // namespace hostile
