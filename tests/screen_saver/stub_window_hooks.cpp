#include "tests/screen_saver/stub_window_hooks.h"

#include "platform/x11/connection/connection_watchers.h"
#include "platform/x11/screen_saver/screen_saver.h"
#include "platform/x11/windows/windows.h"

namespace stubwindow {
namespace {

HWND target = nullptr;
Answer answer = Answer::Swallow;
std::function<void(const SentMessage&)> observer;
std::vector<SentMessage> received;

}  // namespace

void SetTarget(HWND window) { target = window; }
void SetAnswer(Answer newAnswer) { answer = newAnswer; }
void OnMessage(std::function<void(const SentMessage&)> newObserver) { observer = std::move(newObserver); }
const std::vector<SentMessage>& Received() { return received; }
void ClearReceived() { received.clear(); }

}  // namespace stubwindow

namespace x11 {

// The pretend window layer: the hooks the saver check calls.
HWND ScreenSaverTarget() { return stubwindow::target; }

LRESULT SendMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    const stubwindow::SentMessage sent{message, wParam, lParam};
    stubwindow::received.push_back(sent);
    if (stubwindow::observer) stubwindow::observer(sent);
    // The answer is read after the observer ran, so a SetAnswer made there decides this same
    // message.
    if (stubwindow::answer == stubwindow::Answer::Default && message == WM_SYSCOMMAND) {
        AllowScreenSaver(wParam, lParam);
    }
    return 0;
}

// No display-mode module above the connection here: nothing to do when it opens.
constexpr ConnectionWatchers connectionWatchers = {
    [](Display*) {},  // opened
};

}  // namespace x11
