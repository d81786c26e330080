// The thread's message queue: X events turned into Win32 messages, the ones Win32
// sends delivered to the window procedure at once, the others queued for
// PeekMessageW, which never waits.
#include <algorithm>
#include <cstring>

#include "platform/win32_model/default_procedure.h"
#include "platform/win32_model/posted_messages.h"
#include "platform/x11/connection/x11_atoms.h"
#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/gl/gl.h"
#include "platform/x11/input/input.h"
#include "platform/x11/input/keyboard.h"
#include "platform/x11/screen_saver/screen_saver.h"
#include "platform/x11/windows/window_manager.h"
#include "platform/x11/windows/windows.h"

// The Win32 functions defined here stay global and call the layer by its own names.
using namespace x11;

namespace x11 {

namespace {

// What a key message carries beside itself.
struct KeyDetail {
    char16_t character = 0;          // what TranslateMessage turns a key-down into
    bool waitsForEmptyPass = false;  // see KeyMessage
    long change = 0;                 // the window change in whose time it was typed
};

using Queue = win32_model::PostedMessages<KeyDetail>;
Queue queue;

// The window of the last FocusIn: the keymap the server sends right after it is its
// (KeymapNotify names no window).
Window keymapWindow = 0;

MSG lastKeyMessage = {};
char16_t lastKeyCharacter = 0;

// Queues a message as PostMessage does; false when the queue is full.
bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, const KeyDetail& detail = KeyDetail{},
                 DWORD time = 0) {
    return queue.Post(MSG{window, message, wParam, lParam, time, POINT{0, 0}}, detail);
}

bool IsKeyMessage(UINT message) {
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
}

bool IsKeyDown(UINT message) { return message == WM_KEYDOWN || message == WM_SYSKEYDOWN; }

bool IsKeyboardInput(UINT message) { return IsKeyMessage(message) || message == WM_CHAR || message == WM_SYSCHAR; }

// The layer's part in a look through the queue: keyboard input kept across a
// handover names no window until it is read, and is then the focus window's, or
// nobody's; a release held back (see KeyMessage) makes one pass find nothing, so that
// its press is seen at a frame.
struct ProgramLook {
    bool heldBack = false;
    bool Address(Queue::Entry& entry) {
        if (entry.message.hwnd != nullptr || !IsKeyboardInput(entry.message.message)) return true;
        entry.message.hwnd = FocusWindow();
        return entry.message.hwnd != nullptr;
    }
    bool HoldBack(Queue::Entry& entry) {
        if (!entry.extra.waitsForEmptyPass) return false;
        entry.extra.waitsForEmptyPass = false;
        heldBack = true;
        return true;
    }
};

// The key message taken is the one TranslateMessage is handed next: the character its
// X event typed goes with it.
void NoteTaken(const Queue::Entry& entry, bool removed) {
    const MSG& message = entry.message;
    if (!IsKeyMessage(message.message)) return;
    lastKeyMessage = message;
    lastKeyCharacter = entry.extra.character;
    if (removed) NoteKeyTaken(message.wParam, IsKeyDown(message.message), entry.extra.change);
}

enum class Taken { Nothing, Message, HeldBack };

Taken TakeQueued(MSG* out, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    ProgramLook look;
    const auto entry = queue.Take({window, filterMin, filterMax}, removeFlags, look);
    if (!entry) return look.heldBack ? Taken::HeldBack : Taken::Nothing;
    *out = entry->message;
    NoteTaken(*entry, (removeFlags & PM_REMOVE) != 0);
    return Taken::Message;
}

bool SameMessage(const MSG& a, const MSG& b) {
    return a.hwnd == b.hwnd && a.message == b.message && a.wParam == b.wParam && a.lParam == b.lParam &&
           a.time == b.time;
}

void OnKey(HWND window, XKeyEvent& event, bool handover = false) {
    const KeyMessage key = TranslateKey(event, handover);
    if (key.message == 0) return;
    PostMessage(window, key.message, key.virtualKey, key.keyData,
                KeyDetail{key.character, key.waitsForEmptyPass, ChangeOfEventsRead()}, static_cast<DWORD>(event.time));
}

// Typed while the program replaced its focused window, or sent to a window that has
// gone since: for the window that has the focus now.
void OnHandoverKey(XKeyEvent& event) {
    const HWND window = FocusWindow();
    if (window != nullptr && !IsBeingDestroyed(window)) OnKey(window, event, true);
}

// The keys pressed while the program replaced its window reach the new one as if
// typed now; the others held went down elsewhere and are only down.
void OnKeymap(const XKeymapEvent& event) {
    const HWND window = WindowOfXid(keymapWindow);
    if (window == nullptr || IsBeingDestroyed(window)) return;
    Display* display = Connection();
    const std::vector<unsigned int> pressedInGap = TakeKeysPressedInGap(event.key_vector);
    for (unsigned int keycode : pressedInGap) {
        XKeyEvent press = {};
        press.type = KeyPress;
        press.display = display;
        press.window = keymapWindow;
        press.root = DefaultRootWindow(display);
        press.keycode = keycode;
        press.same_screen = True;
        OnKey(window, press, true);
    }
    NoteKeysHeldAtFocus(display, event.key_vector);
}

// Only another client destroys a window of ours behind our back. Win32 has no such
// thing; the nearest is a window closed by the user: the program is asked to close,
// and tears down through its own DestroyWindow, as it would after the close button.
void OnDestroyedByOthers(HWND window, const XDestroyWindowEvent& event) {
    if (!OnWindowDestroyedByOthers(window, event.window)) return;
    ForgetDrawableOfDeadWindow(DeviceContextOf(window));
    PostMessage(window, WM_CLOSE, 0, 0);
}

void OnClientMessage(HWND window, const XClientMessageEvent& event) {
    Display* display = Connection();
    if (event.message_type != AtomOf(display, AtomName::WmProtocols) || event.format != 32) return;
    if (static_cast<Atom>(event.data.l[0]) == AtomOf(display, AtomName::WmDeleteWindow)) {
        PostMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);  // the title bar's close button
    }
}

bool PostToLiveWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return IsLiveWindow(window) && PostMessage(window, message, wParam, lParam);
}

constexpr win32_model::DefaultProcedureCalls defaultProcedureCalls = {DestroyWindow, SendMessage, PostToLiveWindow,
                                                                       AllowScreenSaver};

}  // namespace

void DiscardMessagesFor(HWND window) { queue.Forget(window); }

void KeepKeyMessagesOf(HWND window) {
    queue.ForEach([window](Queue::Entry& entry) {
        const UINT message = entry.message.message;
        if (entry.message.hwnd != window || !IsKeyboardInput(message)) return;
        entry.message.hwnd = nullptr;
        if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) NoteHandoverPress(entry.message.wParam, entry.extra.change);
        if ((message == WM_KEYUP || message == WM_SYSKEYUP) && TakeHandoverRelease(entry.message.wParam)) {
            entry.extra.waitsForEmptyPass = true;
        }
    });
}

void DeliverEvent(XEvent& event) {
    NoteEventRead(event.xany.serial);
    NoteEventTime(event);
    NoteWindowManagerEvent(event);
    ReleaseKeyboardIfHeldTooLong();
    if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        return;
    }
    if (event.type == KeymapNotify) {
        OnKeymap(event.xkeymap);
        return;
    }
    if (event.type == FocusIn) keymapWindow = event.xfocus.window;
    const HWND window = WindowOfXid(event.xany.window);
    // Keys reach the program's connection only on its own windows: one that is
    // not (any more) a window here is the root (held for a handover), or a window
    // that has gone.
    if ((event.type == KeyPress || event.type == KeyRelease) && window == nullptr) {
        OnHandoverKey(event.xkey);
        return;
    }
    if (window == nullptr || IsBeingDestroyed(window)) return;
    switch (event.type) {
        case KeyPress:
        case KeyRelease:
            OnKey(window, event.xkey);
            break;
        case ClientMessage:
            OnClientMessage(window, event.xclient);
            break;
        case DestroyNotify:
            OnDestroyedByOthers(window, event.xdestroywindow);
            break;
        default:
            OnWindowEvent(window, event);
            break;
    }
}

namespace {

__attribute__((noinline)) BOOL TakeOrReadMessage(Display* display, MSG* message, HWND window, UINT filterMin,
                                                  UINT filterMax, UINT removeFlags) {
    while (true) {
        const Taken taken = TakeQueued(message, window, filterMin, filterMax, removeFlags);
        if (taken != Taken::Nothing) return taken == Taken::Message ? TRUE : FALSE;
        // Reads what the socket holds without waiting for more.
        if (display == nullptr || XEventsQueued(display, QueuedAfterFlush) == 0) return FALSE;
        XEvent event;
        XNextEvent(display, &event);
        DeliverEvent(event);
    }
}

}  // namespace

// Most passes of a program's loop find nothing queued and nothing on the socket;
// that answer costs a clock read (the screen saver's check) and one Xlib call.
BOOL PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (message == nullptr) return FALSE;
    Display* display = Connection();
    ReleaseKeyboardIfHeldTooLong();  // here too: while the keyboard is held, no event may come
    if (display != nullptr) PollScreenSaver();
    if (queue.Empty() && (display == nullptr || XEventsQueued(display, QueuedAfterFlush) == 0)) {
        NoteEmptyPass();
        return FALSE;
    }
    if (TakeOrReadMessage(display, message, window, filterMin, filterMax, removeFlags)) return TRUE;
    NoteEmptyPass();  // a pass that finds nothing draws a frame
    return FALSE;
}

// The character of a key-down taken from the queue is the one its X event typed,
// with the modifiers held then; any other key-down is read as typed with none.
BOOL TranslateMessage(const MSG* message) {
    if (message == nullptr || !IsKeyMessage(message->message)) return FALSE;
    const bool down = message->message == WM_KEYDOWN || message->message == WM_SYSKEYDOWN;
    if (!down) return TRUE;
    const char16_t character = SameMessage(*message, lastKeyMessage)
                                   ? lastKeyCharacter
                                   : CharacterOfVirtualKey(Connection(), message->wParam);
    if (character != 0) {
        PostMessage(message->hwnd, message->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, character,
                       message->lParam);
    }
    return TRUE;
}

void DispatchQueuedMessages() {
    // A box's loop draws no frame, so a release held back for one goes out with the rest.
    ProgramLook look;
    while (const auto entry = queue.TakeUpToQuit(look)) {
        NoteTaken(*entry, true);
        TranslateMessage(&entry->message);
        DispatchMessageW(&entry->message);
    }
}

LRESULT DispatchMessageW(const MSG* message) {
    if (message == nullptr || message->hwnd == nullptr) return 0;
    return SendMessage(message->hwnd, message->message, message->wParam, message->lParam);
}

void PostQuitMessage(int exitCode) { queue.PostQuit(exitCode); }

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return win32_model::DefaultWindowProcedure(defaultProcedureCalls, window, message, wParam, lParam);
}

}  // namespace x11
