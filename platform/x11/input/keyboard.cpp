// X key events as Win32 key messages. What Win32 makes of a key is the model's
// (platform/win32_model/keyboard.h); here X is read for it: the keysyms of the key in
// the event's state, and the text it types. The rest is the keyboard across a window
// change, when keys reach no window of the program's.
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/win32_model/keyboard.h"
#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/input/input.h"
#include "platform/x11/input/keyboard.h"
#include "platform/x11/windows/windows.h"

namespace x11 {

namespace {

constexpr unsigned int evdevOffset = win32_model::evdevToKeycode;

bool keyIsDown[256] = {};
// By X keycode: a press reached one of our windows and no release since. Kept when
// the focus moves, unlike keyIsDown.
bool keycodePressSeen[256] = {};
bool keyboardGapOpen = false;

// The program's window changes, numbered from 1 (0 is the time before the first),
// and the request at which each began. An event's serial is the last request the
// server had processed when it made the event, so it tells in which change's time a
// key was typed however late the event is read: the program reads nothing while it
// replaces its window, and may begin the next change before it has read all that
// was typed during the last.
struct ChangeStart {
    unsigned long serial;
    long change;
};
constexpr int changeStartsKept = 8;  // beyond that, the oldest unread change merges with the one before
ChangeStart changeStarts[changeStartsKept];  // oldest first; none the events read have reached yet
int changeStartCount = 0;
long changesBegun = 0;
long changeOfEventsRead = 0;  // the change in whose time the event read last was made

// By virtual key: a press no window of ours saw when it came (a handover press), a
// press taken from the queue whose release has not been taken yet, and the last
// change one of whose taps a frame has seen: a frame that found the key down, or a
// release that waits for an empty pass. Taps of one key during one change are seen
// by one frame, as a single tap: else every F1 typed while the program replaced its
// window would make it replace the window once more, and fast typing with F1s among
// it would keep it changing long after the typing stopped. A tap a frame saw on the
// window counts too: the program may begin a change on it and read the rest of that
// change's taps only after, as handover taps, which must merge with it; were one of
// them to wait, the toggles would run a change behind the typing from then on.
struct HandoverKey {
    bool pressed = false;
    long pressChange = 0;
    bool pressTaken = false;
    long takenPressChange = 0;
    long tapSeenIn = -1;
};
HandoverKey handoverKeys[256];
int pressesTakenDown = 0;  // keys whose pressTaken is set

win32_model::Keysym KeysymIn(Display* display, unsigned int keycode, unsigned int state) {
    KeySym keysym = NoSymbol;
    unsigned int consumed = 0;
    XkbLookupKeySym(display, static_cast<KeyCode>(keycode), state, &consumed, &keysym);
    return static_cast<win32_model::Keysym>(keysym);  // keysyms are 29-bit numbers
}

// The model reads the key's first level in the layout the event's group bits name
// (what the key is) and the keysym the event's modifiers and locks make of it.
WPARAM VirtualKeyOf(Display* display, unsigned int keycode, unsigned int state) {
    if (keycode < evdevOffset) return 0;
    constexpr unsigned int groupBits = 0x6000;  // the core state's XKB group, as XkbGroupForCoreState reads it
    const win32_model::KeyReading key{keycode - evdevOffset, KeysymIn(display, keycode, state & groupBits),
                                      KeysymIn(display, keycode, state)};
    return win32_model::VirtualKeyOf(key);
}

// The text the key typed with the event's modifiers, as the character its key-down
// posts: XLookupString's byte where it makes one (Latin-1, and the control characters
// of Ctrl), else the code point of the keysym it chose (a Cyrillic or Greek letter,
// which XLookupString cannot write in Latin-1). WM_CHAR carries UTF-16: a character
// beyond it is left out.
char16_t CharacterOf(XKeyEvent& event, WPARAM virtualKey) {
    char text[8] = {};
    KeySym keysym = NoSymbol;
    const int length = XLookupString(&event, text, sizeof(text), &keysym, nullptr);
    char32_t typed = length == 1 ? static_cast<unsigned char>(text[0])
                                 : xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(keysym));
    if (typed > 0xFFFF) typed = 0;
    return static_cast<char16_t>(win32_model::CharacterOfTypedText(virtualKey, typed));
}

}  // namespace

WPARAM VirtualKeyOfEvent(const XKeyEvent& event) { return VirtualKeyOf(event.display, event.keycode, event.state); }

char16_t CharacterOfVirtualKey(Display* display, WPARAM virtualKey) {
    if (display == nullptr) return win32_model::CharacterOfVirtualKey(virtualKey);
    int minKeycode = 0, maxKeycode = 0;
    XDisplayKeycodes(display, &minKeycode, &maxKeycode);
    for (int keycode = minKeycode; keycode <= maxKeycode; ++keycode) {
        if (VirtualKeyOf(display, static_cast<unsigned int>(keycode), 0) != virtualKey) continue;
        XKeyEvent press = {};
        press.type = KeyPress;
        press.display = display;
        press.keycode = static_cast<unsigned int>(keycode);
        return CharacterOf(press, virtualKey);
    }
    // A key the keymap has not in its first state: the keypad's digits, say.
    return win32_model::CharacterOfVirtualKey(virtualKey);
}

void ForgetHeldKeys() {
    for (bool& down : keyIsDown) down = false;
}

void OpenKeyboardGap() {
    keyboardGapOpen = true;
    Display* display = Connection();
    if (display == nullptr) return;
    if (changeStartCount == changeStartsKept) {
        for (int i = 1; i < changeStartCount; ++i) changeStarts[i - 1] = changeStarts[i];
        --changeStartCount;
    }
    changeStarts[changeStartCount++] = ChangeStart{NextRequest(display), ++changesBegun};
}

void NoteEventRead(unsigned long serial) {
    int reached = 0;
    while (reached < changeStartCount && changeStarts[reached].serial <= serial) {
        changeOfEventsRead = changeStarts[reached++].change;
    }
    if (reached == 0) return;
    for (int i = reached; i < changeStartCount; ++i) changeStarts[i - reached] = changeStarts[i];
    changeStartCount -= reached;
}

long ChangeOfEventsRead() { return changeOfEventsRead; }

void CloseKeyboardGap() {
    keyboardGapOpen = false;
    ReleaseKeyboardAfterHandover();
}

std::vector<unsigned int> TakeKeysPressedInGap(const char keys[32]) {
    std::vector<unsigned int> pressed;
    for (unsigned int keycode = evdevOffset; keycode < 256; ++keycode) {
        const bool held = (keys[keycode / 8] >> (keycode % 8)) & 1;
        if (!held) {
            keycodePressSeen[keycode] = false;  // let go while another client had the keyboard
        } else if (keyboardGapOpen && !keycodePressSeen[keycode]) {
            pressed.push_back(keycode);
        }
    }
    keyboardGapOpen = false;
    return pressed;
}

void NoteKeysHeldAtFocus(Display* display, const char keys[32]) {
    for (unsigned int keycode = evdevOffset; keycode < 256; ++keycode) {
        if (((keys[keycode / 8] >> (keycode % 8)) & 1) == 0) continue;
        const WPARAM virtualKey = VirtualKeyOf(display, keycode, 0);
        if (virtualKey != 0) keyIsDown[virtualKey] = true;
    }
}

void NoteHandoverPress(WPARAM virtualKey, long change) {
    HandoverKey& key = handoverKeys[virtualKey & 0xFF];
    key.pressed = true;
    key.pressChange = change;
}

bool TakeHandoverRelease(WPARAM virtualKey) {
    HandoverKey& key = handoverKeys[virtualKey & 0xFF];
    if (!key.pressed) return false;
    key.pressed = false;
    if (key.tapSeenIn >= key.pressChange) return false;  // this change's tap of it has been seen
    key.tapSeenIn = key.pressChange;
    return true;
}

void NoteKeyTaken(WPARAM virtualKey, bool down, long change) {
    HandoverKey& key = handoverKeys[virtualKey & 0xFF];
    if (down != key.pressTaken) pressesTakenDown += down ? 1 : -1;
    key.pressTaken = down;
    if (down) key.takenPressChange = change;
}

void NoteEmptyPass() {
    if (pressesTakenDown == 0) return;  // the common pass: no key held
    for (HandoverKey& key : handoverKeys) {
        if (key.pressTaken && key.tapSeenIn < key.takenPressChange) key.tapSeenIn = key.takenPressChange;
    }
}

KeyMessage TranslateKey(XKeyEvent& event, bool handover) {
    const WPARAM virtualKey = VirtualKeyOf(event.display, event.keycode, event.state);
    if (virtualKey == 0) return KeyMessage{0, 0, 0, 0, false};
    const bool down = event.type == KeyPress;
    if (down && handover) NoteHandoverPress(virtualKey, changeOfEventsRead);
    keycodePressSeen[event.keycode & 0xFF] = down;
    const bool wasDown = keyIsDown[virtualKey];
    keyIsDown[virtualKey] = down;

    // The state is the one before this event, as the model wants it.
    const win32_model::KeyStroke stroke{event.keycode - evdevOffset, virtualKey, down, wasDown,
                                        (event.state & Mod1Mask) != 0, (event.state & ControlMask) != 0};
    const win32_model::KeyMessage win32 = win32_model::KeyMessageOf(stroke);
    KeyMessage message;
    message.message = win32.message;
    message.virtualKey = win32.virtualKey;
    message.keyData = win32.keyData;
    message.character = down ? CharacterOf(event, virtualKey) : 0;
    message.waitsForEmptyPass = !down && TakeHandoverRelease(virtualKey);
    return message;
}

}  // namespace x11
