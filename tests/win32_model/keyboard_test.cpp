// The keyboard as Win32 reports it, from keysyms and evdev codes: the values are
// Win32's documented virtual-key codes, set-1 scan codes and keystroke flags.
#include "platform/win32_model/keyboard.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <ios>

namespace {

using namespace win32_model;

// X's value for a place in the keymap that has no keysym.
constexpr Keysym noSymbol = 0;
constexpr Keysym xf86Tools = 0x1008FF81;  // what a PC keymap binds to F13's place

// A virtualKey of 0 means that the keysym alone does not settle the key.
struct KeysymCase {
    const char* name;
    Keysym keysym;
    WPARAM virtualKey;
};

// Both keysyms of a US key lead to one virtual key: a and A give 'A', semicolon and colon give
// 0xBA. Left and right Shift, Ctrl and Alt share a code as well, while the two Super keys keep
// their own. Function keys count up from 0x70, so F13 is 0x70 + 12 = 0x7C and F24 is 0x87; F25
// lies past the range and gives 0. A keypad key's navigation keysym gives the same code as the
// separate key, so KP_Home is 0x24 like Home.
TEST(KeyboardTest, KeysymsNameWin32sVirtualKeys) {
    const KeysymCase cases[] = {
        {"a", XKB_KEY_a, 'A'}, {"z", XKB_KEY_z, 'Z'}, {"A", XKB_KEY_A, 'A'}, {"Z", XKB_KEY_Z, 'Z'},
        {"0", XKB_KEY_0, '0'}, {"9", XKB_KEY_9, '9'},
        {"F1", XKB_KEY_F1, 0x70}, {"F12", XKB_KEY_F12, 0x7B}, {"F13", XKB_KEY_F13, 0x7C}, {"F24", XKB_KEY_F24, 0x87},
        {"BackSpace", XKB_KEY_BackSpace, 0x08}, {"Tab", XKB_KEY_Tab, 0x09},
        {"ISO_Left_Tab", XKB_KEY_ISO_Left_Tab, 0x09},
        {"Clear", XKB_KEY_Clear, 0x0C}, {"Return", XKB_KEY_Return, 0x0D}, {"Pause", XKB_KEY_Pause, 0x13},
        {"Break", XKB_KEY_Break, 0x03}, {"Caps_Lock", XKB_KEY_Caps_Lock, 0x14}, {"Escape", XKB_KEY_Escape, 0x1B},
        {"space", XKB_KEY_space, 0x20}, {"Prior", XKB_KEY_Prior, 0x21}, {"Next", XKB_KEY_Next, 0x22},
        {"End", XKB_KEY_End, 0x23}, {"Home", XKB_KEY_Home, 0x24}, {"Left", XKB_KEY_Left, 0x25},
        {"Up", XKB_KEY_Up, 0x26}, {"Right", XKB_KEY_Right, 0x27}, {"Down", XKB_KEY_Down, 0x28},
        {"Select", XKB_KEY_Select, 0x29}, {"Execute", XKB_KEY_Execute, 0x2B}, {"Print", XKB_KEY_Print, 0x2C},
        {"Sys_Req", XKB_KEY_Sys_Req, 0x2C}, {"Insert", XKB_KEY_Insert, 0x2D}, {"Delete", XKB_KEY_Delete, 0x2E},
        {"Help", XKB_KEY_Help, 0x2F}, {"Begin", XKB_KEY_Begin, 0x0C}, {"Menu", XKB_KEY_Menu, 0x5D},
        {"Num_Lock", XKB_KEY_Num_Lock, 0x90}, {"Scroll_Lock", XKB_KEY_Scroll_Lock, 0x91},
        {"Shift_L", XKB_KEY_Shift_L, 0x10}, {"Shift_R", XKB_KEY_Shift_R, 0x10},
        {"Control_L", XKB_KEY_Control_L, 0x11}, {"Control_R", XKB_KEY_Control_R, 0x11},
        {"Alt_L", XKB_KEY_Alt_L, 0x12}, {"Alt_R", XKB_KEY_Alt_R, 0x12}, {"Meta_L", XKB_KEY_Meta_L, 0x12},
        {"AltGr", XKB_KEY_ISO_Level3_Shift, 0x12}, {"Super_L", XKB_KEY_Super_L, 0x5B},
        {"Super_R", XKB_KEY_Super_R, 0x5C},
        {"KP_0", XKB_KEY_KP_0, 0x60}, {"KP_9", XKB_KEY_KP_9, 0x69}, {"KP_Multiply", XKB_KEY_KP_Multiply, 0x6A},
        {"KP_Add", XKB_KEY_KP_Add, 0x6B}, {"KP_Separator", XKB_KEY_KP_Separator, 0x6C},
        {"KP_Subtract", XKB_KEY_KP_Subtract, 0x6D}, {"KP_Decimal", XKB_KEY_KP_Decimal, 0x6E},
        {"KP_Divide", XKB_KEY_KP_Divide, 0x6F}, {"KP_Enter", XKB_KEY_KP_Enter, 0x0D},
        {"KP_Space", XKB_KEY_KP_Space, 0x20}, {"KP_Tab", XKB_KEY_KP_Tab, 0x09}, {"KP_Equal", XKB_KEY_KP_Equal, 0x92},
        {"KP_Home", XKB_KEY_KP_Home, 0x24}, {"KP_Up", XKB_KEY_KP_Up, 0x26}, {"KP_Prior", XKB_KEY_KP_Prior, 0x21},
        {"KP_Left", XKB_KEY_KP_Left, 0x25}, {"KP_Begin", XKB_KEY_KP_Begin, 0x0C}, {"KP_Right", XKB_KEY_KP_Right, 0x27},
        {"KP_End", XKB_KEY_KP_End, 0x23}, {"KP_Down", XKB_KEY_KP_Down, 0x28}, {"KP_Next", XKB_KEY_KP_Next, 0x22},
        {"KP_Insert", XKB_KEY_KP_Insert, 0x2D}, {"KP_Delete", XKB_KEY_KP_Delete, 0x2E},
        {"KP_F1", XKB_KEY_KP_F1, 0x70}, {"KP_F4", XKB_KEY_KP_F4, 0x73},
        {"semicolon", XKB_KEY_semicolon, 0xBA}, {"colon", XKB_KEY_colon, 0xBA}, {"equal", XKB_KEY_equal, 0xBB},
        {"plus", XKB_KEY_plus, 0xBB}, {"comma", XKB_KEY_comma, 0xBC}, {"minus", XKB_KEY_minus, 0xBD},
        {"period", XKB_KEY_period, 0xBE}, {"slash", XKB_KEY_slash, 0xBF}, {"grave", XKB_KEY_grave, 0xC0},
        {"bracketleft", XKB_KEY_bracketleft, 0xDB}, {"backslash", XKB_KEY_backslash, 0xDC},
        {"bracketright", XKB_KEY_bracketright, 0xDD}, {"apostrophe", XKB_KEY_apostrophe, 0xDE},
        {"less", XKB_KEY_less, 0xE2},
        // Keysyms that name no virtual key: the key's place decides (see below).
        {"Cyrillic_ef", XKB_KEY_Cyrillic_ef, 0}, {"Greek_alpha", XKB_KEY_Greek_alpha, 0},
        {"ssharp", XKB_KEY_ssharp, 0}, {"dead_acute", XKB_KEY_dead_acute, 0}, {"ampersand", XKB_KEY_ampersand, 0},
        {"XF86Tools", xf86Tools, 0}, {"F25", XKB_KEY_F25, 0}, {"NoSymbol", noSymbol, 0},
    };
    // The loop goes on after a mismatch, and the name printed with it tells which row failed.
    for (const KeysymCase& c : cases) {
        EXPECT_EQ(VirtualKeyOfKeysym(c.keysym), c.virtualKey) << c.name;
    }
}

struct ReadingCase {
    const char* name;
    // The evdev code, the keysym of the key's first level, and the keysym typed under the
    // modifiers and locks in force. Keypad 7 with NumLock on is {71, KP_Home, KP_7}.
    KeyReading key;
    WPARAM virtualKey;
};

// The first-level keysym decides where it names a virtual key, so Shift changes nothing: {2, 1,
// exclam} stays '1'. On the keypad, and for Pause, the typed keysym can override it, which is how
// NumLock turns Home into VK_NUMPAD0 + 7. Where the keysym names no key, the place on a US
// keyboard decides: ssharp at code 12 sits where the US minus is and gives VK_OEM_MINUS.
TEST(KeyboardTest, AKeyIsItsFirstLevelOrWhatALockChoosesOrItsPlace) {
    // Some rows pin which rule wins. German plus sits at the US ] place and still gives
    // VK_OEM_PLUS, as its keysym comes before its place. KP_Separator alone is 0x6C in the table
    // above, but typed by the keypad's point key it gives VK_DECIMAL. Code 1 is Escape's place,
    // yet F1 reported there is VK_F1, and a Cyrillic letter there gives 0 rather than Escape,
    // because only typing keys lend their place to a letter.
    const ReadingCase cases[] = {
        {"a letter, whatever Shift types", {30, XKB_KEY_a, XKB_KEY_A}, 'A'},
        {"a digit under Shift", {2, XKB_KEY_1, XKB_KEY_exclam}, '1'},
        {"German z at the place of a US y", {21, XKB_KEY_z, XKB_KEY_Z}, 'Z'},
        {"German + by its keysym", {27, XKB_KEY_plus, XKB_KEY_asterisk}, VK_OEM_PLUS},
        {"Russian letter by place", {30, XKB_KEY_Cyrillic_ef, XKB_KEY_Cyrillic_EF}, 'A'},
        {"Russian letter at the US ` place", {41, XKB_KEY_Cyrillic_io, XKB_KEY_Cyrillic_io}, VK_OEM_3},
        {"Russian letter at the US ; place", {39, XKB_KEY_Cyrillic_zhe, XKB_KEY_Cyrillic_zhe}, VK_OEM_1},
        {"Greek letter by place", {17, XKB_KEY_Greek_finalsmallsigma, XKB_KEY_Greek_SIGMA}, 'W'},
        {"German sharp s by place", {12, XKB_KEY_ssharp, XKB_KEY_question}, VK_OEM_MINUS},
        {"dead key by place", {13, XKB_KEY_dead_acute, XKB_KEY_dead_grave}, VK_OEM_PLUS},
        {"French digit row by place", {2, XKB_KEY_ampersand, XKB_KEY_1}, '1'},
        {"F13 of a PC keymap", {183, xf86Tools, xf86Tools}, VK_F13},
        {"F24 with no keysym", {194, noSymbol, noSymbol}, VK_F24},
        {"keypad 7, NumLock off", {71, XKB_KEY_KP_Home, XKB_KEY_KP_Home}, VK_HOME},
        {"keypad 7, NumLock on", {71, XKB_KEY_KP_Home, XKB_KEY_KP_7}, VK_NUMPAD0 + 7},
        {"keypad 5, NumLock off", {76, XKB_KEY_KP_Begin, XKB_KEY_KP_Begin}, VK_CLEAR},
        {"keypad 0, NumLock on", {82, XKB_KEY_KP_Insert, XKB_KEY_KP_0}, VK_NUMPAD0},
        {"keypad ., NumLock off", {83, XKB_KEY_KP_Delete, XKB_KEY_KP_Delete}, VK_DELETE},
        {"keypad ., NumLock on", {83, XKB_KEY_KP_Delete, XKB_KEY_KP_Decimal}, VK_DECIMAL},
        {"keypad . typing a comma", {83, XKB_KEY_KP_Delete, XKB_KEY_KP_Separator}, VK_DECIMAL},
        {"keypad / under any lock", {98, XKB_KEY_KP_Divide, XKB_KEY_KP_Divide}, VK_DIVIDE},
        {"keypad key with no typed keysym", {71, XKB_KEY_KP_Home, noSymbol}, VK_HOME},
        {"Pause", {119, XKB_KEY_Pause, XKB_KEY_Pause}, VK_PAUSE},
        {"Pause with Ctrl is Break", {119, XKB_KEY_Pause, XKB_KEY_Break}, VK_CANCEL},
        {"a virtual keyboard's made-up place", {1, XKB_KEY_F1, XKB_KEY_F1}, VK_F1},
        {"a key with neither meaning nor place", {120, noSymbol, noSymbol}, 0},
        {"a non-Latin letter at a place of no typing key", {1, XKB_KEY_Cyrillic_ef, XKB_KEY_Cyrillic_ef}, 0},
    };
    for (const ReadingCase& c : cases) {
        EXPECT_EQ(VirtualKeyOf(c.key), c.virtualKey) << c.name;
    }
}

// The virtual key is an input beside the evdev code because one code can stand for two keys: 119
// is Pause or, with Ctrl, Break.
struct ScanCase {
    const char* name;
    unsigned int evdevCode;
    WPARAM virtualKey;
    ScanCode scanCode;
};

// Up to F12 the evdev code mostly equals the set-1 scan code: 30 is 0x1E and 88 is 0x58. Later
// codes need a mapping, and the extended bit then separates keys that share a scan code: Home
// (102) and keypad 7 (71) are both 0x47, and only Home is extended.
TEST(KeyboardTest, EvdevCodesGivePcScanCodesAndTheExtendedBit) {
    // NumLock and Pause share 0x45 and here NumLock is the extended one; Break shares 0x46 with
    // Scroll Lock and is extended. F13 to F23 run on from 0x64, so F20 is 0x64 + 7 = 0x6B, but F24
    // leaves the row: 0x76, not 0x6F. A code without a scan code gives 0 and no extended bit, even
    // 84, which lies below F11's 87.
    const ScanCase cases[] = {
        {"Escape", 1, VK_ESCAPE, {0x01, false}},
        {"A", 30, 'A', {0x1E, false}},
        {"left Ctrl", 29, VK_CONTROL, {0x1D, false}},
        {"left Alt", 56, VK_MENU, {0x38, false}},
        {"keypad 7", 71, VK_HOME, {0x47, false}},
        {"keypad .", 83, VK_DECIMAL, {0x53, false}},
        {"keypad *", 55, VK_MULTIPLY, {0x37, false}},
        {"NumLock", 69, VK_NUMLOCK, {0x45, true}},
        {"Pause", 119, VK_PAUSE, {0x45, false}},
        {"Break", 119, VK_CANCEL, {0x46, true}},
        {"Scroll Lock", 70, VK_SCROLL, {0x46, false}},
        {"the 102nd key", 86, VK_OEM_102, {0x56, false}},
        {"F11", 87, 0x7A, {0x57, false}},
        {"F12", 88, 0x7B, {0x58, false}},
        {"keypad Enter", 96, VK_RETURN, {0x1C, true}},
        {"right Ctrl", 97, VK_CONTROL, {0x1D, true}},
        {"keypad /", 98, VK_DIVIDE, {0x35, true}},
        {"Print Screen", 99, VK_SNAPSHOT, {0x37, true}},
        {"right Alt", 100, VK_MENU, {0x38, true}},
        {"Home", 102, VK_HOME, {0x47, true}},
        {"Up", 103, VK_UP, {0x48, true}},
        {"Page Up", 104, VK_PRIOR, {0x49, true}},
        {"Left", 105, VK_LEFT, {0x4B, true}},
        {"Right", 106, VK_RIGHT, {0x4D, true}},
        {"End", 107, VK_END, {0x4F, true}},
        {"Down", 108, VK_DOWN, {0x50, true}},
        {"Page Down", 109, VK_NEXT, {0x51, true}},
        {"Insert", 110, VK_INSERT, {0x52, true}},
        {"Delete", 111, VK_DELETE, {0x53, true}},
        {"keypad =", 117, VK_OEM_NEC_EQUAL, {0x59, false}},
        {"left Windows", 125, VK_LWIN, {0x5B, true}},
        {"right Windows", 126, VK_RWIN, {0x5C, true}},
        {"Menu", 127, VK_APPS, {0x5D, true}},
        {"F13", 183, VK_F13, {0x64, false}},
        {"F20", 190, VK_F13 + 7, {0x6B, false}},
        {"F23", 193, VK_F13 + 10, {0x6E, false}},
        {"F24", 194, VK_F24, {0x76, false}},
        {"no key of a PC keyboard (84)", 84, 0, {0, false}},
        {"a media key", 113, 0, {0, false}},
        {"the code of no key", 0, VK_SHIFT, {0, false}},
    };
    for (const ScanCase& c : cases) {
        const ScanCode scan = ScanCodeOf(c.evdevCode, c.virtualKey);
        // Code and bit are compared apart, so a failure shows which of the two is wrong.
        EXPECT_EQ(scan.code, c.scanCode.code) << c.name;
        EXPECT_EQ(scan.extended, c.scanCode.extended) << c.name;
    }
}

struct StrokeCase {
    const char* name;
    // In order: the evdev code, the virtual key, whether the key is down now, whether it was down
    // before, whether Alt is held and whether Ctrl is held.
    KeyStroke stroke;
    UINT message;
    // Unsigned, so that a release widens to a 64-bit LPARAM with its upper half zero: 0xC01E0001
    // and not 0xFFFFFFFFC01E0001.
    std::uint32_t keyData;
};

// The key data as Win32 gives it: repeat count 1, the scan code in bits 16-23.
TEST(KeyboardTest, StrokesGiveWin32sKeyMessages) {
    // Above the scan code, bit 24 marks an extended key, bit 29 Alt, bit 30 a key that was already
    // down and bit 31 a release. X let go with Alt held has scan code 0x2D and bits 29, 30 and 31,
    // so 0xE02D0001. For Alt itself bit 29 follows the key and not the flag: it is set at the
    // press, where the flag is still false, and clear at the release, where the flag is true. Ctrl
    // turns a system key message into a plain one but leaves bit 29 alone, as Ctrl+Alt+X shows.
    const StrokeCase cases[] = {
        {"press", {30, 'A', true, false, false, false}, WM_KEYDOWN, 0x001E0001},
        {"repeat", {30, 'A', true, true, false, false}, WM_KEYDOWN, 0x401E0001},
        {"release", {30, 'A', false, true, false, false}, WM_KEYUP, 0xC01E0001},
        {"extended key", {97, VK_CONTROL, true, false, false, false}, WM_KEYDOWN, 0x011D0001},
        {"extended key's release", {103, VK_UP, false, true, false, false}, WM_KEYUP, 0xC1480001},
        {"Alt's press", {56, VK_MENU, true, false, false, false}, WM_SYSKEYDOWN, 0x20380001},
        {"Alt's repeat", {56, VK_MENU, true, true, true, false}, WM_SYSKEYDOWN, 0x60380001},
        {"Alt's release", {56, VK_MENU, false, true, true, false}, WM_SYSKEYUP, 0xC0380001},
        {"right Alt's press", {100, VK_MENU, true, false, false, false}, WM_SYSKEYDOWN, 0x21380001},
        {"a key with Alt", {45, 'X', true, false, true, false}, WM_SYSKEYDOWN, 0x202D0001},
        {"its release with Alt", {45, 'X', false, true, true, false}, WM_SYSKEYUP, 0xE02D0001},
        {"its release after Alt's", {45, 'X', false, true, false, false}, WM_KEYUP, 0xC02D0001},
        {"F10", {68, VK_F10, true, false, false, false}, WM_SYSKEYDOWN, 0x00440001},
        {"F10's release", {68, VK_F10, false, true, false, false}, WM_SYSKEYUP, 0xC0440001},
        {"Alt+F4", {62, VK_F4, true, false, true, false}, WM_SYSKEYDOWN, 0x203E0001},
        {"Ctrl+Alt+X", {45, 'X', true, false, true, true}, WM_KEYDOWN, 0x202D0001},
        {"Ctrl+F10", {68, VK_F10, true, false, false, true}, WM_KEYDOWN, 0x00440001},
        {"NumLock", {69, VK_NUMLOCK, true, false, false, false}, WM_KEYDOWN, 0x01450001},
        {"Pause", {119, VK_PAUSE, true, false, false, false}, WM_KEYDOWN, 0x00450001},
        {"Break", {119, VK_CANCEL, true, false, false, true}, WM_KEYDOWN, 0x01460001},
        {"a key of no scan code", {0, VK_SHIFT, false, true, false, false}, WM_KEYUP, 0xC0000001},
    };
    for (const StrokeCase& c : cases) {
        const KeyMessage message = KeyMessageOf(c.stroke);
        EXPECT_EQ(message.message, c.message) << c.name;
        // The virtual key goes through unchanged, whatever the modifiers.
        EXPECT_EQ(message.virtualKey, c.stroke.virtualKey) << c.name;
        EXPECT_EQ(message.keyData, static_cast<LPARAM>(c.keyData)) << c.name << ": 0x" << std::hex << message.keyData;
    }
}

// Stands for a key-down with no layout and no modifiers to consult, so letters come out small. A 0
// means that the key types nothing; this covers VK_SEPARATOR, virtual key 0 and 0x100, which is
// past the one-byte range of virtual keys.
TEST(KeyboardTest, UnmodifiedKeyDownsTypeWhatAUsKeyboardTypes) {
    // The struct has no name, so the loop below must take its elements with auto.
    const struct {
        WPARAM virtualKey;
        char16_t character;
    } cases[] = {
        {'A', u'a'}, {'Z', u'z'}, {'0', u'0'}, {'9', u'9'}, {VK_NUMPAD0, u'0'}, {VK_NUMPAD0 + 9, u'9'},
        {VK_BACK, 0x08}, {VK_TAB, 0x09}, {VK_RETURN, 0x0D}, {VK_ESCAPE, 0x1B}, {VK_SPACE, u' '},
        {VK_MULTIPLY, u'*'}, {VK_ADD, u'+'}, {VK_SUBTRACT, u'-'}, {VK_DECIMAL, u'.'}, {VK_DIVIDE, u'/'},
        {VK_OEM_1, u';'}, {VK_OEM_PLUS, u'='}, {VK_OEM_COMMA, u','}, {VK_OEM_MINUS, u'-'}, {VK_OEM_PERIOD, u'.'},
        {VK_OEM_2, u'/'}, {VK_OEM_3, u'`'}, {VK_OEM_4, u'['}, {VK_OEM_5, u'\\'}, {VK_OEM_6, u']'},
        {VK_OEM_7, u'\''}, {VK_OEM_102, u'\\'},
        // Keys that type nothing.
        {VK_F1, 0}, {VK_F4, 0}, {VK_DELETE, 0}, {VK_SHIFT, 0}, {VK_MENU, 0}, {VK_LEFT, 0}, {VK_NUMLOCK, 0},
        {VK_SEPARATOR, 0}, {0, 0}, {0x100, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CharacterOfVirtualKey(c.virtualKey), c.character) << "virtual key 0x" << std::hex << c.virtualKey;
    }
}

// The text the layout produced wins over the virtual key, so 'Q' may carry an @ and control
// characters pass through. Delete is the exception, as its text would be 0x7F.
TEST(KeyboardTest, TypedTextIsTheCharacterButDeleteTypesNone) {
    EXPECT_EQ(CharacterOfTypedText('Q', U'@'), U'@') << "AltGr+Q on a German layout";
    EXPECT_EQ(CharacterOfTypedText('A', U'\u0444'), U'\u0444') << "a Russian letter";
    EXPECT_EQ(CharacterOfTypedText('A', 0x01), 0x01u) << "Ctrl+A";
    EXPECT_EQ(CharacterOfTypedText(VK_F1, 0), 0u);
    EXPECT_EQ(CharacterOfTypedText(VK_DELETE, 0x7F), 0u) << "Delete types nothing on Win32";
}

// The character messages take their window and key data from the key-down, and their kind too:
// WM_KEYDOWN leads to WM_CHAR and WM_SYSKEYDOWN to WM_SYSCHAR.
TEST(TranslateTest, AKeyDownPostsItsCharacterAndOneBeyondTheFirstPlaneAsTwoSurrogates) {
    const HWND window = reinterpret_cast<HWND>(0x10001);
    const MSG keyDown{window, WM_KEYDOWN, 'A', 0x001E0001, 0, {}};
    const CharacterMessages letter = CharacterMessagesOf(keyDown, U'a');
    // An ASSERT, because the lines after it read a message that has meaning only if one was made.
    ASSERT_EQ(letter.count, 1);
    EXPECT_EQ(letter.messages[0].hwnd, window);
    EXPECT_EQ(letter.messages[0].message, WM_CHAR);
    EXPECT_EQ(letter.messages[0].wParam, WPARAM{'a'});
    EXPECT_EQ(letter.messages[0].lParam, keyDown.lParam) << "the key-down's key data";

    const MSG systemKeyDown{window, WM_SYSKEYDOWN, 'X', 0x202D0001, 0, {}};
    // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, added to 0xD800 give 0xD83D, and
    // its lower ten, 0x200, added to 0xDC00 give 0xDE00; the high surrogate comes first.
    const CharacterMessages emoji = CharacterMessagesOf(systemKeyDown, U'\U0001F600');
    ASSERT_EQ(emoji.count, 2);
    EXPECT_EQ(emoji.messages[0].message, WM_SYSCHAR);
    EXPECT_EQ(emoji.messages[0].wParam, WPARAM{0xD83D});
    EXPECT_EQ(emoji.messages[1].wParam, WPARAM{0xDE00});

    EXPECT_EQ(CharacterMessagesOf(keyDown, 0).count, 0) << "a key that types nothing";
    // The character is given here all the same, so the count of 0 comes from the message being a
    // release.
    const MSG keyUp{window, WM_KEYUP, 'A', static_cast<LPARAM>(0xC01E0001), 0, {}};
    EXPECT_EQ(CharacterMessagesOf(keyUp, U'a').count, 0) << "a release types nothing";
    // Releases count as key messages although they type nothing, whereas the characters made from
    // a key do not.
    EXPECT_TRUE(IsKeyMessage(WM_KEYUP));
    EXPECT_TRUE(IsKeyMessage(WM_SYSKEYUP));
    EXPECT_FALSE(IsKeyMessage(WM_CHAR));
}

}  // namespace
