// Every key of a PC keyboard, and the letters and punctuation of two other layouts,
// as Win32 reports them: one table that each Linux layer is held to, typed on that
// layer's window system as a person types (see key_table.cpp).
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"

namespace vorntest {

// What a key's case needs of NumLock: the keypad's digits and moves share keys.
enum class NumLock { Either, Off, On };

struct KeyExpectation {
    const char* name;
    unsigned int evdevCode;  // the key's place (X keycode = evdev code + 8)
    NumLock numLock;
    WPARAM virtualKey;       // Win32's answer, on that layout
    unsigned int scanCode;   // set 1
    bool extended;           // sent after E0
    char16_t character = 0;  // what its key-down types with no modifier (WM_CHAR); 0: not looked at
};

// A layout as xkb names it (rules evdev, model pc105), and its keys' cases.
struct LayoutTable {
    std::string layout;
    std::vector<KeyExpectation> keys;
};

// The 105 keys of a PC keyboard on a US layout, the keypad in both NumLock states,
// and F13-F24.
LayoutTable UsPcKeyboard();
// The keys whose virtual key the layout decides, where Win32's Russian and German
// layouts give what the layers' rule (a key's first level, else its place) gives.
LayoutTable RussianKeys();
LayoutTable GermanKeys();

// A keyboard that types real keys, by evdev code, to the layer's focused window.
class TestKeyboard {
public:
    virtual ~TestKeyboard() = default;
    virtual void Press(unsigned int evdevCode) = 0;
    virtual void Release(unsigned int evdevCode) = 0;
    // Whether NumLock is locked on this keyboard now.
    virtual bool NumLockOn() = 0;
};

// Types each key of the table — NumLock set first as its case needs, then pressed,
// held until the layer has queued its key-down, released, and held up until its
// key-up — and expects both messages to carry the case's virtual key, scan code and
// extended bit, and the key-down's translation its character. The messages are taken
// with PeekMessageW, translated and dispatched.
void ExpectKeysAsWin32GivesThem(TestKeyboard& keyboard, const LayoutTable& table);

}  // namespace vorntest
