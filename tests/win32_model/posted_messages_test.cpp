/*
 * Tests the queue of posted messages: order, filters, the quit message, the limit, and the hooks
 * by which a layer can change, drop or delay an entry as it is read. Take returns the first entry
 * that passes the filter, or nothing, and PM_REMOVE or PM_NOREMOVE decides whether it stays. The
 * quit is kept apart from the posted order and comes out when nothing the filter passes is left.
 * PostedMessages<KeyDetail> carries extra data with each message, which the look object passed to
 * Take reads.
 */
#include "platform/win32_model/posted_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using win32_model::MessageFilter;
using win32_model::PostedMessages;

const HWND first = reinterpret_cast<HWND>(std::uintptr_t{0x10001});
const HWND second = reinterpret_cast<HWND>(std::uintptr_t{0x10002});
// A null window and a range of 0 to 0 pass every message.
const MessageFilter everything{};

MSG Message(HWND window, UINT message, WPARAM wParam = 0) {
    MSG made{};
    made.hwnd = window;
    made.message = message;
    made.wParam = wParam;
    return made;
}

// The messages taken one after another with PM_REMOVE.
template <typename Queue>
std::vector<UINT> TakeAll(Queue& queue, const MessageFilter& filter = everything) {
    // Ends when Take returns nothing, so a pending quit is taken too and appears last.
    std::vector<UINT> taken;
    while (auto entry = queue.Take(filter, PM_REMOVE)) taken.push_back(entry->message.message);
    return taken;
}

TEST(PostedMessagesTest, TakenInTheOrderPosted) {
    PostedMessages<> queue;
    EXPECT_TRUE(queue.Empty());
    queue.Post(Message(first, WM_KEYDOWN));
    queue.Post(Message(second, WM_CHAR));
    queue.Post(Message(first, WM_KEYUP));
    EXPECT_EQ(queue.Waiting(), 3u);
    EXPECT_EQ(TakeAll(queue), (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
    EXPECT_TRUE(queue.Empty());
}

// The queue's order decides, not the message numbers: WM_KEYUP (0x101) to WM_SYSCOMMAND (0x112)
// yields WM_CHAR, which was posted before WM_KEYUP. For the first window from WM_CHAR (0x102) on,
// both key messages fall below the range and WM_CHAR belongs to the other window, which leaves
// WM_SYSCOMMAND.
TEST(PostedMessagesTest, TheFilterTakesTheFirstItPassesAndLeavesTheRestInOrder) {
    struct Case {
        const char* what;
        MessageFilter filter;
        UINT taken;  // 0: none
    } cases[] = {
        {"every message", {nullptr, 0, 0}, WM_KEYDOWN},
        {"the second window's", {second, 0, 0}, WM_CHAR},
        {"a range", {nullptr, WM_KEYUP, WM_SYSCOMMAND}, WM_CHAR},
        {"a range of one", {nullptr, WM_SYSCOMMAND, WM_SYSCOMMAND}, WM_SYSCOMMAND},
        {"window and range", {first, WM_CHAR, WM_SYSCOMMAND}, WM_SYSCOMMAND},
        {"a range nothing is in", {nullptr, WM_SIZE, WM_SIZE}, 0},
        {"a window with nothing", {reinterpret_cast<HWND>(std::uintptr_t{0x10003}), 0, 0}, 0},
    };
    for (const Case& c : cases) {
        PostedMessages<> queue;
        queue.Post(Message(first, WM_KEYDOWN));
        queue.Post(Message(second, WM_CHAR));
        queue.Post(Message(first, WM_KEYUP));
        queue.Post(Message(first, WM_SYSCOMMAND));
        const auto entry = queue.Take(c.filter, PM_REMOVE);
        EXPECT_EQ(entry ? entry->message.message : 0u, c.taken) << c.what;
        std::vector<UINT> rest = {WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_SYSCOMMAND};
        // The four messages differ, so exactly the taken one goes; a taken of 0 matches none and
        // the whole queue is expected.
        rest.erase(std::remove(rest.begin(), rest.end(), c.taken), rest.end());
        EXPECT_EQ(TakeAll(queue), rest) << c.what;
    }
}

TEST(PostedMessagesTest, NoRemoveLeavesTheMessageWaiting) {
    PostedMessages<> queue;
    // This form of Post takes the message's parts instead of an MSG.
    queue.Post(first, WM_CHAR, 'a', 0x1E0001);
    const auto peeked = queue.Take(everything, PM_NOREMOVE);
    ASSERT_TRUE(peeked);
    EXPECT_EQ(peeked->message.hwnd, first);
    EXPECT_EQ(peeked->message.wParam, WPARAM{'a'});
    EXPECT_EQ(peeked->message.lParam, 0x1E0001);
    EXPECT_EQ(TakeAll(queue), (std::vector<UINT>{WM_CHAR}));
}

TEST(PostedMessagesTest, TheQuitMessageComesOnceAfterEverythingPosted) {
    PostedMessages<> queue;
    queue.PostQuit(3);
    queue.Post(Message(first, WM_SYSCOMMAND));
    EXPECT_TRUE(queue.QuitPosted());
    const auto peeked = queue.Take(everything, PM_NOREMOVE);
    EXPECT_EQ(peeked->message.message, WM_SYSCOMMAND) << "posted after the quit, taken before it";
    // Taking the quit with PM_REMOVE clears it, which is why QuitPosted is false afterwards.
    EXPECT_EQ(TakeAll(queue), (std::vector<UINT>{WM_SYSCOMMAND, WM_QUIT}));
    EXPECT_FALSE(queue.QuitPosted());

    queue.PostQuit(4);
    const auto quit = queue.Take(everything, PM_NOREMOVE);
    ASSERT_TRUE(quit);
    EXPECT_EQ(quit->message.hwnd, nullptr);
    EXPECT_EQ(quit->message.wParam, 4u) << "the exit code";
    EXPECT_TRUE(queue.QuitPosted()) << "still there after PM_NOREMOVE";
}

TEST(PostedMessagesTest, TheQuitMessagePassesEveryFilterAndWaitsOnlyForWhatTheFilterPasses) {
    PostedMessages<> queue;
    queue.PostQuit(0);
    queue.Post(Message(first, WM_SYSCOMMAND));
    // WM_SYSCOMMAND is waiting but outside the key range, so for this filter nothing stands before
    // the quit.
    const auto keys = queue.Take(MessageFilter{nullptr, WM_KEYDOWN, WM_KEYUP}, PM_NOREMOVE);
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->message.message, WM_QUIT) << "whatever the range, and the command does not pass it";
    const auto window = queue.Take(MessageFilter{second, 0, 0}, PM_NOREMOVE);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->message.message, WM_QUIT) << "whatever the window";
    EXPECT_EQ(queue.Take(MessageFilter{first, 0, 0}, PM_NOREMOVE)->message.message, WM_SYSCOMMAND);
}

// The two messages of the first window lie on either side of another's, so Forget has to remove
// from more than one place and keep the order of the rest.
TEST(PostedMessagesTest, AWindowsMessagesGoWithIt) {
    PostedMessages<> queue;
    queue.Post(Message(first, WM_KEYDOWN));
    queue.Post(Message(second, WM_CHAR));
    queue.Post(Message(first, WM_KEYUP));
    queue.Post(Message(nullptr, WM_SIZE));
    queue.Forget(first);
    queue.Forget(nullptr);  // names no window: the thread's own messages stay
    EXPECT_EQ(TakeAll(queue), (std::vector<UINT>{WM_CHAR, WM_SIZE}));
}

TEST(PostedMessagesTest, PostingFailsOnceWin32sLimitWaits) {
    PostedMessages<> queue;
    for (std::size_t posted = 0; posted < PostedMessages<>::limit; ++posted) {
        // Each wParam is the message's position, which lets the order be checked below.
        ASSERT_TRUE(queue.Post(Message(first, WM_CHAR, posted)));
    }
    EXPECT_FALSE(queue.Post(Message(first, WM_KEYDOWN)));
    ASSERT_TRUE(queue.Take(everything, PM_REMOVE));
    EXPECT_TRUE(queue.Post(Message(first, WM_KEYUP))) << "room again";
    // Position 0 was taken to make room, so the rest start at 1. The loop stops with one message
    // left, the WM_KEYUP; the refused WM_KEYDOWN must have left no trace.
    std::size_t expected = 1;
    while (queue.Waiting() > 1) EXPECT_EQ(queue.Take(everything, PM_REMOVE)->message.wParam, expected++);
    EXPECT_EQ(queue.Take(everything, PM_REMOVE)->message.message, WM_KEYUP);
}

// The order stays through the storage's growing and wrapping round, and through
// removals at its front, in its middle and at its back.
TEST(PostedMessagesTest, OrderHoldsWhileTheStorageWrapsAndGrows) {
    PostedMessages<> queue;
    // A plain vector given the same posts and removals, against which the queue is compared.
    std::vector<MSG> expected;
    auto takeFirstOf = [&](HWND window) {
        const auto entry = queue.Take(MessageFilter{window, 0, 0}, PM_REMOVE);
        // An ASSERT in a lambda leaves only the lambda, so the rounds go on after a failure.
        ASSERT_TRUE(entry);
        const auto position = std::find_if(expected.begin(), expected.end(), [&](const MSG& m) { return m.hwnd == window; });
        ASSERT_NE(position, expected.end());
        EXPECT_EQ(entry->message.wParam, position->wParam);
        expected.erase(position);
    };
    WPARAM next = 0;
    // Each three rounds post 15 messages and take 4, so the queue grows while its front moves on:
    // of 300 posted, 80 are taken on the way and 220 remain for the last comparison. The second
    // window's message is posted last in one round and taken in the next, with others on both
    // sides of it by then.
    for (int round = 0; round < 60; ++round) {
        for (int i = 0; i < 5; ++i) {
            expected.push_back(Message(round % 3 == 0 && i == 4 ? second : first, WM_CHAR, next++));
            queue.Post(expected.back());
        }
        takeFirstOf(first);
        if (round % 3 == 1) takeFirstOf(second);
    }
    std::vector<WPARAM> taken, wanted;
    while (auto entry = queue.Take(everything, PM_REMOVE)) taken.push_back(entry->message.wParam);
    for (const MSG& m : expected) wanted.push_back(m.wParam);
    EXPECT_EQ(taken, wanted);
}

// A look that addresses what names no window to the window that has the focus now,
// drops it when none has, and holds back what it is told to.
struct KeyDetail {
    // Set for a message that the look should delay once.
    bool holdBack = false;
};

struct FocusLook {
    HWND focus = nullptr;
    int heldBack = 0;
    template <typename Entry>
    bool Address(Entry& entry) {
        // Written into the entry itself, so the caller gets a message that already names its
        // window. False, when there is no focus either, has the queue drop it.
        if (entry.message.hwnd == nullptr) entry.message.hwnd = focus;
        return entry.message.hwnd != nullptr;
    }
    template <typename Entry>
    bool HoldBack(Entry& entry) {
        if (!entry.extra.holdBack) return false;
        // Cleared in the waiting entry, so the next Take lets the message through; otherwise it
        // would be held back for ever.
        entry.extra.holdBack = false;
        ++heldBack;
        return true;
    }
};

TEST(PostedMessagesTest, TheLayersLookAddressesDropsAndHoldsBack) {
    PostedMessages<KeyDetail> queue;
    queue.Post(Message(nullptr, WM_KEYDOWN));
    FocusLook noFocus;
    EXPECT_FALSE(queue.Take(everything, PM_REMOVE, noFocus)) << "for no window: dropped";
    EXPECT_EQ(queue.Waiting(), 0u);

    queue.PostQuit(0);
    queue.Post(Message(nullptr, WM_KEYUP), KeyDetail{true});
    queue.Post(Message(first, WM_CHAR));
    // The focus is the second window, so the WM_KEYUP posted for no window passes a filter on that
    // window.
    FocusLook look{second};
    EXPECT_FALSE(queue.Take(MessageFilter{second, 0, 0}, PM_REMOVE, look)) << "held back, and the quit waits too";
    EXPECT_EQ(look.heldBack, 1);
    const auto addressed = queue.Take(MessageFilter{second, 0, 0}, PM_REMOVE, look);
    ASSERT_TRUE(addressed);
    EXPECT_EQ(addressed->message.message, WM_KEYUP);
    EXPECT_EQ(addressed->message.hwnd, second) << "the focus window's when read";
    EXPECT_EQ(TakeAll(queue), (std::vector<UINT>{WM_CHAR, WM_QUIT}));
}

TEST(PostedMessagesTest, AModalLoopTakesUpToTheQuitMessage) {
    PostedMessages<KeyDetail> queue;
    // Marked to be held back, to show that TakeUpToQuit does not ask the look for that.
    queue.Post(Message(first, WM_KEYDOWN), KeyDetail{true});
    queue.Post(Message(first, WM_CHAR));
    queue.Post(Message(first, WM_QUIT));  // posted as any message is
    queue.Post(Message(first, WM_KEYUP));
    queue.PostQuit(0);
    std::vector<UINT> dispatched;
    FocusLook look;
    while (auto entry = queue.TakeUpToQuit(look)) dispatched.push_back(entry->message.message);
    EXPECT_EQ(dispatched, (std::vector<UINT>{WM_KEYDOWN, WM_CHAR})) << "nothing held back";
    EXPECT_EQ(look.heldBack, 0);
    // The loop stopped at the WM_QUIT that was posted as a message and left it there with what
    // follows; the last WM_QUIT is the one from PostQuit.
    EXPECT_EQ(TakeAll(queue), (std::vector<UINT>{WM_QUIT, WM_KEYUP, WM_QUIT}));

    // Nothing else waits now, so the loop meets the quit at once and must neither return nor clear
    // it.
    queue.PostQuit(0);
    EXPECT_FALSE(queue.TakeUpToQuit()) << "the quit message stays";
    EXPECT_TRUE(queue.QuitPosted());
}

}  // namespace
