// The keyboard as Win32 reports it: the virtual key and the PC scan code of each key,
// the key data word of the key messages, and the characters TranslateMessage makes.
// A layer names a key by its evdev code (the key's place on the keyboard; X and xkb
// keycodes are the evdev code + 8) and by keysyms, X's numbers for what a key means,
// which xkbcommon shares; what its keymap says of the key is the layer's to read.
#pragma once

#include <cstdint>

#include "platform/win32.h"

namespace win32_model {

using Keysym = std::uint32_t;

constexpr unsigned int evdevToKeycode = 8;  // X keycode = xkb keycode = evdev code + 8

// The virtual key a keysym names, or 0 for one that names none (a letter outside
// Latin, a dead key, a key of a keyboard's own such as XF86Tools).
WPARAM VirtualKeyOfKeysym(Keysym keysym);

// The virtual key of the key at this place on a US keyboard, for the keys a layout
// may give a keysym that names none: the typing keys (digits, letters, punctuation)
// and F13-F24. 0 for any other place.
WPARAM VirtualKeyOfPosition(unsigned int evdevCode);

// What a layer reads of a key in its keymap, in the layout active when it is typed.
struct KeyReading {
    unsigned int evdevCode;
    Keysym firstLevel;  // the keysym of the key's first level: what the key is
    Keysym typed;       // the one the modifiers and locks held with it make it type
};

// The virtual key of a key message: the one its first level names, as Win32's is the
// key's and not what Shift or Caps Lock make of it; where the key means two things
// chosen by a lock or modifier (the keypad: NumLock, a digit or a move; Pause: with
// Ctrl, Break), the one it types; and where that names none, the one of its place
// on a US keyboard. 0 for a key that has none.
WPARAM VirtualKeyOf(const KeyReading& key);

// A PC scan code of set 1 as a key message carries it: the code, and whether the key
// sends it after an E0 prefix (Win32's extended key).
struct ScanCode {
    unsigned int code;
    bool extended;
};
// The scan code of the key at this place that made this virtual key (Pause's is
// another with Ctrl, when it is Break). {0, false} for a key a PC keyboard has not.
ScanCode ScanCodeOf(unsigned int evdevCode, WPARAM virtualKey);

// One press, repeat or release of a key, as a layer saw it.
struct KeyStroke {
    unsigned int evdevCode;
    WPARAM virtualKey;
    bool down;         // a press or a repeat; false: the release
    bool wasDown;      // of a press: the key was down already, so this is a repeat
    bool altHeld;      // Alt was held before this stroke
    bool controlHeld;  // and Ctrl
};

struct KeyMessage {
    UINT message;  // WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN or WM_SYSKEYUP
    WPARAM virtualKey;
    LPARAM keyData;
};

// The message Win32 posts for a stroke: a system key (WM_SYSKEY*) for F10 and for
// any key while Alt is held without Ctrl, Alt itself included. Its key data holds a
// repeat count of 1, the scan code, the extended bit (24), the context code (29: Alt
// is down with this stroke; not on Alt's own release), the previous state (30: down
// before) and the transition (31: a release).
KeyMessage KeyMessageOf(const KeyStroke& stroke);

// What TranslateMessage makes of a key-down of this virtual key with no modifier
// held, on a US keyboard: for a layer that has no keymap text for it (a message the
// program made itself, or one from before any keymap came). 0 for none.
char16_t CharacterOfVirtualKey(WPARAM virtualKey);

// TranslateMessage's part that is Win32's: TRUE for every key message, and what a
// key-down (WM_KEYDOWN, WM_SYSKEYDOWN) whose key typed `typed` (0: nothing) posts:
// WM_CHAR or WM_SYSCHAR with the character, one beyond the first plane as its two
// surrogates, one after the other, with the key-down's key data.
bool IsKeyMessage(UINT message);
bool IsKeyDown(UINT message);
struct CharacterMessages {
    int count = 0;
    MSG messages[2]{};
};
CharacterMessages CharacterMessagesOf(const MSG& keyDown, char32_t typed);

// The character a key-down posts, from the text the keymap made of the key: the one
// text Win32 makes none of is Delete's (a keymap types DEL there). 0 for none.
char32_t CharacterOfTypedText(WPARAM virtualKey, char32_t typed);

}  // namespace win32_model
