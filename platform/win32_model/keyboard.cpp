#include "platform/win32_model/keyboard.h"

#include <xkbcommon/xkbcommon-keysyms.h>

namespace win32_model {
namespace {

struct KeysymKey {
    Keysym keysym;
    WPARAM virtualKey;
};

// The keysyms outside the runs of letters, digits, keypad digits and function keys.
// Win32 reports the generic VK_SHIFT, VK_CONTROL and VK_MENU in key messages; the
// side is in the scan code and the extended bit.
constexpr KeysymKey keysymKeys[] = {
    {XKB_KEY_BackSpace, VK_BACK}, {XKB_KEY_Tab, VK_TAB}, {XKB_KEY_ISO_Left_Tab, VK_TAB},
    {XKB_KEY_Clear, VK_CLEAR}, {XKB_KEY_Return, VK_RETURN}, {XKB_KEY_Pause, VK_PAUSE},
    {XKB_KEY_Break, VK_CANCEL}, {XKB_KEY_Cancel, VK_CANCEL}, {XKB_KEY_Scroll_Lock, VK_SCROLL},
    {XKB_KEY_Sys_Req, VK_SNAPSHOT}, {XKB_KEY_Print, VK_SNAPSHOT}, {XKB_KEY_Escape, VK_ESCAPE},
    {XKB_KEY_space, VK_SPACE}, {XKB_KEY_Prior, VK_PRIOR}, {XKB_KEY_Next, VK_NEXT}, {XKB_KEY_End, VK_END},
    {XKB_KEY_Home, VK_HOME}, {XKB_KEY_Left, VK_LEFT}, {XKB_KEY_Up, VK_UP}, {XKB_KEY_Right, VK_RIGHT},
    {XKB_KEY_Down, VK_DOWN}, {XKB_KEY_Select, VK_SELECT}, {XKB_KEY_Execute, VK_EXECUTE},
    {XKB_KEY_Insert, VK_INSERT}, {XKB_KEY_Delete, VK_DELETE}, {XKB_KEY_Help, VK_HELP},
    {XKB_KEY_Begin, VK_CLEAR}, {XKB_KEY_Menu, VK_APPS}, {XKB_KEY_Num_Lock, VK_NUMLOCK},
    {XKB_KEY_Caps_Lock, VK_CAPITAL},
    {XKB_KEY_Shift_L, VK_SHIFT}, {XKB_KEY_Shift_R, VK_SHIFT}, {XKB_KEY_Control_L, VK_CONTROL},
    {XKB_KEY_Control_R, VK_CONTROL}, {XKB_KEY_Alt_L, VK_MENU}, {XKB_KEY_Alt_R, VK_MENU},
    {XKB_KEY_Meta_L, VK_MENU}, {XKB_KEY_Meta_R, VK_MENU}, {XKB_KEY_ISO_Level3_Shift, VK_MENU},  // AltGr
    {XKB_KEY_Super_L, VK_LWIN}, {XKB_KEY_Super_R, VK_RWIN},
    // The keypad. Its keys that mean a digit or a move have a keysym for each.
    {XKB_KEY_KP_Multiply, VK_MULTIPLY}, {XKB_KEY_KP_Add, VK_ADD}, {XKB_KEY_KP_Separator, VK_SEPARATOR},
    {XKB_KEY_KP_Subtract, VK_SUBTRACT}, {XKB_KEY_KP_Decimal, VK_DECIMAL}, {XKB_KEY_KP_Divide, VK_DIVIDE},
    {XKB_KEY_KP_Enter, VK_RETURN}, {XKB_KEY_KP_Space, VK_SPACE}, {XKB_KEY_KP_Tab, VK_TAB},
    {XKB_KEY_KP_Equal, VK_OEM_NEC_EQUAL}, {XKB_KEY_KP_Home, VK_HOME}, {XKB_KEY_KP_Left, VK_LEFT},
    {XKB_KEY_KP_Up, VK_UP}, {XKB_KEY_KP_Right, VK_RIGHT}, {XKB_KEY_KP_Down, VK_DOWN},
    {XKB_KEY_KP_Prior, VK_PRIOR}, {XKB_KEY_KP_Next, VK_NEXT}, {XKB_KEY_KP_End, VK_END},
    {XKB_KEY_KP_Begin, VK_CLEAR}, {XKB_KEY_KP_Insert, VK_INSERT}, {XKB_KEY_KP_Delete, VK_DELETE},
    {XKB_KEY_KP_F1, VK_F1}, {XKB_KEY_KP_F2, VK_F1 + 1}, {XKB_KEY_KP_F3, VK_F1 + 2}, {XKB_KEY_KP_F4, VK_F4},
    // The OEM keys by the symbols of their first level on a US keyboard (and + , - .
    // on any, as Win32 names them).
    {XKB_KEY_semicolon, VK_OEM_1}, {XKB_KEY_colon, VK_OEM_1}, {XKB_KEY_equal, VK_OEM_PLUS},
    {XKB_KEY_plus, VK_OEM_PLUS}, {XKB_KEY_comma, VK_OEM_COMMA}, {XKB_KEY_minus, VK_OEM_MINUS},
    {XKB_KEY_period, VK_OEM_PERIOD}, {XKB_KEY_slash, VK_OEM_2}, {XKB_KEY_grave, VK_OEM_3},
    {XKB_KEY_bracketleft, VK_OEM_4}, {XKB_KEY_backslash, VK_OEM_5}, {XKB_KEY_bracketright, VK_OEM_6},
    {XKB_KEY_apostrophe, VK_OEM_7}, {XKB_KEY_less, VK_OEM_102},
};

struct PositionKey {
    unsigned int evdevCode;
    WPARAM virtualKey;
};

// The typing keys of a US keyboard by place, and F13-F24, which a PC keymap binds to
// keysyms of its own (XF86Tools, XF86Launch5, ...).
constexpr PositionKey positionKeys[] = {
    {2, '1'}, {3, '2'}, {4, '3'}, {5, '4'}, {6, '5'}, {7, '6'}, {8, '7'}, {9, '8'}, {10, '9'}, {11, '0'},
    {12, VK_OEM_MINUS}, {13, VK_OEM_PLUS},
    {16, 'Q'}, {17, 'W'}, {18, 'E'}, {19, 'R'}, {20, 'T'}, {21, 'Y'}, {22, 'U'}, {23, 'I'}, {24, 'O'},
    {25, 'P'}, {26, VK_OEM_4}, {27, VK_OEM_6},
    {30, 'A'}, {31, 'S'}, {32, 'D'}, {33, 'F'}, {34, 'G'}, {35, 'H'}, {36, 'J'}, {37, 'K'}, {38, 'L'},
    {39, VK_OEM_1}, {40, VK_OEM_7}, {41, VK_OEM_3}, {43, VK_OEM_5},
    {44, 'Z'}, {45, 'X'}, {46, 'C'}, {47, 'V'}, {48, 'B'}, {49, 'N'}, {50, 'M'}, {51, VK_OEM_COMMA},
    {52, VK_OEM_PERIOD}, {53, VK_OEM_2}, {86, VK_OEM_102},
};
constexpr unsigned int evdevF13 = 183, evdevF24 = 194;

// Scan codes of the keys whose evdev code is not their scan code: above the first 83
// keys of the PC keyboard, which Linux numbers by them, and NumLock, which shares its
// code with Pause (sent as E1 1D 45) and is told apart by the extended bit.
struct ScanCodeKey {
    unsigned int evdevCode;
    ScanCode scanCode;
};
constexpr ScanCodeKey scanCodeKeys[] = {
    {69, {0x45, true}},   // NumLock
    {86, {0x56, false}},  // the 102nd key
    {87, {0x57, false}},  {88, {0x58, false}},  // F11, F12
    {96, {0x1C, true}},   // keypad Enter
    {97, {0x1D, true}},   // right Ctrl
    {98, {0x35, true}},   // keypad /
    {99, {0x37, true}},   // Print Screen
    {100, {0x38, true}},  // right Alt
    {102, {0x47, true}},  {103, {0x48, true}},  {104, {0x49, true}},  // Home, Up, Page Up
    {105, {0x4B, true}},  {106, {0x4D, true}},                        // Left, Right
    {107, {0x4F, true}},  {108, {0x50, true}},  {109, {0x51, true}},  // End, Down, Page Down
    {110, {0x52, true}},  {111, {0x53, true}},                        // Insert, Delete
    {117, {0x59, false}},  // keypad =
    {119, {0x45, false}},  // Pause
    {125, {0x5B, true}},  {126, {0x5C, true}},  // the Windows keys
    {127, {0x5D, true}},                        // Menu
    {183, {0x64, false}}, {184, {0x65, false}}, {185, {0x66, false}}, {186, {0x67, false}},  // F13-F16
    {187, {0x68, false}}, {188, {0x69, false}}, {189, {0x6A, false}}, {190, {0x6B, false}},  // F17-F20
    {191, {0x6C, false}}, {192, {0x6D, false}}, {193, {0x6E, false}}, {194, {0x76, false}},  // F21-F24
};
constexpr unsigned int lastPlainScanCode = 83;  // keypad .
constexpr unsigned int evdevPause = 119;
constexpr ScanCode breakScanCode = {0x46, true};  // Ctrl+Pause sends E0 46

constexpr unsigned int evdevKeypadDecimal = 83;

bool IsKeypadKeysym(Keysym keysym) { return keysym >= XKB_KEY_KP_Space && keysym <= XKB_KEY_KP_Equal; }

// Keys that mean one of two things by a lock or a modifier, where Win32's virtual
// key follows the meaning.
bool MeaningChosenByState(Keysym firstLevel) { return IsKeypadKeysym(firstLevel) || firstLevel == XKB_KEY_Pause; }

WPARAM VirtualKeyOfRun(Keysym keysym) {
    if (keysym >= XKB_KEY_a && keysym <= XKB_KEY_z) return 'A' + (keysym - XKB_KEY_a);
    if (keysym >= XKB_KEY_A && keysym <= XKB_KEY_Z) return 'A' + (keysym - XKB_KEY_A);
    if (keysym >= XKB_KEY_0 && keysym <= XKB_KEY_9) return '0' + (keysym - XKB_KEY_0);
    if (keysym >= XKB_KEY_KP_0 && keysym <= XKB_KEY_KP_9) return VK_NUMPAD0 + (keysym - XKB_KEY_KP_0);
    if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F24) return VK_F1 + (keysym - XKB_KEY_F1);
    return 0;
}

struct KeyCharacter {
    WPARAM virtualKey;
    char16_t character;
};
// What the keys other than digits and letters type on a US keyboard, unshifted.
constexpr KeyCharacter keyCharacters[] = {
    {VK_BACK, u'\b'}, {VK_TAB, u'\t'}, {VK_RETURN, u'\r'}, {VK_ESCAPE, 0x1B}, {VK_SPACE, u' '},
    {VK_MULTIPLY, u'*'}, {VK_ADD, u'+'}, {VK_SUBTRACT, u'-'}, {VK_DECIMAL, u'.'}, {VK_DIVIDE, u'/'},
    {VK_OEM_1, u';'}, {VK_OEM_PLUS, u'='}, {VK_OEM_COMMA, u','}, {VK_OEM_MINUS, u'-'}, {VK_OEM_PERIOD, u'.'},
    {VK_OEM_2, u'/'}, {VK_OEM_3, u'`'}, {VK_OEM_4, u'['}, {VK_OEM_5, u'\\'}, {VK_OEM_6, u']'},
    {VK_OEM_7, u'\''}, {VK_OEM_102, u'\\'},
};

}  // namespace

WPARAM VirtualKeyOfKeysym(Keysym keysym) {
    if (const WPARAM inRun = VirtualKeyOfRun(keysym)) return inRun;
    for (const KeysymKey& entry : keysymKeys) {
        if (entry.keysym == keysym) return entry.virtualKey;
    }
    return 0;
}

WPARAM VirtualKeyOfPosition(unsigned int evdevCode) {
    if (evdevCode >= evdevF13 && evdevCode <= evdevF24) return VK_F13 + (evdevCode - evdevF13);
    for (const PositionKey& entry : positionKeys) {
        if (entry.evdevCode == evdevCode) return entry.virtualKey;
    }
    return 0;
}

WPARAM VirtualKeyOf(const KeyReading& key) {
    WPARAM virtualKey = MeaningChosenByState(key.firstLevel) ? VirtualKeyOfKeysym(key.typed) : 0;
    // A layout whose decimal separator is a comma types one there; Win32's keypad
    // keys are the same on every layout.
    if (virtualKey == VK_SEPARATOR && key.evdevCode == evdevKeypadDecimal) virtualKey = VK_DECIMAL;
    if (virtualKey == 0) virtualKey = VirtualKeyOfKeysym(key.firstLevel);
    if (virtualKey == 0) virtualKey = VirtualKeyOfPosition(key.evdevCode);
    return virtualKey;
}

ScanCode ScanCodeOf(unsigned int evdevCode, WPARAM virtualKey) {
    if (evdevCode == evdevPause && virtualKey == VK_CANCEL) return breakScanCode;
    for (const ScanCodeKey& entry : scanCodeKeys) {
        if (entry.evdevCode == evdevCode) return entry.scanCode;
    }
    if (evdevCode >= 1 && evdevCode <= lastPlainScanCode) return ScanCode{evdevCode, false};
    return ScanCode{0, false};
}

KeyMessage KeyMessageOf(const KeyStroke& stroke) {
    const bool altKey = stroke.virtualKey == VK_MENU;
    // Alt is down with its own press and no longer with its own release.
    const bool altDown = altKey ? stroke.down : stroke.altHeld;
    const bool systemKey = !stroke.controlHeld && (altDown || altKey || stroke.virtualKey == VK_F10);
    const ScanCode scan = ScanCodeOf(stroke.evdevCode, stroke.virtualKey);
    LPARAM data = 1;  // the repeat count: each repeat is a message of its own
    data |= static_cast<LPARAM>(scan.code & 0xFF) << 16;
    if (scan.extended) data |= LPARAM{1} << 24;
    if (altDown) data |= LPARAM{1} << 29;
    if (stroke.wasDown || !stroke.down) data |= LPARAM{1} << 30;
    if (!stroke.down) data |= LPARAM{1} << 31;
    UINT message = stroke.down ? WM_KEYDOWN : WM_KEYUP;
    if (systemKey) message = stroke.down ? WM_SYSKEYDOWN : WM_SYSKEYUP;
    return KeyMessage{message, stroke.virtualKey, data};
}

char16_t CharacterOfVirtualKey(WPARAM virtualKey) {
    if (virtualKey >= 'A' && virtualKey <= 'Z') return static_cast<char16_t>(virtualKey - 'A' + 'a');
    if (virtualKey >= '0' && virtualKey <= '9') return static_cast<char16_t>(virtualKey);
    if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD0 + 9) {
        return static_cast<char16_t>('0' + virtualKey - VK_NUMPAD0);
    }
    for (const KeyCharacter& entry : keyCharacters) {
        if (entry.virtualKey == virtualKey) return entry.character;
    }
    return 0;
}

char32_t CharacterOfTypedText(WPARAM virtualKey, char32_t typed) { return virtualKey == VK_DELETE ? 0 : typed; }

bool IsKeyMessage(UINT message) {
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
}

bool IsKeyDown(UINT message) { return message == WM_KEYDOWN || message == WM_SYSKEYDOWN; }

CharacterMessages CharacterMessagesOf(const MSG& keyDown, char32_t typed) {
    CharacterMessages characters;
    if (!IsKeyDown(keyDown.message) || typed == 0) return characters;
    const UINT message = keyDown.message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    const auto add = [&](char32_t unit) {
        MSG& character = characters.messages[characters.count++];
        character.hwnd = keyDown.hwnd;
        character.message = message;
        character.wParam = unit;
        character.lParam = keyDown.lParam;
    };
    if (typed >= 0x10000) {
        const char32_t offset = typed - 0x10000;
        add(0xD800 + (offset >> 10));
        add(0xDC00 + (offset & 0x3FF));
    } else {
        add(typed);
    }
    return characters;
}

}  // namespace win32_model
