// The page's key events as Win32's key messages, through the Win32 model's keyboard:
// KeyboardEvent.code names the key's place, which is an evdev code here (the model's
// name for a place), and KeyboardEvent.key what the page's layout makes of it, which
// is a keysym here (the model's name for a meaning). The model gives the virtual key,
// the scan code and the key data word; `repeat` is the previous state's bit.
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "platform/web/input/keyboard.h"
#include "platform/win32_model/keyboard.h"

namespace web {
namespace {

struct Place {
    const char* code;  // KeyboardEvent.code
    unsigned int evdev;
};

// Every key of a PC keyboard by the name the DOM gives its place (the UI Events
// KeyboardEvent code values) and its evdev code.
constexpr Place places[] = {
    {"Escape", 1},        {"Digit1", 2},        {"Digit2", 3},         {"Digit3", 4},         {"Digit4", 5},
    {"Digit5", 6},        {"Digit6", 7},        {"Digit7", 8},         {"Digit8", 9},         {"Digit9", 10},
    {"Digit0", 11},       {"Minus", 12},        {"Equal", 13},         {"Backspace", 14},     {"Tab", 15},
    {"KeyQ", 16},         {"KeyW", 17},         {"KeyE", 18},          {"KeyR", 19},          {"KeyT", 20},
    {"KeyY", 21},         {"KeyU", 22},         {"KeyI", 23},          {"KeyO", 24},          {"KeyP", 25},
    {"BracketLeft", 26},  {"BracketRight", 27}, {"Enter", 28},         {"ControlLeft", 29},   {"KeyA", 30},
    {"KeyS", 31},         {"KeyD", 32},         {"KeyF", 33},          {"KeyG", 34},          {"KeyH", 35},
    {"KeyJ", 36},         {"KeyK", 37},         {"KeyL", 38},          {"Semicolon", 39},     {"Quote", 40},
    {"Backquote", 41},    {"ShiftLeft", 42},    {"Backslash", 43},     {"KeyZ", 44},          {"KeyX", 45},
    {"KeyC", 46},         {"KeyV", 47},         {"KeyB", 48},          {"KeyN", 49},          {"KeyM", 50},
    {"Comma", 51},        {"Period", 52},       {"Slash", 53},         {"ShiftRight", 54},    {"NumpadMultiply", 55},
    {"AltLeft", 56},      {"Space", 57},        {"CapsLock", 58},      {"F1", 59},            {"F2", 60},
    {"F3", 61},           {"F4", 62},           {"F5", 63},            {"F6", 64},            {"F7", 65},
    {"F8", 66},           {"F9", 67},           {"F10", 68},           {"NumLock", 69},       {"ScrollLock", 70},
    {"Numpad7", 71},      {"Numpad8", 72},      {"Numpad9", 73},       {"NumpadSubtract", 74}, {"Numpad4", 75},
    {"Numpad5", 76},      {"Numpad6", 77},      {"NumpadAdd", 78},     {"Numpad1", 79},       {"Numpad2", 80},
    {"Numpad3", 81},      {"Numpad0", 82},      {"NumpadDecimal", 83}, {"IntlBackslash", 86}, {"F11", 87},
    {"F12", 88},          {"IntlRo", 89},       {"NumpadEnter", 96},   {"ControlRight", 97},  {"NumpadDivide", 98},
    {"PrintScreen", 99},  {"AltRight", 100},    {"Home", 102},         {"ArrowUp", 103},      {"PageUp", 104},
    {"ArrowLeft", 105},   {"ArrowRight", 106},  {"End", 107},          {"ArrowDown", 108},    {"PageDown", 109},
    {"Insert", 110},      {"Delete", 111},      {"NumpadEqual", 117},  {"Pause", 119},        {"NumpadComma", 121},
    {"IntlYen", 124},     {"MetaLeft", 125},    {"MetaRight", 126},    {"ContextMenu", 127},  {"F13", 183},
    {"F14", 184},         {"F15", 185},         {"F16", 186},          {"F17", 187},          {"F18", 188},
    {"F19", 189},         {"F20", 190},         {"F21", 191},          {"F22", 192},          {"F23", 193},
    {"F24", 194},
};

struct Meaning {
    const char* key;  // KeyboardEvent.key of a key that types no text
    win32_model::Keysym keysym;
    win32_model::Keysym onKeypad;  // what the keypad's key of that meaning is, 0 for none
};

constexpr Meaning meanings[] = {
    {"Escape", XKB_KEY_Escape, 0},         {"Enter", XKB_KEY_Return, XKB_KEY_KP_Enter},
    {"Tab", XKB_KEY_Tab, 0},               {"Backspace", XKB_KEY_BackSpace, 0},
    {"CapsLock", XKB_KEY_Caps_Lock, 0},    {"NumLock", XKB_KEY_Num_Lock, 0},
    {"ScrollLock", XKB_KEY_Scroll_Lock, 0}, {"Pause", XKB_KEY_Pause, 0},
    {"PrintScreen", XKB_KEY_Print, 0},     {"ContextMenu", XKB_KEY_Menu, 0},
    {"Home", XKB_KEY_Home, XKB_KEY_KP_Home}, {"End", XKB_KEY_End, XKB_KEY_KP_End},
    {"PageUp", XKB_KEY_Prior, XKB_KEY_KP_Prior}, {"PageDown", XKB_KEY_Next, XKB_KEY_KP_Next},
    {"ArrowLeft", XKB_KEY_Left, XKB_KEY_KP_Left}, {"ArrowRight", XKB_KEY_Right, XKB_KEY_KP_Right},
    {"ArrowUp", XKB_KEY_Up, XKB_KEY_KP_Up}, {"ArrowDown", XKB_KEY_Down, XKB_KEY_KP_Down},
    {"Insert", XKB_KEY_Insert, XKB_KEY_KP_Insert}, {"Delete", XKB_KEY_Delete, XKB_KEY_KP_Delete},
    {"Clear", XKB_KEY_Clear, XKB_KEY_KP_Begin}, {"AltGraph", XKB_KEY_ISO_Level3_Shift, 0},
};

// The modifiers, whose keysym depends on the side the DOM's code names.
struct SidedMeaning {
    const char* code;
    win32_model::Keysym keysym;
};
constexpr SidedMeaning sidedMeanings[] = {
    {"ShiftLeft", XKB_KEY_Shift_L},     {"ShiftRight", XKB_KEY_Shift_R}, {"ControlLeft", XKB_KEY_Control_L},
    {"ControlRight", XKB_KEY_Control_R}, {"AltLeft", XKB_KEY_Alt_L},     {"AltRight", XKB_KEY_Alt_R},
    {"MetaLeft", XKB_KEY_Super_L},      {"MetaRight", XKB_KEY_Super_R},
};

std::set<std::string> held;  // the places down, as the page last told
std::map<LPARAM, char32_t> typedByKey;  // the text of each key's last key-down, by its scan code

constexpr LPARAM scanCodeBits = 0x01FF0000;  // the scan code and the extended bit

unsigned int EvdevOf(const char* code) {
    for (const Place& place : places) {
        if (std::strcmp(place.code, code) == 0) return place.evdev;
    }
    return 0;
}

bool OnKeypad(const char* code) { return std::strncmp(code, "Numpad", 6) == 0; }

// The one character a key's text (UTF-8) is, or 0 for none or more than one: a named
// key ("Enter", "F1") types no text.
char32_t SingleCharacter(const char* key) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(key);
    int length = bytes[0] < 0x80 ? 1 : bytes[0] >= 0xF0 ? 4 : bytes[0] >= 0xE0 ? 3 : bytes[0] >= 0xC0 ? 2 : 0;
    if (bytes[0] == 0 || length == 0 || std::strlen(key) != static_cast<std::size_t>(length)) return 0;
    char32_t character = length == 1 ? bytes[0] : bytes[0] & (0x7F >> length);
    for (int index = 1; index < length; ++index) character = (character << 6) | (bytes[index] & 0x3F);
    return character;
}

win32_model::Keysym KeysymOfCharacter(char32_t character, bool keypad) {
    if (keypad) {
        if (character >= U'0' && character <= U'9') return XKB_KEY_KP_0 + (character - U'0');
        switch (character) {
            case U'.': case U',': return XKB_KEY_KP_Decimal;
            case U'+': return XKB_KEY_KP_Add;
            case U'-': return XKB_KEY_KP_Subtract;
            case U'*': return XKB_KEY_KP_Multiply;
            case U'/': return XKB_KEY_KP_Divide;
            case U'=': return XKB_KEY_KP_Equal;
            default: break;
        }
    }
    // Latin-1's keysyms are its code points; every other character's is 0x1000000 more.
    return character < 0x100 ? character : 0x1000000 + character;
}

win32_model::Keysym KeysymOfKey(const PageEvent& event) {
    for (const SidedMeaning& sided : sidedMeanings) {
        if (std::strcmp(sided.code, event.code) == 0) return sided.keysym;
    }
    const bool keypad = OnKeypad(event.code);
    if (const char32_t character = SingleCharacter(event.key)) return KeysymOfCharacter(character, keypad);
    if (event.key[0] == 'F' && event.key[1] >= '1' && event.key[1] <= '9') {
        const int number = std::atoi(event.key + 1);
        if (number >= 1 && number <= 24) return XKB_KEY_F1 + static_cast<win32_model::Keysym>(number - 1);
    }
    for (const Meaning& meaning : meanings) {
        if (std::strcmp(meaning.key, event.key) == 0) {
            return keypad && meaning.onKeypad != 0 ? meaning.onKeypad : meaning.keysym;
        }
    }
    return 0;
}

// What the key is at its first level: a letter as its lower case, as Shift and Caps
// Lock do not change a key's virtual key; on the keypad, what NumLock makes of it.
win32_model::Keysym FirstLevelOf(win32_model::Keysym typed, const char* code) {
    if (OnKeypad(code)) return typed;
    if (typed >= XKB_KEY_A && typed <= XKB_KEY_Z) return typed - XKB_KEY_A + XKB_KEY_a;
    return typed;
}

bool HeldEither(const char* left, const char* right) { return held.count(left) > 0 || held.count(right) > 0; }

}  // namespace

std::optional<PageKeyMessage> KeyMessageOfEvent(const PageEvent& event) {
    const unsigned int evdev = EvdevOf(event.code);
    const win32_model::Keysym typed = KeysymOfKey(event);
    const WPARAM virtualKey = win32_model::VirtualKeyOf({evdev, FirstLevelOf(typed, event.code), typed});
    if (virtualKey == 0) return std::nullopt;
    const bool down = event.kind == PageEventKind::KeyDown;
    // A key held when the page got the keyboard has no press: its repeats come with
    // the previous state set and its release as a release, as a key held from before.
    const bool wasDown = !down || (event.flags & repeatFlag) != 0 || held.count(event.code) > 0;
    const bool isAlt = virtualKey == VK_MENU;
    const bool isControl = std::strncmp(event.code, "Control", 7) == 0;
    win32_model::KeyStroke stroke{};
    stroke.evdevCode = evdev;
    stroke.virtualKey = virtualKey;
    stroke.down = down;
    stroke.wasDown = wasDown;
    stroke.altHeld = isAlt ? HeldEither("AltLeft", "AltRight") : (event.flags & altFlag) != 0;
    stroke.controlHeld = isControl ? HeldEither("ControlLeft", "ControlRight") : (event.flags & controlFlag) != 0;
    if (down) {
        held.insert(event.code);
    } else {
        held.erase(event.code);
    }
    const win32_model::KeyMessage message = win32_model::KeyMessageOf(stroke);
    return PageKeyMessage{message.message, message.virtualKey, message.keyData, SingleCharacter(event.key)};
}

void ForgetHeldKeys() { held.clear(); }

void NoteTypedCharacter(LPARAM keyData, char32_t typed) { typedByKey[keyData & scanCodeBits] = typed; }

char32_t CharacterOfKeyDown(WPARAM virtualKey, LPARAM keyData) {
    const auto noted = typedByKey.find(keyData & scanCodeBits);
    if (noted != typedByKey.end() && noted->second != 0) {
        return win32_model::CharacterOfTypedText(virtualKey, noted->second);
    }
    return win32_model::CharacterOfVirtualKey(virtualKey);
}

}  // namespace web
