// The message queue: what the compositor said, delivered inside PeekMessageW; the
// posted messages and the quit message; translation; the default window procedure.
#include "platform/wayland/connection/connection.h"
#include "platform/wayland/input/input.h"
#include "platform/wayland/input/keyboard.h"
#include "platform/wayland/screen_saver/screen_saver.h"
#include "platform/wayland/wayland_layer.h"
#include "platform/wayland/windows/windows.h"
#include "platform/win32_model/default_procedure.h"
#include "platform/win32_model/keyboard.h"
#include "platform/win32_model/posted_messages.h"

namespace wayland {
namespace {

// Wayland events become Win32 messages in two stages: the listeners record pending events, and
// delivery either sends them straight to a window procedure or puts them in this queue for the
// program to take. PeekMessageW reads the connection, adds a due key repeat, delivers, then takes
// one message. DispatchProgramMessages does the same without reading the connection and empties
// the queue up to a quit. TranslateMessage feeds the queue too, with the characters of key-downs.
win32_model::PostedMessages<> posted;

// The compositor's events in the order they came: sent messages go to the window
// procedure now, input joins the posted messages, activation changes send theirs.
void DeliverPending() {
    PendingEvent event;
    // Each event is taken before it is handled, so a window procedure that calls PeekMessageW from
    // in here goes on with the events that follow, and this loop ends once none are left.
    while (TakePending(&event)) {
        const QueuedMessage& queued = event.message;
        switch (event.kind) {
            case Pending::Send:
            case Pending::Resize: SendToWindow(queued.window, queued.message, queued.wParam, queued.lParam); break;
            case Pending::Post: posted.Post(queued.window, queued.message, queued.wParam, queued.lParam); break;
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

// False for a window that no longer exists, so nothing new is queued after ForgetPostedMessages
// has dropped what was waiting for it.
bool PostToLiveWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return FindWindow(window) != nullptr && posted.Post(window, message, wParam, lParam);
}

constexpr win32_model::DefaultProcedureCalls defaultProcedureCalls = {
    DestroyWindow,
    SendToWindow,
    PostToLiveWindow,
    [](WPARAM, LPARAM) { ScreenSaverCommandPassedOn(); },
};

}  // namespace

void ForgetPostedMessages(HWND window) { posted.Forget(window); }

BOOL PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (message == nullptr) return FALSE;
    PumpEvents();
    const Clock::time_point now = Clock::now();
    // After the pump, so that a release just read stops the repeat; before the delivery, because
    // the repeat's key-down is itself a pending event and would otherwise wait for the next call.
    RepeatKeys(now);
    DeliverPending();
    PollScreenSaver(now);
    // The filter limits only what is taken here: sent messages and activation changes have already
    // been delivered, even when this returns FALSE.
    const auto taken = posted.Take({window, filterMin, filterMax}, removeFlags);
    if (!taken) return FALSE;
    *message = taken->message;
    return TRUE;
}

void DispatchProgramMessages() {
    const Clock::time_point now = Clock::now();
    RepeatKeys(now);
    DeliverPending();
    PollScreenSaver(now);
    // A character that TranslateMessage posts for a key-down is taken by a later turn of this same
    // loop.
    while (const auto taken = posted.TakeUpToQuit()) {
        TranslateMessage(&taken->message);
        DispatchMessageW(&taken->message);
    }
}

BOOL TranslateMessage(const MSG* message) {
    if (message == nullptr) return FALSE;
    if (win32_model::IsKeyDown(message->message)) {
        const win32_model::CharacterMessages characters =
            win32_model::CharacterMessagesOf(*message, CharacterOf(message->wParam, message->lParam));
        for (int i = 0; i < characters.count; ++i) posted.Post(characters.messages[i]);
    }
    // TRUE tells of a key message, not of a character: a key-up posts none and still gives TRUE.
    return win32_model::IsKeyMessage(message->message) ? TRUE : FALSE;
}

LRESULT DispatchMessageW(const MSG* message) {
    // The window may have been destroyed since its message was taken; the result is then 0.
    if (message == nullptr || FindWindow(message->hwnd) == nullptr) return 0;
    return SendToWindow(message->hwnd, message->message, message->wParam, message->lParam);
}

void PostQuitMessage(int exitCode) { posted.PostQuit(exitCode); }

LRESULT DefWindowProcW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    return win32_model::DefaultWindowProcedure(defaultProcedureCalls, handle, message, wParam, lParam);
}

}  // namespace wayland
