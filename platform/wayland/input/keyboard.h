// What the keyboard gives the message queue; no other module includes it.
#pragma once

#include <cstdint>

#include "platform/wayland/connection/connection.h"
#include "platform/win32.h"

namespace wayland {

// The window whose surface has the keyboard, if any.
HWND KeyboardWindow();
// Posts the repeat's key-downs that are due.
void RepeatKeys(Clock::time_point now);
// The character TranslateMessage makes of a key-down: what the keymap gave for
// the key when the keyboard pressed it, else what the virtual key stands for; 0 for none.
std::uint32_t CharacterOf(WPARAM virtualKey, LPARAM keyData);

}  // namespace wayland
