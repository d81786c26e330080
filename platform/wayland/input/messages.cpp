// The message queue: what the compositor said, delivered inside PeekMessageW; the
// posted messages and the quit message; translation; the default window procedure.
#include <algorithm>
#include <deque>

#include "platform/wayland/connection/connection.h"
#include "platform/wayland/input/input.h"
#include "platform/wayland/input/keyboard.h"
#include "platform/wayland/screen_saver/screen_saver.h"
#include "platform/wayland/wayland_layer.h"
#include "platform/wayland/windows/windows.h"

namespace wayland {
namespace {

std::deque<QueuedMessage> posted;
bool quitPending = false;
int quitCode = 0;

constexpr LPARAM altDown = LPARAM{1} << 29;  // the key data's context code

bool InRange(UINT message, UINT filterMin, UINT filterMax) {
    return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

void Fill(MSG* message, const QueuedMessage& queued) {
    *message = MSG{};
    message->hwnd = queued.window;
    message->message = queued.message;
    message->wParam = queued.wParam;
    message->lParam = queued.lParam;
}

// The compositor's events in the order they came: sent messages go to the window
// procedure now, input joins the posted messages, activation changes send theirs.
void DeliverPending() {
    PendingEvent event;
    while (TakePending(&event)) {
        const QueuedMessage& queued = event.message;
        switch (event.kind) {
            case Pending::Send:
            case Pending::Resize: SendToWindow(queued.window, queued.message, queued.wParam, queued.lParam); break;
            case Pending::Post: posted.push_back(queued); break;
            case Pending::Activate:
                Activate(queued.window);
                MoveFocus(queued.window);
                break;
            case Pending::Deactivate: Deactivate(queued.window); break;
            case Pending::Suspend: Suspend(queued.window); break;
            case Pending::Resume:
                Resume(queued.window);
                // The keyboard may have stayed on the surface all along: the window is active again.
                if (KeyboardWindow() == queued.window) {
                    Activate(queued.window);
                    MoveFocus(queued.window);
                }
                break;
        }
    }
}

// The posted message PeekMessageW takes, if any: the quit message only comes once
// no other posted message waits, as on Win32.
bool TakePosted(MSG* message, HWND filter, UINT filterMin, UINT filterMax, UINT removeFlags) {
    for (auto queued = posted.begin(); queued != posted.end(); ++queued) {
        if ((filter != nullptr && queued->window != filter) || !InRange(queued->message, filterMin, filterMax)) {
            continue;
        }
        Fill(message, *queued);
        if (removeFlags & PM_REMOVE) posted.erase(queued);
        return true;
    }
    if (quitPending && InRange(WM_QUIT, filterMin, filterMax)) {
        Fill(message, QueuedMessage{nullptr, WM_QUIT, static_cast<WPARAM>(quitCode), 0});
        if (removeFlags & PM_REMOVE) quitPending = false;
        return true;
    }
    return false;
}

void Post(const QueuedMessage& message) { posted.push_back(message); }

}  // namespace

void ForgetPostedMessages(HWND window) {
    posted.erase(std::remove_if(posted.begin(), posted.end(),
                                [window](const QueuedMessage& queued) { return queued.window == window; }),
                 posted.end());
}

BOOL PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (message == nullptr) return FALSE;
    PumpEvents();
    const Clock::time_point now = Clock::now();
    RepeatKeys(now);
    DeliverPending();
    PollScreenSaver(now);
    return TakePosted(message, window, filterMin, filterMax, removeFlags) ? TRUE : FALSE;
}

void DispatchProgramMessages() {
    const Clock::time_point now = Clock::now();
    RepeatKeys(now);
    DeliverPending();
    PollScreenSaver(now);
    while (!posted.empty()) {
        const QueuedMessage queued = posted.front();
        posted.pop_front();
        MSG message;
        Fill(&message, queued);
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

BOOL TranslateMessage(const MSG* message) {
    if (message == nullptr) return FALSE;
    const UINT id = message->message;
    if (id != WM_KEYDOWN && id != WM_SYSKEYDOWN) return id == WM_KEYUP || id == WM_SYSKEYUP ? TRUE : FALSE;
    const std::uint32_t character = CharacterOf(message->wParam, message->lParam);
    if (character != 0) {
        // A character beyond the first plane reaches the window as its two surrogates.
        const UINT characterMessage = id == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
        if (character >= 0x10000) {
            const std::uint32_t offset = character - 0x10000;
            Post(QueuedMessage{message->hwnd, characterMessage, 0xD800 + (offset >> 10), message->lParam});
            Post(QueuedMessage{message->hwnd, characterMessage, 0xDC00 + (offset & 0x3FF), message->lParam});
        } else {
            Post(QueuedMessage{message->hwnd, characterMessage, character, message->lParam});
        }
    }
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* message) {
    if (message == nullptr || FindWindow(message->hwnd) == nullptr) return 0;
    return SendToWindow(message->hwnd, message->message, message->wParam, message->lParam);
}

void PostQuitMessage(int exitCode) {
    quitPending = true;
    quitCode = exitCode;
}

LRESULT DefWindowProcW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCCREATE: return TRUE;
        case WM_CLOSE: wayland::DestroyWindow(handle); return 0;
        case WM_SYSKEYDOWN:
            // Alt+F4 only when the key data says Alt is down; the close command is
            // posted, not sent.
            if (wParam == VK_F4 && (lParam & altDown) != 0 && FindWindow(handle) != nullptr) {
                Post(QueuedMessage{handle, WM_SYSCOMMAND, SC_CLOSE, 0});
            }
            return 0;
        case WM_SYSCOMMAND:
            // The window system looks only at the command's upper twelve bits.
            if ((wParam & 0xFFF0) == SC_CLOSE) SendToWindow(handle, WM_CLOSE, 0, 0);
            if ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_MONITORPOWER) {
                ScreenSaverCommandPassedOn();
            }
            return 0;
        default: return 0;
    }
}

}  // namespace wayland
