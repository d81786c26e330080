// The thread's message queue: X events turned into Win32 messages, the ones Win32
// sends delivered to the window procedure at once, the others queued for
// PeekMessageW, which never waits.
#include <algorithm>
#include <cstring>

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

// Queues a message as PostMessage does; false when the queue is full.
bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, char16_t character = 0);

struct QueuedMessage {
    MSG message;
    char16_t character;  // what TranslateMessage turns a key-down into
    bool waitsForEmptyPass;  // see KeyMessage
    long change;  // of a key message: the window change in whose time it was typed
};

// A fixed ring, so that taking and posting never allocate. Win32's queue has a
// limit too; a post beyond it fails.
constexpr int queueCapacity = 1024;
QueuedMessage queue[queueCapacity];
int queueHead = 0;
int queueCount = 0;

bool quitPosted = false;
int quitCode = 0;

// The window of the last FocusIn: the keymap the server sends right after it is its
// (KeymapNotify names no window).
Window keymapWindow = 0;

MSG lastKeyMessage = {};
char16_t lastKeyCharacter = 0;

QueuedMessage& QueueAt(int index) { return queue[(queueHead + index) % queueCapacity]; }

void RemoveQueuedAt(int index) {
    for (int i = index; i > 0; --i) QueueAt(i) = QueueAt(i - 1);  // keep the order of the rest
    queueHead = (queueHead + 1) % queueCapacity;
    --queueCount;
}

bool PassesFilter(const MSG& message, HWND window, UINT filterMin, UINT filterMax) {
    if (window != nullptr && message.hwnd != window) return false;
    if (filterMin == 0 && filterMax == 0) return true;
    return message.message >= filterMin && message.message <= filterMax;
}

bool IsKeyMessage(UINT message) {
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
}

bool IsKeyDown(UINT message) { return message == WM_KEYDOWN || message == WM_SYSKEYDOWN; }

bool IsKeyboardInput(UINT message) { return IsKeyMessage(message) || message == WM_CHAR || message == WM_SYSCHAR; }

enum class Taken { Nothing, Message, HeldBack };

// Keyboard input kept across a handover names no window until it is read: then it
// is the focus window's, or nobody's.
bool AddressedNow(int index) {
    QueuedMessage& entry = QueueAt(index);
    if (entry.message.hwnd != nullptr || !IsKeyboardInput(entry.message.message)) return true;
    entry.message.hwnd = FocusWindow();
    if (entry.message.hwnd != nullptr) return true;
    RemoveQueuedAt(index);
    return false;
}

Taken TakeQueued(MSG* out, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    for (int i = 0; i < queueCount; ++i) {
        if (!AddressedNow(i)) {
            --i;
            continue;
        }
        QueuedMessage& entry = QueueAt(i);
        if (!PassesFilter(entry.message, window, filterMin, filterMax)) continue;
        if (entry.waitsForEmptyPass) {
            entry.waitsForEmptyPass = false;  // one pass finds nothing: the press is seen at a frame
            return Taken::HeldBack;
        }
        *out = entry.message;
        if (IsKeyMessage(out->message)) {
            lastKeyMessage = entry.message;
            lastKeyCharacter = entry.character;
        }
        if ((removeFlags & PM_REMOVE) != 0) {
            if (IsKeyMessage(out->message)) NoteKeyTaken(out->wParam, IsKeyDown(out->message), entry.change);
            RemoveQueuedAt(i);
        }
        return Taken::Message;
    }
    return Taken::Nothing;
}

bool TakeQuit(MSG* out, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!quitPosted) return false;
    MSG quit = {};
    quit.message = WM_QUIT;
    quit.wParam = static_cast<WPARAM>(quitCode);
    if (!PassesFilter(quit, nullptr, filterMin, filterMax)) return false;
    *out = quit;
    if ((removeFlags & PM_REMOVE) != 0) quitPosted = false;
    return true;
}

bool SameMessage(const MSG& a, const MSG& b) {
    return a.hwnd == b.hwnd && a.message == b.message && a.wParam == b.wParam && a.lParam == b.lParam &&
           a.time == b.time;
}

void OnKey(HWND window, XKeyEvent& event, bool handover = false) {
    const KeyMessage key = TranslateKey(event, handover);
    if (key.message == 0) return;
    if (PostMessage(window, key.message, key.virtualKey, key.keyData, key.character)) {
        QueuedMessage& entry = QueueAt(queueCount - 1);
        entry.message.time = static_cast<DWORD>(event.time);
        entry.waitsForEmptyPass = key.waitsForEmptyPass;
        entry.change = ChangeOfEventsRead();
    }
}

// Typed while the program replaced its focused window, or sent to a window that has
// gone since: for the window that has the focus now.
void OnHandoverKey(XKeyEvent& event) {
    const HWND window = FocusWindow();
    if (window != nullptr && !IsBeingDestroyed(window)) OnKey(window, event, true);
}

// The keys pressed while no window of ours had the focus reach this one as if
// typed now.
void OnKeymap(const XKeymapEvent& event) {
    const HWND window = WindowOfXid(keymapWindow);
    if (window == nullptr || IsBeingDestroyed(window)) return;
    Display* display = Connection();
    for (unsigned int keycode : TakeKeysPressedInGap(event.key_vector)) {
        XKeyEvent press = {};
        press.type = KeyPress;
        press.display = display;
        press.window = keymapWindow;
        press.root = DefaultRootWindow(display);
        press.keycode = keycode;
        press.same_screen = True;
        OnKey(window, press, true);
    }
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

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, char16_t character) {
    if (queueCount == queueCapacity) return false;
    QueuedMessage& entry = QueueAt(queueCount);
    entry.message = MSG{window, message, wParam, lParam, 0, POINT{0, 0}};
    entry.character = character;
    entry.waitsForEmptyPass = false;
    entry.change = 0;
    ++queueCount;
    return true;
}

}  // namespace

void DiscardMessagesFor(HWND window) {
    for (int i = queueCount - 1; i >= 0; --i) {
        if (QueueAt(i).message.hwnd == window) RemoveQueuedAt(i);
    }
}

void KeepKeyMessagesOf(HWND window) {
    for (int i = 0; i < queueCount; ++i) {
        QueuedMessage& entry = QueueAt(i);
        const UINT message = entry.message.message;
        if (entry.message.hwnd != window || !IsKeyboardInput(message)) continue;
        entry.message.hwnd = nullptr;
        if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) NoteHandoverPress(entry.message.wParam, entry.change);
        if ((message == WM_KEYUP || message == WM_SYSKEYUP) && TakeHandoverRelease(entry.message.wParam)) {
            entry.waitsForEmptyPass = true;
        }
    }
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
        if (TakeQuit(message, filterMin, filterMax, removeFlags)) return TRUE;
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
    if (queueCount == 0 && !quitPosted && (display == nullptr || XEventsQueued(display, QueuedAfterFlush) == 0)) {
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
    MSG message;
    // A box's loop draws no frame, so a release held back for one goes out with the rest.
    for (Taken taken; (taken = TakeQueued(&message, nullptr, 0, 0, PM_REMOVE)) != Taken::Nothing;) {
        if (taken == Taken::HeldBack) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

LRESULT DispatchMessageW(const MSG* message) {
    if (message == nullptr || message->hwnd == nullptr) return 0;
    return SendMessage(message->hwnd, message->message, message->wParam, message->lParam);
}

void PostQuitMessage(int exitCode) {
    quitPosted = true;
    quitCode = exitCode;
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    constexpr LPARAM altHeld = LPARAM{1} << 29;
    switch (message) {
        case WM_NCCREATE:
            return TRUE;
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_SYSKEYDOWN:
            // Win32 posts the close command, so it comes after what is queued already.
            if (wParam == VK_F4 && (lParam & altHeld) != 0 && IsLiveWindow(window)) {
                PostMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            }
            return 0;
        case WM_SYSCOMMAND:
            switch (wParam & 0xFFF0) {  // the low four bits are the system's own
                case SC_CLOSE:
                    SendMessage(window, WM_CLOSE, 0, 0);
                    break;
                case SC_SCREENSAVE:
                case SC_MONITORPOWER:
                    AllowScreenSaver(wParam, lParam);
                    break;
                default:
                    break;
            }
            return 0;
        default:
            return 0;
    }
}

}  // namespace x11
