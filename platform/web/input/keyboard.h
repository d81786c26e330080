// The keyboard within the input module: a page's key event as the key message Win32
// posts for it, and the character TranslateMessage makes of a key-down.
#pragma once

#include <optional>

#include "platform/web/page/page.h"
#include "platform/win32.h"

namespace web {

struct PageKeyMessage {
    UINT message;
    WPARAM virtualKey;
    LPARAM keyData;
    char32_t typed;  // what the key typed, as the page's layout made it; 0 for none
};

// The message of a key-down or key-up event; none for a key Win32 has no virtual key for.
std::optional<PageKeyMessage> KeyMessageOfEvent(const PageEvent& event);

// The page lost the keyboard: the keys held are forgotten, as their releases go elsewhere.
void ForgetHeldKeys();

// What TranslateMessage posts for a key-down: the character its key typed when the
// page's event said so, else the one its virtual key types with no modifier; 0 for none.
char32_t CharacterOfKeyDown(WPARAM virtualKey, LPARAM keyData);

// Noted when the key message is posted, so that TranslateMessage finds its text.
void NoteTypedCharacter(LPARAM keyData, char32_t typed);

}  // namespace web
