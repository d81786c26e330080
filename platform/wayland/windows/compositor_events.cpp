// The compositor's events that wait for the program's next PeekMessageW, in the
// order they came.
#include <algorithm>
#include <deque>

#include "platform/wayland/windows/window_steps.h"

namespace wayland {
namespace {

std::deque<PendingEvent> pending;

}  // namespace

void AddPending(Pending kind, const QueuedMessage& message) { pending.push_back(PendingEvent{kind, message}); }

bool TakePending(PendingEvent* event) {
    if (pending.empty()) return false;
    *event = pending.front();
    pending.pop_front();
    return true;
}

void ForgetPendingEvents(HWND window) {
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [window](const PendingEvent& event) { return event.message.window == window; }),
                  pending.end());
}

}  // namespace wayland
