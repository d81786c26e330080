// X key events as Win32 key messages: virtual-key codes of a PC keyboard, and the
// key data word (repeat count, scan code, extended key, Alt, previous state).
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/input/input.h"
#include "platform/x11/input/keyboard.h"
#include "platform/x11/windows/windows.h"

namespace x11 {

namespace {

struct KeysymKey {
    KeySym keysym;
    WPARAM virtualKey;
};

// Win32 reports the generic VK_SHIFT, VK_CONTROL and VK_MENU in key messages; the
// side is in the scan code and the extended bit.
constexpr KeysymKey keysymKeys[] = {
    {XK_BackSpace, 0x08}, {XK_Tab, 0x09}, {XK_ISO_Left_Tab, 0x09}, {XK_Clear, 0x0C}, {XK_Return, 0x0D},
    {XK_Pause, 0x13}, {XK_Break, 0x03}, {XK_Cancel, 0x03}, {XK_Scroll_Lock, 0x91}, {XK_Sys_Req, 0x2C},
    {XK_Print, 0x2C}, {XK_Escape, 0x1B}, {XK_space, 0x20}, {XK_Prior, 0x21}, {XK_Next, 0x22}, {XK_End, 0x23},
    {XK_Home, 0x24}, {XK_Left, 0x25}, {XK_Up, 0x26}, {XK_Right, 0x27}, {XK_Down, 0x28}, {XK_Select, 0x29},
    {XK_Execute, 0x2B}, {XK_Insert, 0x2D}, {XK_Delete, 0x2E}, {XK_Help, 0x2F}, {XK_Begin, 0x0C},
    {XK_Menu, 0x5D}, {XK_Num_Lock, 0x90}, {XK_Caps_Lock, 0x14},
    {XK_Shift_L, 0x10}, {XK_Shift_R, 0x10}, {XK_Control_L, 0x11}, {XK_Control_R, 0x11},
    {XK_Alt_L, 0x12}, {XK_Alt_R, 0x12}, {XK_Meta_L, 0x12}, {XK_Meta_R, 0x12}, {XK_ISO_Level3_Shift, 0x12},
    {XK_Super_L, 0x5B}, {XK_Super_R, 0x5C},
    // Keypad; which of a key's two meanings arrives is NumLock's choice, made by XKB.
    {XK_KP_0, 0x60}, {XK_KP_1, 0x61}, {XK_KP_2, 0x62}, {XK_KP_3, 0x63}, {XK_KP_4, 0x64}, {XK_KP_5, 0x65},
    {XK_KP_6, 0x66}, {XK_KP_7, 0x67}, {XK_KP_8, 0x68}, {XK_KP_9, 0x69}, {XK_KP_Multiply, 0x6A},
    {XK_KP_Add, 0x6B}, {XK_KP_Separator, 0x6C}, {XK_KP_Subtract, 0x6D}, {XK_KP_Decimal, 0x6E},
    {XK_KP_Divide, 0x6F}, {XK_KP_Enter, 0x0D}, {XK_KP_Space, 0x20}, {XK_KP_Tab, 0x09}, {XK_KP_Equal, 0x92},
    {XK_KP_Home, 0x24}, {XK_KP_Left, 0x25}, {XK_KP_Up, 0x26}, {XK_KP_Right, 0x27}, {XK_KP_Down, 0x28},
    {XK_KP_Prior, 0x21}, {XK_KP_Next, 0x22}, {XK_KP_End, 0x23}, {XK_KP_Begin, 0x0C}, {XK_KP_Insert, 0x2D},
    {XK_KP_Delete, 0x2E}, {XK_KP_F1, 0x70}, {XK_KP_F2, 0x71}, {XK_KP_F3, 0x72}, {XK_KP_F4, 0x73},
    // The OEM punctuation keys, named by what they carry on a US keyboard.
    {XK_semicolon, 0xBA}, {XK_colon, 0xBA}, {XK_equal, 0xBB}, {XK_plus, 0xBB}, {XK_comma, 0xBC},
    {XK_minus, 0xBD}, {XK_period, 0xBE}, {XK_slash, 0xBF}, {XK_grave, 0xC0}, {XK_bracketleft, 0xDB},
    {XK_backslash, 0xDC}, {XK_bracketright, 0xDD}, {XK_apostrophe, 0xDE}, {XK_less, 0xE2},
};

// Keys whose symbol a layout names differently (or not in Latin at all) fall back on
// where they sit: the virtual key of that position on a US keyboard, by evdev code.
struct PositionKey {
    unsigned int evdevCode;
    WPARAM virtualKey;
};
constexpr PositionKey positionKeys[] = {
    {2, '1'}, {3, '2'}, {4, '3'}, {5, '4'}, {6, '5'}, {7, '6'}, {8, '7'}, {9, '8'}, {10, '9'}, {11, '0'},
    {12, 0xBD}, {13, 0xBB}, {16, 'Q'}, {17, 'W'}, {18, 'E'}, {19, 'R'}, {20, 'T'}, {21, 'Y'}, {22, 'U'},
    {23, 'I'}, {24, 'O'}, {25, 'P'}, {26, 0xDB}, {27, 0xDD}, {30, 'A'}, {31, 'S'}, {32, 'D'}, {33, 'F'},
    {34, 'G'}, {35, 'H'}, {36, 'J'}, {37, 'K'}, {38, 'L'}, {39, 0xBA}, {40, 0xDE}, {41, 0xC0}, {43, 0xDC},
    {44, 'Z'}, {45, 'X'}, {46, 'C'}, {47, 'V'}, {48, 'B'}, {49, 'N'}, {50, 'M'}, {51, 0xBC}, {52, 0xBE},
    {53, 0xBF}, {86, 0xE2},
};

// PC scan codes of the keys whose evdev code is not their scan code; "extended" is
// the E0 prefix Win32 reports in bit 24.
struct ScanCode {
    unsigned int evdevCode;
    unsigned int scanCode;
    bool extended;
};
constexpr ScanCode scanCodes[] = {
    {69, 0x45, true},   {96, 0x1C, true},   {97, 0x1D, true},   {98, 0x35, true},   {99, 0x37, true},
    {100, 0x38, true},  {102, 0x47, true},  {103, 0x48, true},  {104, 0x49, true},  {105, 0x4B, true},
    {106, 0x4D, true},  {107, 0x4F, true},  {108, 0x50, true},  {109, 0x51, true},  {110, 0x52, true},
    {111, 0x53, true},  {119, 0x45, false}, {125, 0x5B, true},  {126, 0x5C, true},  {127, 0x5D, true},
    {183, 0x64, false}, {184, 0x65, false}, {185, 0x66, false}, {186, 0x67, false}, {187, 0x68, false},
    {188, 0x69, false}, {189, 0x6A, false}, {190, 0x6B, false}, {191, 0x6C, false}, {192, 0x6D, false},
    {193, 0x6E, false}, {194, 0x76, false},
};

constexpr unsigned int evdevOffset = 8;  // X keycode = evdev code + 8
constexpr WPARAM virtualKeyF10 = 0x79;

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

WPARAM VirtualKeyOfKeysym(KeySym keysym) {
    if (keysym >= XK_a && keysym <= XK_z) return 'A' + (keysym - XK_a);
    if (keysym >= XK_A && keysym <= XK_Z) return 'A' + (keysym - XK_A);
    if (keysym >= XK_0 && keysym <= XK_9) return '0' + (keysym - XK_0);
    if (keysym >= XK_F1 && keysym <= XK_F24) return 0x70 + (keysym - XK_F1);
    for (const KeysymKey& entry : keysymKeys) {
        if (entry.keysym == keysym) return entry.virtualKey;
    }
    return 0;
}

WPARAM VirtualKeyOfPosition(unsigned int keycode) {
    for (const PositionKey& entry : positionKeys) {
        if (entry.evdevCode + evdevOffset == keycode) return entry.virtualKey;
    }
    return 0;
}

ScanCode ScanCodeOf(unsigned int keycode) {
    const unsigned int evdevCode = keycode >= evdevOffset ? keycode - evdevOffset : 0;
    for (const ScanCode& entry : scanCodes) {
        if (entry.evdevCode == evdevCode) return entry;
    }
    return ScanCode{evdevCode, evdevCode & 0xFF, false};
}

char16_t CharacterOf(XKeyEvent& event) {
    char text[8] = {};
    KeySym keysym = NoSymbol;
    const int length = XLookupString(&event, text, sizeof(text), &keysym, nullptr);
    constexpr KeySym unicodeKeysyms = 0x01000000;  // keysyms that carry a code point directly
    if (keysym >= unicodeKeysyms + 0x100 && keysym <= unicodeKeysyms + 0xFFFF) {
        return static_cast<char16_t>(keysym - unicodeKeysyms);
    }
    return length == 1 ? static_cast<char16_t>(static_cast<unsigned char>(text[0])) : 0;  // Latin-1
}

LPARAM KeyData(unsigned int keycode, bool down, bool wasDown, bool altHeld) {
    const ScanCode scan = ScanCodeOf(keycode);
    LPARAM data = 1;  // repeat count
    data |= static_cast<LPARAM>(scan.scanCode & 0xFF) << 16;
    if (scan.extended) data |= LPARAM{1} << 24;
    if (altHeld) data |= LPARAM{1} << 29;
    if (wasDown || !down) data |= LPARAM{1} << 30;
    if (!down) data |= LPARAM{1} << 31;
    return data;
}

WPARAM VirtualKeyOf(Display* display, unsigned int keycode, unsigned int state) {
    KeySym keysym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(keycode), 0, 0);
    if (IsKeypadKey(keysym)) {
        unsigned int consumed = 0;
        XkbLookupKeySym(display, static_cast<KeyCode>(keycode), state, &consumed, &keysym);
    }
    const WPARAM virtualKey = VirtualKeyOfKeysym(keysym);
    return virtualKey != 0 ? virtualKey : VirtualKeyOfPosition(keycode);
}

}  // namespace

char16_t CharacterOfVirtualKey(Display* display, WPARAM virtualKey) {
    if (display == nullptr) return 0;
    int minKeycode = 0, maxKeycode = 0;
    XDisplayKeycodes(display, &minKeycode, &maxKeycode);
    for (int keycode = minKeycode; keycode <= maxKeycode; ++keycode) {
        if (VirtualKeyOf(display, static_cast<unsigned int>(keycode), 0) != virtualKey) continue;
        XKeyEvent press = {};
        press.type = KeyPress;
        press.display = display;
        press.keycode = static_cast<unsigned int>(keycode);
        return CharacterOf(press);
    }
    return 0;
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

    // The state is the one before this event: Alt's own press is not in it yet.
    const bool altHeld = (event.state & Mod1Mask) != 0 || (virtualKey == VK_MENU && down);
    const bool controlHeld = (event.state & ControlMask) != 0;
    const bool systemKey = !controlHeld && (altHeld || virtualKey == virtualKeyF10);
    KeyMessage message;
    message.message = down ? (systemKey ? WM_SYSKEYDOWN : WM_KEYDOWN) : (systemKey ? WM_SYSKEYUP : WM_KEYUP);
    message.virtualKey = virtualKey;
    message.keyData = KeyData(event.keycode, down, wasDown, altHeld);
    message.character = down ? CharacterOf(event) : 0;
    message.waitsForEmptyPass = !down && TakeHandoverRelease(virtualKey);
    return message;
}

}  // namespace x11
