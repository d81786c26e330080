// Placeholder keyboard: replaced by the Win32 model's once it is in main.
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "platform/web/input/keyboard.h"

namespace web {
namespace {

std::set<std::string> held;
std::map<LPARAM, char32_t> typedByKey;

WPARAM VirtualKeyOfCode(const std::string& code, unsigned* scan) {
    *scan = 0;
    if (code == "Escape") { *scan = 0x01; return VK_ESCAPE; }
    if (code.size() == 2 && code[0] == 'F' && code[1] >= '1' && code[1] <= '9') { *scan = 0x3B + (code[1] - '1'); return VK_F1 + (code[1] - '1'); }
    if (code.size() == 4 && code.rfind("Key", 0) == 0) return static_cast<WPARAM>(code[3]);
    return 0;
}

}  // namespace

std::optional<PageKeyMessage> KeyMessageOfEvent(const PageEvent& event) {
    unsigned scan = 0;
    const WPARAM virtualKey = VirtualKeyOfCode(event.code, &scan);
    if (virtualKey == 0) return std::nullopt;
    const bool down = event.kind == PageEventKind::KeyDown;
    const bool wasDown = down ? ((event.flags & repeatFlag) != 0 || held.count(event.code) > 0) : true;
    if (down) held.insert(event.code); else held.erase(event.code);
    LPARAM data = 1 | (static_cast<LPARAM>(scan) << 16);
    if (wasDown) data |= LPARAM{1} << 30;
    if (!down) data |= static_cast<LPARAM>(0x80000000u);
    return PageKeyMessage{down ? WM_KEYDOWN : WM_KEYUP, virtualKey, data, 0};
}

void ForgetHeldKeys() { held.clear(); }

char32_t CharacterOfKeyDown(WPARAM virtualKey, LPARAM) { return virtualKey == VK_ESCAPE ? 0x1B : 0; }

void NoteTypedCharacter(LPARAM keyData, char32_t typed) { typedByKey[keyData & 0x01FF0000] = typed; }

}  // namespace web
