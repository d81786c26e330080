// The thread's posted messages as Win32 keeps them: in the order they were posted,
// taken by PeekMessageW through its window and message-range filter, with the quit
// message after everything else, and gone with the window they were posted to.
// A layer keeps one queue for the program; `Extra` is what it carries beside each
// message for its own use (none by default).
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "platform/win32.h"

namespace win32_model {

// PeekMessageW's filter.
struct MessageFilter {
    HWND window = nullptr;  // null: the messages of every window, and those of none
    UINT first = 0;         // first and last both 0: every message
    UINT last = 0;
    bool Passes(const MSG& message) const;
};

// The quit message PostQuitMessage(exitCode) leaves for PeekMessageW.
MSG QuitMessage(int exitCode);

// The layer's part in a look through the queue; this one takes no part. A layer
// passes its own, with the same two functions, to Take.
struct PlainLook {
    // Each entry the look comes to, before the filter sees it: the layer may give an
    // entry that names no window its window now (Win32 addresses input when it is
    // read). False drops the entry.
    template <typename Entry>
    bool Address(Entry&) const {
        return true;
    }
    // The entry the filter passed: true keeps it waiting, and the look finds nothing.
    template <typename Entry>
    bool HoldBack(Entry&) const {
        return false;
    }
};

struct NoExtra {};

template <typename Extra = NoExtra>
class PostedMessages {
public:
    struct Entry {
        MSG message{};
        Extra extra{};
    };

    // The most messages a Win32 queue holds; posting more fails.
    static constexpr std::size_t limit = 10000;

    // False when the queue is full. The storage grows to the most messages that have
    // waited at once and stays: posting and taking then allocate nothing.
    bool Post(const MSG& message, const Extra& extra = Extra{}) {
        if (count_ == limit) return false;
        if (count_ == ring_.size()) Grow();
        ring_[(head_ + count_) % ring_.size()] = Entry{message, extra};
        ++count_;
        return true;
    }

    bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam, const Extra& extra = Extra{}) {
        MSG posted{};
        posted.hwnd = window;
        posted.message = message;
        posted.wParam = wParam;
        posted.lParam = lParam;
        return Post(posted, extra);
    }

    void PostQuit(int exitCode) {
        quitPosted_ = true;
        quitCode_ = exitCode;
    }

    // PeekMessageW's message: the first posted message the filter passes; else the
    // quit message, when one is posted, whatever the filter (posted messages the
    // filter leaves out do not hold it back); else none. PM_REMOVE takes it out.
    template <typename Look = PlainLook>
    std::optional<Entry> Take(const MessageFilter& filter, UINT removeFlags, Look&& look = Look{}) {
        const std::size_t index = FirstPassing(filter, look);
        if (index < count_) {
            if (look.HoldBack(At(index))) return std::nullopt;
            const Entry taken = At(index);
            if ((removeFlags & PM_REMOVE) != 0) RemoveAt(index);
            return taken;
        }
        if (!quitPosted_) return std::nullopt;
        if ((removeFlags & PM_REMOVE) != 0) quitPosted_ = false;
        return Entry{QuitMessage(quitCode_), Extra{}};
    }

    // What a modal loop (a message box's) takes and dispatches: the next posted
    // message, and none once the quit message is next, which stays for the program's
    // own loop. Nothing is held back here: a modal loop draws no frames to wait for.
    template <typename Look = PlainLook>
    std::optional<Entry> TakeUpToQuit(Look&& look = Look{}) {
        const std::size_t index = FirstPassing(MessageFilter{}, look);
        if (index == count_ || At(index).message.message == WM_QUIT) return std::nullopt;
        const Entry taken = At(index);
        RemoveAt(index);
        return taken;
    }

    // The window has been destroyed: what was posted to it goes too.
    void Forget(HWND window) {
        if (window == nullptr) return;
        for (std::size_t index = count_; index-- > 0;) {
            if (At(index).message.hwnd == window) RemoveAt(index);
        }
    }

    // Every waiting entry, oldest first, for a layer that changes what they carry.
    template <typename Visit>
    void ForEach(Visit&& visit) {
        for (std::size_t index = 0; index < count_; ++index) visit(At(index));
    }

    std::size_t Waiting() const { return count_; }
    bool QuitPosted() const { return quitPosted_; }
    bool Empty() const { return count_ == 0 && !quitPosted_; }

private:
    Entry& At(std::size_t index) { return ring_[(head_ + index) % ring_.size()]; }

    template <typename Look>
    std::size_t FirstPassing(const MessageFilter& filter, Look& look) {
        std::size_t index = 0;
        while (index < count_) {
            if (!look.Address(At(index))) {
                RemoveAt(index);
            } else if (filter.Passes(At(index).message)) {
                return index;
            } else {
                ++index;
            }
        }
        return count_;
    }

    // The entries on its nearer side move up one, so that the order of the rest stays.
    void RemoveAt(std::size_t index) {
        if (index < count_ / 2) {
            for (std::size_t moved = index; moved > 0; --moved) At(moved) = At(moved - 1);
            head_ = (head_ + 1) % ring_.size();
        } else {
            for (std::size_t moved = index; moved + 1 < count_; ++moved) At(moved) = At(moved + 1);
        }
        --count_;
    }

    void Grow() {
        std::vector<Entry> grown(ring_.empty() ? 16 : std::min(limit, 2 * ring_.size()));
        for (std::size_t index = 0; index < count_; ++index) grown[index] = At(index);
        ring_.swap(grown);
        head_ = 0;
    }

    std::vector<Entry> ring_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    bool quitPosted_ = false;
    int quitCode_ = 0;
};

}  // namespace win32_model
