// Half a minute of what a desktop does to a window: resizes, minimising and
// restoring, the focus going to another client and back. The program keeps
// drawing, and what it holds (memory, files, X resources) stays where it was once
// the first rounds have been through.
#include "tests/reliability/sampled_session.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <cstdio>
#include <iterator>
#include <thread>

namespace reliability {
namespace {

using Clock = std::chrono::steady_clock;


// glibc's allocator raises its mmap threshold after the first big free, and from
// then on keeps freed colour buffers (megabytes each) on the heap, resident, or
// not, depending on timing. A fixed threshold hands every big block back to the
// system when it is freed, so the resident size follows what is alive.
const char* const fixedMmapThreshold = "MALLOC_MMAP_THRESHOLD_=131072";

// Counted in the same state each time, the resident size still moves by what the
// allocator happens to keep on its free lists and in the arenas of llvmpipe's
// worker threads: tens of kilobytes here. A leak of more than some 5 KB per
// resize, minimise or focus change is more than the tolerance after the fifty-odd
// measured rounds; a colour buffer (75 KB at the smallest size) or an X image
// left behind per resize far more.
constexpr long residentToleranceKilobytes = 256;

// The rounds go through these sizes in turn: repeating the same work is what makes
// the allocator's state repeat too, so that growth from one pass to the next is a
// leak and not a size not seen before.
struct Size {
    int width, height;
};
constexpr Size roundSizes[] = {{1400, 1000}, {160, 120}, {800, 600}, {1280, 240}, {320, 900}, {1023, 767}};

class LongRunTest : public SampledSession {
protected:
    Window MakeOtherClientWindow() {
        const Window other = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 320, 240, 0, 0, 0);
        XStoreName(display_, other, "Another client");
        XMapWindow(display_, other);
        XSync(display_, False);
        EXPECT_TRUE(vorntest::WaitUntil([&] { return vorntest::IsWindowViewable(display_, other); },
                                        Milliseconds(5000)));
        return other;
    }

    Window Focused() {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        return focus;
    }

    // Each step is seen to take effect before the next one.
    bool Within(const std::function<bool()>& effect) { return vorntest::WaitUntil(effect, Milliseconds(5000)); }

    // One round: a new size, minimised, restored (and drawing again), the focus to
    // the other client and back.
    void Round(Window window, Window other, Milliseconds pause) {
        const Size& size = roundSizes[static_cast<size_t>(rounds_) % std::size(roundSizes)];
        XResizeWindow(display_, window, static_cast<unsigned>(size.width), static_cast<unsigned>(size.height));
        XFlush(display_);
        ASSERT_TRUE(Within([&] { return HasSize(window, size.width, size.height); })) << "round " << rounds_;
        std::this_thread::sleep_for(pause);
        XIconifyWindow(display_, window, DefaultScreen(display_));
        XFlush(display_);
        ASSERT_TRUE(Within([&] { return !vorntest::IsWindowViewable(display_, window); })) << "round " << rounds_;
        std::this_thread::sleep_for(pause);
        vorntest::AskWindowManagerToActivate(display_, window);  // restores it too
        ASSERT_TRUE(Within([&] { return vorntest::IsWindowViewable(display_, window); })) << "round " << rounds_;
        ASSERT_TRUE(FramesAdvance(3)) << "no frames after a restore; round " << rounds_;
        vorntest::AskWindowManagerToActivate(display_, other);
        ASSERT_TRUE(Within([&] { return Focused() == other; })) << "round " << rounds_;
        std::this_thread::sleep_for(pause);
        vorntest::AskWindowManagerToActivate(display_, window);
        ASSERT_TRUE(Within([&] { return Focused() == window; })) << "round " << rounds_;
        std::this_thread::sleep_for(pause);
        ++rounds_;
    }

    // Back to the first size, shown and active, drawing: the same state each time
    // what it holds is counted.
    Holdings Settle(Window window) {
        vorntest::AskWindowManagerToActivate(display_, window);
        XResizeWindow(display_, window, 1024, 768);
        XFlush(display_);
        EXPECT_TRUE(SizeBecomes(window, 1024, 768));
        EXPECT_TRUE(FramesAdvance(20)) << "not drawing at the checkpoint";
        EXPECT_TRUE(vorntest::WaitUntil([&] { return AllDarkRed(window, 1024, 768); }, Milliseconds(5000)))
            << "the frame does not fill the window";
        std::this_thread::sleep_for(Milliseconds(300));
        return Sample();
    }

    int rounds_ = 0;
};

void PrintCheckpoint(const char* name, const Holdings& h) {
    std::printf("%-10s RSS %7ld kB  fds %3d  X resources %4d  frames %8llu\n", name, h.residentKilobytes, h.openFiles,
                h.XResourceTotal(), static_cast<unsigned long long>(h.frames));
}

TEST_F(LongRunTest, ThirtySecondsOfResizesMinimisingAndFocusChangesLeaveNothingBehind) {
    StartServer(vorntest::ServerKind::Xvfb, true, vorntest::KeyRepeat::On);
    StartProgram({fixedMmapThreshold});
    const Window window = OpenWindowed();
    ASSERT_NE(window, 0u);
    const Window other = MakeOtherClientWindow();
    const Milliseconds pause(60);
    const auto start = Clock::now();

    // Warm-up: what the layer and the GL make once and keep (llvmpipe's threads and
    // caches, the allocator's pools for each size; the heap settles after some
    // forty rounds) is made in the first passes.
    const int passRounds = static_cast<int>(std::size(roundSizes));
    while (rounds_ < 8 * passRounds) ASSERT_NO_FATAL_FAILURE(Round(window, other, pause));
    const Holdings baseline = Settle(window);
    PrintCheckpoint("baseline", baseline);
    ASSERT_GT(baseline.residentKilobytes, 0);
    ASSERT_FALSE(baseline.xResources.empty()) << "XRes does not know the program";

    // Then two passes between checkpoints, until half a minute is over.
    std::vector<Holdings> checkpoints;
    while (checkpoints.size() < 3 || Clock::now() - start < std::chrono::seconds(30)) {
        const int legEnd = rounds_ + 2 * passRounds;
        while (rounds_ < legEnd) ASSERT_NO_FATAL_FAILURE(Round(window, other, pause));
        checkpoints.push_back(Settle(window));
        PrintCheckpoint("checkpoint", checkpoints.back());
    }
    std::printf("%d rounds of resize, minimise, restore, focus away and back\n", rounds_);

    // AddressSanitizer keeps freed memory in quarantine (up to 256 MB) on purpose,
    // so there the resident size says nothing; LeakSanitizer looks at exit instead,
    // and a leak it finds makes the exit status non-zero.
    const bool compareResident = !vorntest::RunsUnderAddressSanitizer(program_->Pid());
    if (!compareResident) std::printf("resident size not compared: the program runs under AddressSanitizer\n");
    for (const Holdings& later : checkpoints) {
        EXPECT_EQ(later.openFiles, baseline.openFiles);
        if (compareResident) {
            EXPECT_LE(later.residentKilobytes - baseline.residentKilobytes, residentToleranceKilobytes);
        }
        EXPECT_GT(later.frames, baseline.frames);
    }
    ExpectResourcesBackTo(baseline.xResources);
    EXPECT_TRUE(EscapeEndsWithStatusZero(window)) << program_->Stderr();
}

}  // namespace
}  // namespace reliability
