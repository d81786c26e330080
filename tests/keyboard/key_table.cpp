#include "tests/keyboard/key_table.h"

#include <gtest/gtest.h>

#include <functional>

#include "harness/child_process.h"

namespace vorntest {

namespace {

constexpr NumLock any = NumLock::Either, off = NumLock::Off, on = NumLock::On;
constexpr bool E0 = true, plain = false;

// The one character a name of UTF-8 spells (of the Basic Multilingual Plane), or 0.
char16_t CharacterNamed(const char* name) {
    const auto byte = [&](int i) { return static_cast<unsigned char>(name[i]); };
    if (byte(0) != 0 && byte(0) < 0x80 && byte(1) == 0) return byte(0);
    if ((byte(0) & 0xE0) == 0xC0 && (byte(1) & 0xC0) == 0x80 && byte(2) == 0) {
        return static_cast<char16_t>(((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F));
    }
    return 0;
}

// The typing keys of the main block, by place: evdev codes 2-13, 16-27, 30-41, 43-53,
// each named by what it types unshifted.
std::vector<KeyExpectation> LettersAndDigits(const char* const (&names)[47], const WPARAM (&virtualKeys)[47]) {
    static constexpr unsigned int places[47] = {
        2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,      // 1 ... 0 - =
        16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,      // q ... p [ ]
        30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41,      // a ... l ; ' `
        43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53,          // \ z ... m , . /
    };
    std::vector<KeyExpectation> keys;
    for (int i = 0; i < 47; ++i) {
        if (virtualKeys[i] == 0) continue;  // a key left out of the layout's cases
        const char16_t typed = CharacterNamed(names[i]);
        keys.push_back(KeyExpectation{names[i], places[i], any, virtualKeys[i], places[i], plain, typed});
    }
    return keys;
}

void Append(std::vector<KeyExpectation>& to, const std::vector<KeyExpectation>& keys) {
    to.insert(to.end(), keys.begin(), keys.end());
}

// The keypad keys that NumLock turns from moves into digits, in both states.
std::vector<KeyExpectation> KeypadOfTwoMeanings(WPARAM decimalWithNumLock) {
    return {
        {"keypad 7 (Home)", 71, off, 0x24, 0x47, plain},   {"keypad 7", 71, on, 0x67, 0x47, plain},
        {"keypad 8 (Up)", 72, off, 0x26, 0x48, plain},     {"keypad 8", 72, on, 0x68, 0x48, plain},
        {"keypad 9 (Page Up)", 73, off, 0x21, 0x49, plain}, {"keypad 9", 73, on, 0x69, 0x49, plain},
        {"keypad 4 (Left)", 75, off, 0x25, 0x4B, plain},   {"keypad 4", 75, on, 0x64, 0x4B, plain},
        {"keypad 5 (Clear)", 76, off, 0x0C, 0x4C, plain},  {"keypad 5", 76, on, 0x65, 0x4C, plain},
        {"keypad 6 (Right)", 77, off, 0x27, 0x4D, plain},  {"keypad 6", 77, on, 0x66, 0x4D, plain},
        {"keypad 1 (End)", 79, off, 0x23, 0x4F, plain},    {"keypad 1", 79, on, 0x61, 0x4F, plain},
        {"keypad 2 (Down)", 80, off, 0x28, 0x50, plain},   {"keypad 2", 80, on, 0x62, 0x50, plain},
        {"keypad 3 (Page Down)", 81, off, 0x22, 0x51, plain}, {"keypad 3", 81, on, 0x63, 0x51, plain},
        {"keypad 0 (Insert)", 82, off, 0x2D, 0x52, plain}, {"keypad 0", 82, on, 0x60, 0x52, plain},
        {"keypad . (Delete)", 83, off, 0x2E, 0x53, plain}, {"keypad .", 83, on, decimalWithNumLock, 0x53, plain},
    };
}

bool IsKeyDown(UINT message) { return message == WM_KEYDOWN || message == WM_SYSKEYDOWN; }
bool IsKeyUp(UINT message) { return message == WM_KEYUP || message == WM_SYSKEYUP; }

const MSG* FirstOf(const std::vector<MSG>& taken, bool (*kind)(UINT)) {
    for (const MSG& message : taken) {
        if (kind(message.message)) return &message;
    }
    return nullptr;
}

// Takes, translates and dispatches what the layer has queued until `done` holds.
bool PumpUntil(std::vector<MSG>& taken, const std::function<bool()>& done) {
    return WaitUntil(
        [&] {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                taken.push_back(message);
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            return done();
        },
        Milliseconds(5000), Milliseconds(2));
}

// A key held until its key-down is queued, then let go until its key-up is. A key
// the layer drops gives no message: it is let go when the wait ends, and its
// key-up not waited for.
std::vector<MSG> TypeKey(TestKeyboard& keyboard, unsigned int evdevCode) {
    std::vector<MSG> taken;
    keyboard.Press(evdevCode);
    const bool pressSeen = PumpUntil(taken, [&] { return FirstOf(taken, IsKeyDown) != nullptr; });
    keyboard.Release(evdevCode);
    if (pressSeen) PumpUntil(taken, [&] { return FirstOf(taken, IsKeyUp) != nullptr; });
    return taken;
}

constexpr unsigned int numLockKey = 69;

void SetNumLock(TestKeyboard& keyboard, NumLock wanted) {
    if (wanted == NumLock::Either || keyboard.NumLockOn() == (wanted == NumLock::On)) return;
    TypeKey(keyboard, numLockKey);
    ASSERT_EQ(keyboard.NumLockOn(), wanted == NumLock::On) << "NumLock did not toggle";
}

void ExpectMessageOf(const KeyExpectation& key, const MSG* message, const char* which) {
    if (message == nullptr) {
        ADD_FAILURE() << key.name << ": no " << which << " came";
        return;
    }
    const unsigned int scanCode = static_cast<unsigned int>((message->lParam >> 16) & 0xFF);
    const bool extended = ((message->lParam >> 24) & 1) != 0;
    EXPECT_EQ(message->wParam, key.virtualKey) << key.name << "'s " << which << ": virtual key";
    EXPECT_EQ(scanCode, key.scanCode) << key.name << "'s " << which << ": scan code";
    EXPECT_EQ(extended, key.extended) << key.name << "'s " << which << ": extended bit";
}

void ExpectCharacterOf(const KeyExpectation& key, const std::vector<MSG>& taken) {
    if (key.character == 0) return;
    const MSG* typed = FirstOf(taken, [](UINT message) { return message == WM_CHAR; });
    if (typed == nullptr) {
        ADD_FAILURE() << key.name << ": no WM_CHAR came";
        return;
    }
    EXPECT_EQ(typed->wParam, WPARAM{key.character}) << key.name << ": the character";
}

}  // namespace

LayoutTable UsPcKeyboard() {
    LayoutTable table{"us", {}};
    std::vector<KeyExpectation>& keys = table.keys;
    static const char* const names[47] = {
        "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "=",
        "q", "w", "e", "r", "t", "y", "u", "i", "o", "p", "[", "]",
        "a", "s", "d", "f", "g", "h", "j", "k", "l", ";", "'", "`",
        "\\", "z", "x", "c", "v", "b", "n", "m", ",", ".", "/",
    };
    static const WPARAM virtualKeys[47] = {
        '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', 0xBD, 0xBB,
        'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', 0xDB, 0xDD,
        'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L', 0xBA, 0xDE, 0xC0,
        0xDC, 'Z', 'X', 'C', 'V', 'B', 'N', 'M', 0xBC, 0xBE, 0xBF,
    };
    keys = LettersAndDigits(names, virtualKeys);
    Append(keys, {
        {"Escape", 1, any, 0x1B, 0x01, plain},
        {"F1", 59, any, 0x70, 0x3B, plain}, {"F2", 60, any, 0x71, 0x3C, plain}, {"F3", 61, any, 0x72, 0x3D, plain},
        {"F4", 62, any, 0x73, 0x3E, plain}, {"F5", 63, any, 0x74, 0x3F, plain}, {"F6", 64, any, 0x75, 0x40, plain},
        {"F7", 65, any, 0x76, 0x41, plain}, {"F8", 66, any, 0x77, 0x42, plain}, {"F9", 67, any, 0x78, 0x43, plain},
        {"F10", 68, any, 0x79, 0x44, plain}, {"F11", 87, any, 0x7A, 0x57, plain}, {"F12", 88, any, 0x7B, 0x58, plain},
        {"Print Screen", 99, any, 0x2C, 0x37, E0}, {"Scroll Lock", 70, any, 0x91, 0x46, plain},
        {"Pause", 119, any, 0x13, 0x45, plain},
        {"Backspace", 14, any, 0x08, 0x0E, plain}, {"Tab", 15, any, 0x09, 0x0F, plain},
        {"Enter", 28, any, 0x0D, 0x1C, plain}, {"Caps Lock", 58, any, 0x14, 0x3A, plain},
        {"Caps Lock, unlocked", 58, any, 0x14, 0x3A, plain},
        {"left Shift", 42, any, 0x10, 0x2A, plain}, {"the 102nd key", 86, any, 0xE2, 0x56, plain},
        {"right Shift", 54, any, 0x10, 0x36, plain}, {"left Ctrl", 29, any, 0x11, 0x1D, plain},
        {"left Windows", 125, any, 0x5B, 0x5B, E0}, {"left Alt", 56, any, 0x12, 0x38, plain},
        {"Space", 57, any, 0x20, 0x39, plain}, {"right Alt", 100, any, 0x12, 0x38, E0},
        {"right Windows", 126, any, 0x5C, 0x5C, E0}, {"Menu", 127, any, 0x5D, 0x5D, E0},
        {"right Ctrl", 97, any, 0x11, 0x1D, E0},
        {"Insert", 110, any, 0x2D, 0x52, E0}, {"Home", 102, any, 0x24, 0x47, E0},
        {"Page Up", 104, any, 0x21, 0x49, E0}, {"Delete", 111, any, 0x2E, 0x53, E0},
        {"End", 107, any, 0x23, 0x4F, E0}, {"Page Down", 109, any, 0x22, 0x51, E0},
        {"Up", 103, any, 0x26, 0x48, E0}, {"Left", 105, any, 0x25, 0x4B, E0},
        {"Down", 108, any, 0x28, 0x50, E0}, {"Right", 106, any, 0x27, 0x4D, E0},
        {"Num Lock", 69, any, 0x90, 0x45, E0},
        {"keypad /", 98, any, 0x6F, 0x35, E0}, {"keypad *", 55, any, 0x6A, 0x37, plain},
        {"keypad -", 74, any, 0x6D, 0x4A, plain}, {"keypad +", 78, any, 0x6B, 0x4E, plain},
        {"keypad Enter", 96, any, 0x0D, 0x1C, E0},
    });
    Append(keys, KeypadOfTwoMeanings(0x6E));
    // Beyond the 105: a PC keymap gives F13-F24 keysyms of its own (XF86Tools, ...).
    const unsigned int f13To24ScanCodes[12] = {0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x76};
    static const char* const f13To24[12] = {"F13", "F14", "F15", "F16", "F17", "F18",
                                            "F19", "F20", "F21", "F22", "F23", "F24"};
    for (unsigned int i = 0; i < 12; ++i) {
        keys.push_back({f13To24[i], 183 + i, any, 0x7C + i, f13To24ScanCodes[i], plain});
    }
    return table;
}

// Win32's Russian layout keeps a US keyboard's virtual keys; xkb's types Cyrillic
// letters, which name none, so the place decides. Left out: the US / place, where
// xkb types a period (VK_OEM_PERIOD) and Win32 says VK_OEM_2, and the 102nd key,
// where xkb types a slash (VK_OEM_2) and Win32 says VK_OEM_102.
LayoutTable RussianKeys() {
    static const char* const names[47] = {
        "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "=",
        "й", "ц", "у", "к", "е", "н", "г", "ш", "щ", "з", "х", "ъ",
        "ф", "ы", "в", "а", "п", "р", "о", "л", "д", "ж", "э", "ё",
        "\\", "я", "ч", "с", "м", "и", "т", "ь", "б", "ю", ". (left out)",
    };
    static const WPARAM virtualKeys[47] = {
        '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', 0xBD, 0xBB,
        'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', 0xDB, 0xDD,
        'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L', 0xBA, 0xDE, 0xC0,
        0xDC, 'Z', 'X', 'C', 'V', 'B', 'N', 'M', 0xBC, 0xBE, 0,
    };
    LayoutTable table{"ru", LettersAndDigits(names, virtualKeys)};
    // Its keypad types a comma with NumLock: still Win32's VK_DECIMAL.
    table.keys.push_back({"keypad . (Delete)", 83, off, 0x2E, 0x53, plain});
    table.keys.push_back({"keypad , with NumLock", 83, on, 0x6E, 0x53, plain});
    return table;
}

// Win32's German layout swaps Y and Z and names + , - . and the 102nd key as xkb's
// keysyms do, and ä as its place does. Left out, as Win32's German layout gives
// virtual keys of its own there (xkb's keysym or place gives another): ß (VK_OEM_4),
// ´ (VK_OEM_6), ü (VK_OEM_1), ö (VK_OEM_3), ^ (VK_OEM_5), # (VK_OEM_2); and AltGr,
// which Win32 reports with a left Ctrl of its own making.
LayoutTable GermanKeys() {
    static const char* const names[47] = {
        "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "ß (left out)", "´ (left out)",
        "q", "w", "e", "r", "t", "z", "u", "i", "o", "p", "ü (left out)", "+",
        "a", "s", "d", "f", "g", "h", "j", "k", "l", "ö (left out)", "ä", "^ (left out)",
        "# (left out)", "y", "x", "c", "v", "b", "n", "m", ",", ".", "-",
    };
    static const WPARAM virtualKeys[47] = {
        '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', 0, 0,
        'Q', 'W', 'E', 'R', 'T', 'Z', 'U', 'I', 'O', 'P', 0, 0xBB,
        'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L', 0, 0xDE, 0,
        0, 'Y', 'X', 'C', 'V', 'B', 'N', 'M', 0xBC, 0xBE, 0xBD,
    };
    LayoutTable table{"de", LettersAndDigits(names, virtualKeys)};
    table.keys.push_back({"<", 86, any, 0xE2, 0x56, plain});
    table.keys.push_back({"keypad , with NumLock", 83, on, 0x6E, 0x53, plain});
    return table;
}

void ExpectKeysAsWin32GivesThem(TestKeyboard& keyboard, const LayoutTable& table) {
    const NumLock found = keyboard.NumLockOn() ? NumLock::On : NumLock::Off;
    for (const KeyExpectation& key : table.keys) {
        SetNumLock(keyboard, key.numLock);
        if (::testing::Test::HasFatalFailure()) return;
        const std::vector<MSG> taken = TypeKey(keyboard, key.evdevCode);
        ExpectMessageOf(key, FirstOf(taken, IsKeyDown), "key-down");
        ExpectMessageOf(key, FirstOf(taken, IsKeyUp), "key-up");
        ExpectCharacterOf(key, taken);
    }
    SetNumLock(keyboard, found);  // the locks as found, for the next table on this keyboard
}

}  // namespace vorntest
