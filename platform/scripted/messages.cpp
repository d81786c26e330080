// The message queue, sent messages, the quit message and message boxes.
#include "platform/scripted/scripted_state.h"
#include "platform/decisions/message_box_choice.h"
#include "platform/win32_model/keyboard.h"

namespace scripted {
namespace {

HWND TargetOf(const QueuedMessage& queued) { return queued.window != nullptr ? queued.window : NewestLiveWindow(); }

// Shared by the sent queue and the message box loop. A message whose target is not a live window
// is dropped without a trace.
void Deliver(const QueuedMessage& queued) {
    HWND target = TargetOf(queued);
    Window* window = FindWindow(target);
    if (window == nullptr) {
        return;
    }
    // Set before the procedure runs, so that whatever it asks about the window already sees the
    // new state. An empty optional leaves the state alone.
    if (queued.minimised) {
        window->minimised = *queued.minimised;
    }
    const LPARAM lParam = queued.clientSize ? ClientSize(*window) : queued.lParam;
    SendToWindow(target, queued.message, queued.wParam, lParam);
}

void DeliverSentMessages() {
    PlatformState& state = State();
    while (!state.sent.empty()) {
        // Copied and popped before delivery, because the window procedure may send more or peek
        // again and must not meet this message a second time. Whatever it adds to the queue is
        // delivered by this same loop.
        const QueuedMessage queued = state.sent.front();
        state.sent.pop_front();
        Deliver(queued);
    }
}

// A message a test posted for no window is the newest live window's when it is read;
// it names none while no window is alive.
struct NewestWindowLook : win32_model::PlainLook {
    template <typename Entry>
    bool Address(Entry& entry) const {
        if (entry.message.hwnd == nullptr) {
            entry.message.hwnd = NewestLiveWindow();
        }
        return true;
    }
};

// The box's answer to the strokes typed into it: a key held as it came, its repeats
// among them, is none until it has been let go.
int TypedAnswer(UINT type, const std::vector<KeyStroke>& strokes, std::set<WPARAM> held) {
    constexpr UINT defaultButtonShift = 8;  // MB_DEFBUTTON1..4: 0x000, 0x100, 0x200, 0x300
    decisions::BoxChoice choice(decisions::ButtonsForType(type), static_cast<int>((type >> defaultButtonShift) & 0xF));
    for (const KeyStroke& stroke : strokes) {
        if (!stroke.down) {
            held.erase(stroke.virtualKey);
            continue;
        }
        if (held.count(stroke.virtualKey) != 0) continue;
        held.insert(stroke.virtualKey);
        decisions::TypedKey typed;
        if (stroke.virtualKey == VK_RETURN) typed.key = decisions::BoxKey::Activate;
        if (stroke.virtualKey == VK_ESCAPE) typed.key = decisions::BoxKey::Dismiss;
        if (stroke.virtualKey >= 'A' && stroke.virtualKey <= 'Z') {
            typed.key = decisions::BoxKey::Letter;
            typed.letter = static_cast<char>(stroke.virtualKey);
        }
        if (const int answer = choice.Type(typed)) return answer;
    }
    return 0;
}

int ScriptedAnswer(UINT type) {
    PlatformState& state = State();
    // The type also carries icon and default-button bits, so it is masked first: MB_OK with
    // MB_ICONERROR (0x10) still masks to 0. Such a box uses up no scripted answer.
    if ((type & MB_TYPEMASK) == MB_OK) {
        return IDOK;
    }
    if (state.messageBoxAnswers.empty()) {
        return IDNO;
    }
    const int answer = state.messageBoxAnswers.front();
    state.messageBoxAnswers.pop_front();
    return answer;
}

// The posted messages a box's modal loop takes and dispatches, as Win32's does:
// each one, translated, up to a quit message, which ends the loop and stays queued.
void DispatchPostedMessages() {
    while (const auto taken = State().posted.TakeUpToQuit(NewestWindowLook{})) {
        TranslateMessage(&taken->message);
        DispatchMessageW(&taken->message);
    }
}

// A box with no owner takes the activation and the focus from the program's window
// for as long as it is up, and its modal loop delivers what is sent and posted to
// the window meanwhile.
void RunModalLoop() {
    PlatformState& state = State();
    HWND window = state.activeWindow != nullptr ? state.activeWindow : NewestLiveWindow();
    if (window == nullptr) {
        return;
    }
    // Noted before anything is sent, because the state is cleared below and the end of the box
    // restores only what the window had at the start.
    const bool wasActive = state.activeWindow == window;
    const bool hadFocus = state.focusWindow == window;
    // The high word of WM_ACTIVATE's wParam tells whether the window is minimised: a minimised
    // window that loses activation gets 0x10000, a normal one 0.
    const WPARAM minimisedWord = static_cast<WPARAM>(FindWindow(window)->minimised ? 1 : 0) << 16;
    if (wasActive) {
        // Cleared before the message goes out, so that the window procedure already finds the
        // window inactive.
        state.activeWindow = nullptr;
        SendToWindow(window, WM_ACTIVATE, WA_INACTIVE | minimisedWord, 0);
    }
    if (hadFocus) {
        state.focusWindow = nullptr;
        SendToWindow(window, WM_KILLFOCUS, 0, 0);
    }
    std::vector<QueuedMessage> boxMessages;
    // Taken out of the shared list first, so that a box opened by one of these messages does not
    // deliver them again, and additions made meanwhile cannot disturb the loop.
    boxMessages.swap(state.boxMessages);
    for (const QueuedMessage& queued : boxMessages) {
        Deliver(QueuedMessage{queued.message, queued.wParam, queued.lParam, window, queued.minimised});
    }
    DeliverSentMessages();
    DispatchPostedMessages();
    // The window may have been destroyed while the box was up, or by the WM_ACTIVATE just below,
    // so it is looked up again before each of the two messages.
    if (wasActive && FindWindow(window) != nullptr) {
        state.activeWindow = window;
        SendToWindow(window, WM_ACTIVATE, WA_ACTIVE | minimisedWord, 0);
    }
    if (hadFocus && FindWindow(window) != nullptr) {
        state.focusWindow = window;
        SendToWindow(window, WM_SETFOCUS, 0, 0);
    }
}

}  // namespace

void Post(UINT message, WPARAM wParam, LPARAM lParam) { State().posted.Post(nullptr, message, wParam, lParam); }
void PostKeyDown(WPARAM virtualKey) { Post(WM_KEYDOWN, virtualKey, 1); }

namespace {
constexpr LPARAM oneStroke = 1;
constexpr LPARAM wasDownBit = static_cast<LPARAM>(1u << 30);
constexpr LPARAM releaseBit = static_cast<LPARAM>(1u << 31);
}  // namespace

namespace {
// A stroke goes to the window that has the keyboard as it is made; with none of the
// program's, another program's window has it.
void PostStroke(UINT message, WPARAM virtualKey, LPARAM keyData) {
    if (const HWND window = NewestLiveWindow()) State().posted.Post(window, message, virtualKey, keyData);
}
}  // namespace

void HoldKey(WPARAM virtualKey) {
    const bool wasDown = State().keysHeld.count(virtualKey) != 0;
    State().keysHeld.insert(virtualKey);
    PostStroke(WM_KEYDOWN, virtualKey, oneStroke | (wasDown ? wasDownBit : 0));
}

void ReleaseKey(WPARAM virtualKey) {
    if (State().keysHeld.erase(virtualKey) == 0) return;
    PostStroke(WM_KEYUP, virtualKey, oneStroke | wasDownBit | releaseBit);
}

void RepeatHeldKeys() {
    for (const WPARAM virtualKey : State().keysHeld) PostStroke(WM_KEYDOWN, virtualKey, oneStroke | wasDownBit);
}

void TypeDuringNextMessageBox(std::vector<KeyStroke> strokes) { State().boxStrokes = std::move(strokes); }
void PostKeyUp(WPARAM virtualKey) { Post(WM_KEYUP, virtualKey, static_cast<LPARAM>(0xC0000001u)); }

void SendDuringNextPeek(UINT message, WPARAM wParam, LPARAM lParam) {
    State().sent.push_back({message, wParam, lParam, nullptr, std::nullopt});
}

void SendDuringCreate(UINT message, WPARAM wParam, LPARAM lParam) {
    State().createMessages.push_back({message, wParam, lParam, nullptr, std::nullopt});
}

void SendMinimiseDuringNextPeek() {
    // Both messages carry the minimised state, so the window already counts as minimised when this
    // first one arrives. The wParam is 0x10000: WA_INACTIVE below, the minimised word above.
    State().sent.push_back({WM_ACTIVATE, static_cast<WPARAM>(MAKELPARAM(WA_INACTIVE, 1)), 0, nullptr, true});
    State().sent.push_back({WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0), nullptr, true});
}

void SendRestoreDuringNextPeek() {
    State().sent.push_back({WM_ACTIVATE, WA_ACTIVE, 0, nullptr, false});
    QueuedMessage restored{WM_SIZE, SIZE_RESTORED, 0, nullptr, false};
    restored.clientSize = true;  // whatever size the window has then
    State().sent.push_back(restored);
}

}  // namespace scripted

using namespace scripted;

BOOL PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    CallScope call("PeekMessageW", Describe(window) + ", " + std::to_string(filterMin) + ", " +
                                       std::to_string(filterMax) + ", " + std::to_string(removeFlags));
    PlatformState& state = State();
    if (++state.passes > state.passLimit) {
        throw PassLimitExceeded("the main loop ran past " + std::to_string(state.passLimit) + " passes");
    }
    if (state.passHook) {
        state.passHook(state.passes);
    }
    if (call.Forced()) {
        return static_cast<BOOL>(*call.Forced());
    }
    if (message == nullptr) {
        return call.Return(FALSE);
    }
    DeliverSentMessages();
    const auto taken = State().posted.Take({window, filterMin, filterMax}, removeFlags, NewestWindowLook{});
    if (!taken) {
        return call.Return(FALSE);
    }
    *message = taken->message;
    State().calls[call.Index()].result = "TRUE " + Hex(message->message);
    return TRUE;
}

BOOL TranslateMessage(const MSG* message) {
    CallScope call("TranslateMessage", message == nullptr ? "null" : Hex(message->message));
    if (call.Forced()) {
        return static_cast<BOOL>(*call.Forced());
    }
    if (message == nullptr) {
        return call.Return(FALSE);
    }
    // A test's key messages come from no keyboard: what a US one types unshifted.
    if (win32_model::IsKeyDown(message->message)) {
        const win32_model::CharacterMessages characters =
            win32_model::CharacterMessagesOf(*message, win32_model::CharacterOfVirtualKey(message->wParam));
        for (int i = 0; i < characters.count; ++i) State().posted.Post(characters.messages[i]);
    }
    return call.Return(win32_model::IsKeyMessage(message->message) ? TRUE : FALSE);
}

LRESULT DispatchMessageW(const MSG* message) {
    CallScope call("DispatchMessageW", message == nullptr ? "null" : Describe(message->hwnd) + ", " + Hex(message->message));
    if (call.Forced()) {
        return static_cast<LRESULT>(*call.Forced());
    }
    // A window can die between the peek and the dispatch; its message is then answered with 0 and
    // no procedure runs.
    if (message == nullptr || FindWindow(message->hwnd) == nullptr) {
        return call.Return(static_cast<LRESULT>(0));
    }
    return call.Return(SendToWindow(message->hwnd, message->message, message->wParam, message->lParam));
}

void PostQuitMessage(int exitCode) {
    CallScope call("PostQuitMessage", std::to_string(exitCode));
    if (call.Forced()) {
        return;
    }
    State().posted.PostQuit(exitCode);
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    CallScope call("MessageBoxW", Describe(owner) + ", " + Quote(text) + ", " + Quote(caption) + ", " + Hex(type));
    PlatformState& state = State();
    MessageBoxRecord record{owner, TextOf(text), TextOf(caption), type, 0, NewestLiveWindow() != nullptr, call.Index()};
    const std::size_t index = state.messageBoxes.size();
    state.messageBoxes.push_back(record);
    if (call.Forced()) {
        state.messageBoxes[index].answer = static_cast<int>(*call.Forced());
        return static_cast<int>(*call.Forced());  // a box that was never shown runs no modal loop
    }
    if (owner != nullptr && FindWindow(owner) == nullptr) {
        return call.Return(0);  // no box for a dead owner
    }
    std::vector<KeyStroke> strokes;
    strokes.swap(state.boxStrokes);
    const int typed = TypedAnswer(type, strokes, state.keysHeld);
    const int answer = typed != 0 ? typed : ScriptedAnswer(type);
    for (const KeyStroke& stroke : strokes) {
        if (stroke.down) state.keysHeld.insert(stroke.virtualKey);
        if (!stroke.down) state.keysHeld.erase(stroke.virtualKey);
    }
    RunModalLoop();
    state.messageBoxes[index].answer = answer;
    return call.Return(answer);
}
