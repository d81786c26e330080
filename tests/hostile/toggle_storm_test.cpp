// F1 pressed many times over on an Xorg with the dummy driver, where every toggle
// really switches the mode: presses waited for one at a time, and bursts faster
// than a toggle can finish. The main loop acts on a key that is down when a frame
// has been drawn and clears it when it toggles, so presses that come and go while
// a toggle is under way (or between two frames) merge into one toggle or none.
// What must hold: each toggle ends in a viewable window and the mode that goes
// with it, nothing is left over, and Escape ends the program at once afterwards.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <ostream>
#include <thread>

#include "tests/hostile/rough_session.h"  // first: GoogleTest before Xlib
#include "harness/screen_reading.h"
#include "harness/client_resources.h"

namespace hostile {
namespace {

// Windowed on the desktop's 1920x1080 first, so an odd number of toggles means fullscreen.
std::string ScreenAfter(int toggles) { return toggles % 2 == 1 ? "640x480" : "1920x1080"; }

struct StormCase {
    const char* name;
    bool windowManager;
    int presses;
};

void PrintTo(const StormCase& storm, std::ostream* out) { *out << storm.name; }

class ToggleStormTest : public RoughSession, public ::testing::WithParamInterface<StormCase> {
protected:
    // The windows of the program's client since its first main window.
    int TogglesSoFar() { return static_cast<int>(watch_->MadeBySameClient(first_).size()) - 1 - windowsBeforeFirst_; }

    Window Newest() { return watch_->MadeBySameClient(first_).back(); }

    // After a burst: the program's newest window is up in the mode its count of
    // toggles calls for, and nothing new has come for a while.
    bool Settled(int* toggles) {
        int seen = -1;
        int quietChecks = 0;
        return vorntest::WaitUntil(
            [&] {
                *toggles = TogglesSoFar();
                const bool up = vorntest::IsWindowViewable(display_, Newest()) && ScreenSize() == ScreenAfter(*toggles);
                quietChecks = (up && *toggles == seen) ? quietChecks + 1 : 0;
                seen = *toggles;
                return quietChecks >= 4;
            },
            Milliseconds(20000), Milliseconds(100));
    }

    // Presses sent without waiting for any toggle: some let go at once, some held
    // for a few milliseconds, with or without a pause between them.
    void Burst(int presses, int round) {
        for (int i = 0; i < presses; ++i) {
            vorntest::KeyDown(display_, "F1");
            const int hold = (round + i) % 4 == 0 ? 0 : 2 + (round * 7 + i * 13) % 40;
            if (hold > 0) std::this_thread::sleep_for(Milliseconds(hold));
            vorntest::KeyUp(display_, "F1");
            const int gap = (round + i) % 3 == 0 ? 0 : (round * 5 + i * 11) % 30;
            if (gap > 0) std::this_thread::sleep_for(Milliseconds(gap));
        }
        XSync(display_, False);
    }

    Window HoldThroughToggle(Window window) {
        Focus(window);
        vorntest::KeyDown(display_, "F1");
        const Window next = WaitForNewWindow(window);
        std::this_thread::sleep_for(Milliseconds(150));
        vorntest::KeyUp(display_, "F1");
        XSync(display_, False);
        return next;
    }

    std::unique_ptr<CreationWatch> watch_;
    Window first_ = 0;
    int windowsBeforeFirst_ = 0;
};

TEST_P(ToggleStormTest, EveryToggleLandsAndNothingIsLeft) {
    const StormCase storm = GetParam();
    StartServer(vorntest::ServerKind::XorgDummy, storm.windowManager);
    watch_ = std::make_unique<CreationWatch>(server_->Name());
    StartProgram();
    ASSERT_TRUE(Answer("Start FullScreen", "n"));
    first_ = WaitForNewWindow(0);
    ASSERT_NE(first_, 0u) << program_->Stderr();
    {
        const std::vector<Window> made = watch_->MadeBySameClient(first_);
        const auto at = std::find(made.begin(), made.end(), first_);
        ASSERT_NE(at, made.end()) << "the watch missed the program's window";
        windowsBeforeFirst_ = static_cast<int>(at - made.begin());  // the question box
    }

    // One toggle each way first: what the layer makes once and keeps (the blank
    // pointer, the guardian's socket) is in the counts from then on.
    Window window = first_;
    for (int i = 0; i < 2; ++i) {
        window = Toggle(window);
        ASSERT_NE(window, 0u) << program_->Stderr();
        ASSERT_TRUE(ScreenBecomes(ScreenAfter(i + 1))) << ScreenSize();
    }
    ASSERT_EQ(TogglesSoFar(), 2);
    // Mesa attaches a window's shared-memory segment with its first frame: counted
    // before that, the window would seem to leave one behind.
    ASSERT_TRUE(Draws());
    const std::map<std::string, int> resourcesBefore = vorntest::ResourcesOfClient(display_, program_->Pid());
    const int filesBefore = vorntest::OpenFileDescriptors(program_->Pid());
    ASSERT_FALSE(resourcesBefore.empty()) << "XRes does not know the program";

    int presses = 0, waited = 0, burstPresses = 0, burstToggles = 0;
    const Clock::time_point start = Clock::now();
    for (int round = 0; presses < storm.presses; ++round) {
        ASSERT_LT(SecondsSince(start), 420.0) << "only " << presses << " presses in seven minutes";
        const int before = TogglesSoFar();
        if (round % 2 == 0) {
            // Waited for: exactly one toggle, and the mode is right once it is done.
            // Every other one keeps F1 down until the new window has the focus: a
            // press already taken is not taken again by the next window.
            const Window next = round % 4 == 0 ? Toggle(window) : HoldThroughToggle(window);
            ++presses;
            ++waited;
            ASSERT_NE(next, 0u) << "waited toggle " << waited << " did not land; " << program_->Stderr();
            ASSERT_TRUE(ScreenBecomes(ScreenAfter(before + 1)))
                << "after toggle " << before + 1 << " the screen is " << ScreenSize();
            ASSERT_EQ(TogglesSoFar(), before + 1) << "one waited press, more than one toggle";
            window = next;
            continue;
        }
        const int count = 3 + round % 6;
        Focus(window);
        Burst(count, round);
        presses += count;
        burstPresses += count;
        int after = 0;
        ASSERT_TRUE(Settled(&after)) << "round " << round << ": " << after << " toggles, screen " << ScreenSize()
                                     << ", newest window viewable "
                                     << vorntest::IsWindowViewable(display_, Newest()) << "; " << program_->Stderr();
        ASSERT_LE(after - before, count) << "more toggles than presses";
        burstToggles += after - before;
        window = Newest();
        for (Window made : watch_->MadeBySameClient(first_)) {
            if (made != window) {
                ASSERT_TRUE(watch_->Destroyed(made)) << "an old window of the program is left";
            }
        }
    }
    const int toggles = TogglesSoFar();
    std::printf("[ storm    ] %s: %d presses (%d waited, %d in bursts) made %d toggles; %d burst presses merged; "
                "%.1f s\n",
                storm.name, presses, waited, burstPresses, toggles - 2, burstPresses - burstToggles,
                SecondsSince(start));
    EXPECT_GT(burstToggles, 0) << "no burst made any toggle";

    // Back to windowed so that the counts compare like with like.
    if (toggles % 2 == 1) {
        window = Toggle(window);
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(ScreenBecomes("1920x1080"));
    }
    const std::map<std::string, int> resourcesAfter = ExpectResourcesBackTo(resourcesBefore);
    EXPECT_EQ(vorntest::OpenFileDescriptors(program_->Pid()), filesBefore);
    std::printf("[ storm    ] %s: X resources %d kinds, %d windows, %d pixmaps; %d files, before and after\n",
                storm.name, static_cast<int>(resourcesAfter.size()),
                resourcesAfter.count("WINDOW") ? resourcesAfter.at("WINDOW") : 0,
                resourcesAfter.count("PIXMAP") ? resourcesAfter.at("PIXMAP") : 0, filesBefore);

    double seconds = 0;
    EXPECT_EQ(EndWithEscape(window, true, &seconds), std::optional<int>(0)) << program_->Stderr();
    std::printf("[ storm    ] %s: Escape to exit %.3f s\n", storm.name, seconds);
    EXPECT_EQ(ScreenSize(), "1920x1080");
    EXPECT_EQ(vorntest::FindWindowByTitle(display_, mainTitle), 0u) << "a window of the program is left";
    EXPECT_TRUE(vorntest::WaitUntil([&] { return screen_reading::GuardiansOf(server_->Name()).empty(); },
                                    Milliseconds(3000)))
        << "a guardian is left";
    ExpectNoErrorReport();
}

INSTANTIATE_TEST_SUITE_P(Presses, ToggleStormTest,
                         ::testing::Values(StormCase{"WithOpenbox", true, 260},
                                           StormCase{"WithoutWindowManager", false, 260}),
                         CaseName());

// Escape pressed as soon as the toggled window shows, or while the toggle is still
// under way (the old window gone, the new one not yet there), with nobody giving
// the new window the focus first: a user expects the program to end at once.
struct EscapeCase {
    const char* name;
    bool windowManager;
    bool startFullScreen;
    bool duringToggle;  // pressed while the old window is gone and the new one not yet up
};

void PrintTo(const EscapeCase& escape, std::ostream* out) { *out << escape.name; }

class EscapeAfterToggleTest : public RoughSession, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(EscapeAfterToggleTest, EndsTheProgramAtOnce) {
    const EscapeCase escape = GetParam();
    StartServer(vorntest::ServerKind::XorgDummy, escape.windowManager);
    const Window first = StartAndOpen(escape.startFullScreen);
    ASSERT_NE(first, 0u);
    double seconds = 0;
    if (escape.duringToggle) {
        Focus(first);
        vorntest::KeyDown(display_, "F1");
        ASSERT_TRUE(vorntest::WaitUntil([&] { return !vorntest::IsWindowViewable(display_, first); },
                                        Milliseconds(10000), Milliseconds(1)));
        const Clock::time_point start = Clock::now();
        vorntest::KeyDown(display_, "Escape");
        vorntest::KeyUp(display_, "F1");
        vorntest::WaitUntil([&] { return !program_->Running(); }, Milliseconds(10000), Milliseconds(2));
        seconds = SecondsSince(start);
        vorntest::KeyUp(display_, "Escape");
        XSync(display_, False);
        EXPECT_EQ(program_->WaitForExit(Milliseconds(5000)), std::optional<int>(0)) << program_->Stderr();
    } else {
        const Window toggled = Toggle(first);
        ASSERT_NE(toggled, 0u) << program_->Stderr();
        EXPECT_EQ(EndWithEscape(toggled, false, &seconds), std::optional<int>(0)) << program_->Stderr();
    }
    std::printf("[ escape   ] %s: Escape to exit %.3f s\n", escape.name, seconds);
    EXPECT_LT(seconds, 3.0) << "Escape right after a toggle took " << seconds << " s";
    EXPECT_EQ(ScreenSize(), "1920x1080");
    ExpectNoErrorReport();
}

INSTANTIATE_TEST_SUITE_P(Cases, EscapeAfterToggleTest,
                         ::testing::Values(EscapeCase{"ToFullScreenWithOpenbox", true, false, false},
                                           EscapeCase{"ToWindowedWithOpenbox", true, true, false},
                                           EscapeCase{"ToFullScreenAlone", false, false, false},
                                           EscapeCase{"ToWindowedAlone", false, true, false},
                                           EscapeCase{"DuringToFullScreenWithOpenbox", true, false, true},
                                           EscapeCase{"DuringToWindowedWithOpenbox", true, true, true},
                                           EscapeCase{"DuringToFullScreenAlone", false, false, true},
                                           EscapeCase{"DuringToWindowedAlone", false, true, true}),
                         CaseName());

}  // namespace
}  // namespace hostile
