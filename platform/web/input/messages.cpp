// The message queue: the page's events delivered inside PeekMessageW; the posted
// messages and the quit message; translation; the default window procedure.
#include "platform/web/display_modes/display_modes.h"
#include "platform/web/input/input.h"
#include "platform/web/input/keyboard.h"
#include "platform/web/screen_saver/screen_saver.h"
#include "platform/web/windows/windows.h"
#include "platform/win32_model/default_procedure.h"
#include "platform/win32_model/keyboard.h"
#include "platform/win32_model/posted_messages.h"

namespace web {
namespace {

win32_model::PostedMessages<> posted;
// The window active when the page lost the focus or the tab was hidden: it gets the
// activation back once the page has the focus and the tab shows again, whichever of
// the two the browser tells first.
HWND activationToGiveBack = nullptr;

bool PostToLiveWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return FindWindow(window) != nullptr && posted.Post(window, message, wParam, lParam);
}

constexpr win32_model::DefaultProcedureCalls defaultProcedureCalls = {
    DestroyWindow,
    SendToWindow,
    PostToLiveWindow,
    [](WPARAM, LPARAM) { ScreenSaverCommandPassedOn(); },
};

void KeepActivationToGiveBack() {
    if (ActiveWindow() != nullptr) activationToGiveBack = ActiveWindow();
}

void GiveActivationBack() {
    const WindowRecord* record = FindWindow(activationToGiveBack);
    if (record == nullptr) {
        activationToGiveBack = nullptr;
        return;
    }
    if (!record->visible || record->minimised) return;
    Activate(activationToGiveBack);
    MoveFocus(activationToGiveBack);
    activationToGiveBack = nullptr;
}

// A key fired while no window had the focus went to none: it only changes what is
// held, so that the window that has the focus by now gets its release, not its press.
void DeliverKey(const PageEvent& event) {
    const auto key = KeyMessageOfEvent(event);
    const HWND target = FocusWindow();
    if (!key || target == nullptr || event.window == 0) return;
    NoteTypedCharacter(key->keyData, key->typed);
    posted.Post(target, key->message, key->virtualKey, key->keyData);
}

void Hide() {
    KeepActivationToGiveBack();
    for (HWND window : LiveWindows()) {
        if (const WindowRecord* record = FindWindow(window); record != nullptr && record->visible) Minimise(window);
    }
}

void Show() {
    for (HWND window : LiveWindows()) Restore(window);
    GiveActivationBack();
}

// pagehide: the page is going; each window is asked to close, and the program's
// teardown runs before the page ends, as nothing waits any more.
void Leave() {
    for (HWND window : LiveWindows()) {
        const WindowRecord* record = FindWindow(window);
        if (record != nullptr && record->owner == nullptr) posted.Post(window, WM_CLOSE, 0, 0);
    }
}

void Deliver(const PageEvent& event, const BoxEvents* box) {
    switch (event.kind) {
        case PageEventKind::KeyDown:
        case PageEventKind::KeyUp: DeliverKey(event); break;
        case PageEventKind::Resized: CanvasResized(WindowOfNumber(event.window), event.x, event.y); break;
        case PageEventKind::Hidden: Hide(); break;
        case PageEventKind::Shown: Show(); break;
        case PageEventKind::Focused: GiveActivationBack(); break;
        case PageEventKind::Blurred:
            ForgetHeldKeys();
            KeepActivationToGiveBack();
            Deactivate(ActiveWindow());
            break;
        case PageEventKind::Leaving: Leave(); break;
        case PageEventKind::FullscreenLeft: BrowserLeftFullscreen(); break;
        case PageEventKind::BoxKeyDown:
        case PageEventKind::BoxPointerDown:
        case PageEventKind::BoxPointerUp:
        case PageEventKind::BoxCloseClicked:
            if (box != nullptr) box->event(box->box, event);
            break;
        case PageEventKind::None: break;
    }
}

}  // namespace

void DeliverPageEvents(const BoxEvents* box) {
    PageEvent event;
    while (TakePageEvent(&event)) Deliver(event, box);
}

void ForgetPostedMessages(HWND window) { posted.Forget(window); }

BOOL PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (message == nullptr) return FALSE;
    DeliverPageEvents(nullptr);
    PollScreenSaver(Clock::now());
    const auto taken = posted.Take({window, filterMin, filterMax}, removeFlags);
    if (!taken) return FALSE;
    *message = taken->message;
    return TRUE;
}

void DispatchProgramMessages(const BoxEvents& box) {
    DeliverPageEvents(&box);
    PollScreenSaver(Clock::now());
    while (const auto taken = posted.TakeUpToQuit()) {
        TranslateMessage(&taken->message);
        DispatchMessageW(&taken->message);
    }
}

BOOL TranslateMessage(const MSG* message) {
    if (message == nullptr) return FALSE;
    if (win32_model::IsKeyDown(message->message)) {
        const win32_model::CharacterMessages characters =
            win32_model::CharacterMessagesOf(*message, CharacterOfKeyDown(message->wParam, message->lParam));
        for (int i = 0; i < characters.count; ++i) posted.Post(characters.messages[i]);
    }
    return win32_model::IsKeyMessage(message->message) ? TRUE : FALSE;
}

LRESULT DispatchMessageW(const MSG* message) {
    if (message == nullptr || FindWindow(message->hwnd) == nullptr) return 0;
    return SendToWindow(message->hwnd, message->message, message->wParam, message->lParam);
}

void PostQuitMessage(int exitCode) { posted.PostQuit(exitCode); }

LRESULT DefWindowProcW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    return win32_model::DefaultWindowProcedure(defaultProcedureCalls, handle, message, wParam, lParam);
}

}  // namespace web
