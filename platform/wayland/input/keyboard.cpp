// The seat's keyboard: key messages from the keymap's keysyms (so that the layout
// is respected and a virtual keyboard's made-up keycodes still give the right keys),
// scan codes from the evdev codes, and Win32's key repeat made on the client side.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <vector>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/wayland/connection/connection.h"
#include "platform/wayland/connection/layer_watchers.h"
#include "platform/wayland/input/input.h"
#include "platform/wayland/input/keyboard.h"
#include "platform/wayland/screen_saver/screen_saver.h"
#include "platform/wayland/windows/windows.h"

namespace wayland {
namespace {

struct KeyboardState {
    wl_keyboard* keyboard = nullptr;
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    HWND window = nullptr;              // the window whose surface has the keyboard
    bool box = false;                   // the message box's surface has it
    std::array<bool, 256> down{};       // by virtual key: the key data's previous state
    std::vector<std::uint32_t> heldAtEnter;  // evdev codes, until the modifiers come
    bool enterPending = false;
    std::array<std::uint32_t, 256> characters{};  // what each key made when last pressed
    std::array<bool, 256> characterKnown{};
    int repeatRate = 25;                // key-downs a second; 0: no repeat
    int repeatDelay = 600;              // milliseconds
    bool repeating = false;
    std::uint32_t repeatCode = 0;
    Clock::time_point nextRepeat;
};
KeyboardState keys;

constexpr std::uint32_t evdevOffset = 8;  // xkb keycodes are evdev codes + 8

// PC scan codes (set 1) of the evdev codes that are not equal to them, with
// Win32's extended bit.
struct ScanCode {
    std::uint32_t code;
    bool extended;
};
ScanCode ScanCodeOf(std::uint32_t evdev) {
    if (evdev >= 1 && evdev <= 88 && evdev != 84 && evdev != 85 && evdev != 86) return {evdev, false};
    switch (evdev) {
        case 86: return {0x56, false};   // the key between left Shift and Z
        case 96: return {0x1C, true};    // keypad Enter
        case 97: return {0x1D, true};    // right Ctrl
        case 98: return {0x35, true};    // keypad /
        case 99: return {0x37, true};    // Print Screen
        case 100: return {0x38, true};   // right Alt
        case 102: return {0x47, true};   // Home
        case 103: return {0x48, true};   // Up
        case 104: return {0x49, true};   // Page Up
        case 105: return {0x4B, true};   // Left
        case 106: return {0x4D, true};   // Right
        case 107: return {0x4F, true};   // End
        case 108: return {0x50, true};   // Down
        case 109: return {0x51, true};   // Page Down
        case 110: return {0x52, true};   // Insert
        case 111: return {0x53, true};   // Delete
        case 119: return {0x45, false};  // Pause
        case 125: return {0x5B, true};   // left Windows key
        case 126: return {0x5C, true};   // right Windows key
        case 127: return {0x5D, true};   // Menu
        default: return {0, false};
    }
}

WPARAM VirtualKeyOfRange(xkb_keysym_t sym) {
    if (sym >= XKB_KEY_a && sym <= XKB_KEY_z) return 'A' + (sym - XKB_KEY_a);
    if (sym >= XKB_KEY_A && sym <= XKB_KEY_Z) return 'A' + (sym - XKB_KEY_A);
    if (sym >= XKB_KEY_0 && sym <= XKB_KEY_9) return '0' + (sym - XKB_KEY_0);
    if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F24) return VK_F1 + (sym - XKB_KEY_F1);
    if (sym >= XKB_KEY_KP_0 && sym <= XKB_KEY_KP_9) return 0x60 + (sym - XKB_KEY_KP_0);
    return 0;
}

// Win32's virtual key for a keysym of the key's first level; 0 for one it has none for.
WPARAM VirtualKeyOf(xkb_keysym_t sym) {
    if (const WPARAM ranged = VirtualKeyOfRange(sym)) return ranged;
    switch (sym) {
        case XKB_KEY_BackSpace: return 0x08;
        case XKB_KEY_Tab: case XKB_KEY_ISO_Left_Tab: return 0x09;
        case XKB_KEY_Return: case XKB_KEY_KP_Enter: return 0x0D;
        case XKB_KEY_Shift_L: case XKB_KEY_Shift_R: return 0x10;
        case XKB_KEY_Control_L: case XKB_KEY_Control_R: return 0x11;
        case XKB_KEY_Alt_L: case XKB_KEY_Alt_R: case XKB_KEY_Meta_L: case XKB_KEY_Meta_R:
        case XKB_KEY_ISO_Level3_Shift: return VK_MENU;
        case XKB_KEY_Pause: return 0x13;
        case XKB_KEY_Caps_Lock: return 0x14;
        case XKB_KEY_Escape: return VK_ESCAPE;
        case XKB_KEY_space: return 0x20;
        case XKB_KEY_Prior: case XKB_KEY_KP_Prior: return 0x21;
        case XKB_KEY_Next: case XKB_KEY_KP_Next: return 0x22;
        case XKB_KEY_End: case XKB_KEY_KP_End: return 0x23;
        case XKB_KEY_Home: case XKB_KEY_KP_Home: return 0x24;
        case XKB_KEY_Left: case XKB_KEY_KP_Left: return 0x25;
        case XKB_KEY_Up: case XKB_KEY_KP_Up: return 0x26;
        case XKB_KEY_Right: case XKB_KEY_KP_Right: return 0x27;
        case XKB_KEY_Down: case XKB_KEY_KP_Down: return 0x28;
        case XKB_KEY_Print: return 0x2C;
        case XKB_KEY_Insert: case XKB_KEY_KP_Insert: return 0x2D;
        case XKB_KEY_Delete: case XKB_KEY_KP_Delete: return 0x2E;
        case XKB_KEY_Super_L: return 0x5B;
        case XKB_KEY_Super_R: return 0x5C;
        case XKB_KEY_Menu: return 0x5D;
        case XKB_KEY_KP_Multiply: return 0x6A;
        case XKB_KEY_KP_Add: return 0x6B;
        case XKB_KEY_KP_Separator: return 0x6C;
        case XKB_KEY_KP_Subtract: return 0x6D;
        case XKB_KEY_KP_Decimal: return 0x6E;
        case XKB_KEY_KP_Divide: return 0x6F;
        case XKB_KEY_Num_Lock: return 0x90;
        case XKB_KEY_Scroll_Lock: return 0x91;
        case XKB_KEY_semicolon: return 0xBA;
        case XKB_KEY_equal: return 0xBB;
        case XKB_KEY_comma: return 0xBC;
        case XKB_KEY_minus: return 0xBD;
        case XKB_KEY_period: return 0xBE;
        case XKB_KEY_slash: return 0xBF;
        case XKB_KEY_grave: return 0xC0;
        case XKB_KEY_bracketleft: return 0xDB;
        case XKB_KEY_backslash: return 0xDC;
        case XKB_KEY_bracketright: return 0xDD;
        case XKB_KEY_apostrophe: return 0xDE;
        case XKB_KEY_less: return 0xE2;
        default: return 0;
    }
}

// The virtual key names the key, not what Shift makes of it: its first level's keysym.
WPARAM VirtualKeyOfCode(std::uint32_t evdev) {
    if (keys.keymap == nullptr || keys.state == nullptr) return 0;
    const xkb_keycode_t key = evdev + evdevOffset;
    const xkb_layout_index_t layout = xkb_state_key_get_layout(keys.state, key);
    const xkb_keysym_t* syms = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(keys.keymap, key, layout == XKB_LAYOUT_INVALID ? 0 : layout,
                                                       0, &syms);
    WPARAM virtualKey = count > 0 ? VirtualKeyOf(syms[0]) : 0;
    if (virtualKey == 0) virtualKey = VirtualKeyOf(xkb_state_key_get_one_sym(keys.state, key));
    return virtualKey;
}

bool AltHeld() {
    return keys.state != nullptr &&
           xkb_state_mod_name_is_active(keys.state, XKB_MOD_NAME_ALT, XKB_STATE_MODS_EFFECTIVE) > 0;
}

// A key message as Win32 builds it: Alt held (or F10, or Alt itself) makes it a
// system key, and the key data holds the repeat count, scan code, extended bit,
// context code, previous state and transition.
void PostKey(std::uint32_t evdev, WPARAM virtualKey, bool pressed, bool previous) {
    if (keys.window == nullptr) return;
    const ScanCode scan = ScanCodeOf(evdev);
    const bool alt = AltHeld() || virtualKey == VK_MENU;
    const bool system = alt || virtualKey == VK_F10;
    LPARAM data = 1 | (static_cast<LPARAM>(scan.code & 0xFF) << 16);
    if (scan.extended) data |= LPARAM{1} << 24;
    if (alt && (pressed || virtualKey != VK_MENU)) data |= LPARAM{1} << 29;
    if (previous) data |= LPARAM{1} << 30;
    if (!pressed) data |= static_cast<LPARAM>(std::uint32_t{1} << 31);
    const UINT message = pressed ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    AddPending(Pending::Post, QueuedMessage{keys.window, message, virtualKey, data});
}

void Press(std::uint32_t evdev) {
    const WPARAM virtualKey = VirtualKeyOfCode(evdev);
    if (virtualKey == 0 || virtualKey > 0xFF) return;
    const xkb_keycode_t key = evdev + evdevOffset;
    keys.characters[virtualKey] = keys.state != nullptr ? xkb_state_key_get_utf32(keys.state, key) : 0;
    keys.characterKnown[virtualKey] = true;
    PostKey(evdev, virtualKey, true, keys.down[virtualKey]);
    keys.down[virtualKey] = true;
    if (keys.repeatRate > 0 && keys.keymap != nullptr && xkb_keymap_key_repeats(keys.keymap, key)) {
        keys.repeating = true;
        keys.repeatCode = evdev;
        keys.nextRepeat = Clock::now() + std::chrono::milliseconds(keys.repeatDelay);
    }
}

void Release(std::uint32_t evdev) {
    if (keys.repeating && keys.repeatCode == evdev) keys.repeating = false;
    const WPARAM virtualKey = VirtualKeyOfCode(evdev);
    if (virtualKey == 0 || virtualKey > 0xFF) return;
    PostKey(evdev, virtualKey, false, true);
    keys.down[virtualKey] = false;
}

void Keymap(void*, wl_keyboard*, std::uint32_t format, int32_t fd, std::uint32_t size) {
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
        close(fd);
        return;
    }
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (text == MAP_FAILED) return;
    xkb_keymap* keymap = xkb_keymap_new_from_buffer(keys.context, static_cast<const char*>(text), size - 1,
                                                    XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(text, size);
    if (keymap == nullptr) return;
    xkb_state* state = xkb_state_new(keymap);
    if (state == nullptr) {
        xkb_keymap_unref(keymap);
        return;
    }
    if (keys.state != nullptr) xkb_state_unref(keys.state);
    if (keys.keymap != nullptr) xkb_keymap_unref(keys.keymap);
    keys.keymap = keymap;
    keys.state = state;
}

// The key state is the program's, as Win32 keeps it for the thread, not a window's:
// when the keyboard comes to a window (the one F1 just made, say), a key it lists as
// held that was already down is no new press, one that was not is pressed now, and
// one that was down but is held no more was released meanwhile. The modifiers come
// in the event after the enter: the held keys wait for them, so that Alt held with
// F4 makes a system key.
void Enter(void*, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array* held) {
    keys.box = layerWatchers.isBoxSurface(surface);
    keys.window = keys.box ? nullptr : WindowOfSurface(surface);
    if (keys.window == nullptr && !keys.box) return;
    if (keys.window != nullptr) AddPending(Pending::Activate, QueuedMessage{keys.window, 0, 0, 0});
    const std::uint32_t* codes = static_cast<const std::uint32_t*>(held->data);
    keys.heldAtEnter.assign(codes, codes + held->size / sizeof(std::uint32_t));
    keys.enterPending = true;
}

// The box reads the key's keysym as the keymap gives it, Shift included.
void KeyToBox(std::uint32_t code, bool pressed) {
    const WPARAM virtualKey = VirtualKeyOfCode(code);
    if (virtualKey != 0 && virtualKey <= 0xFF) keys.down[virtualKey] = pressed;
    if (keys.state == nullptr) return;
    const xkb_keysym_t keysym = xkb_state_key_get_one_sym(keys.state, code + evdevOffset);
    const bool shift = xkb_state_mod_name_is_active(keys.state, XKB_MOD_NAME_SHIFT, XKB_STATE_MODS_EFFECTIVE) > 0;
    layerWatchers.boxKey(code, keysym, shift, pressed);
}

// The box's keys change the program's key state as a window's do. A key held when
// the box gets the keyboard that was down before (the answer to the box before,
// say) is no answer until let go and pressed again; one that was not is pressed now.
void BoxTakesKeysHeldAtEnter() {
    std::vector<std::uint32_t> downBefore;
    for (const std::uint32_t code : keys.heldAtEnter) {
        const WPARAM virtualKey = VirtualKeyOfCode(code);
        if (virtualKey != 0 && virtualKey <= 0xFF && keys.down[virtualKey]) downBefore.push_back(code);
    }
    layerWatchers.boxGetsKeyboard(downBefore);
    for (const std::uint32_t code : keys.heldAtEnter) {
        if (std::find(downBefore.begin(), downBefore.end(), code) == downBefore.end()) KeyToBox(code, true);
    }
    keys.heldAtEnter.clear();
}

void TakeKeysHeldAtEnter() {
    keys.enterPending = false;
    if (keys.box) {
        BoxTakesKeysHeldAtEnter();
        return;
    }
    std::array<bool, 256> stillHeld{};
    for (const std::uint32_t code : keys.heldAtEnter) {
        const WPARAM virtualKey = VirtualKeyOfCode(code);
        if (virtualKey == 0 || virtualKey > 0xFF) continue;
        stillHeld[virtualKey] = true;
        if (!keys.down[virtualKey]) Press(code);
    }
    keys.heldAtEnter.clear();
    for (std::size_t virtualKey = 1; virtualKey < keys.down.size(); ++virtualKey) {
        if (keys.down[virtualKey] && !stillHeld[virtualKey]) {
            PostKey(0, virtualKey, false, true);
            keys.down[virtualKey] = false;
        }
    }
}

// The repeat stops when the keyboard leaves; what is held stays down for the
// program until the keyboard comes back and says otherwise.
void Leave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {
    keys.box = false;
    if (keys.window != nullptr) AddPending(Pending::Deactivate, QueuedMessage{keys.window, 0, 0, 0});
    keys.window = nullptr;
    keys.repeating = false;
    keys.enterPending = false;
}

void Key(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t code, std::uint32_t state) {
    NoteUserInput();
    if (keys.enterPending) TakeKeysHeldAtEnter();  // a compositor that sent no modifiers
    if (keys.box) {
        KeyToBox(code, state == WL_KEYBOARD_KEY_STATE_PRESSED);
        return;
    }
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED) {
        Press(code);
    } else {
        Release(code);
    }
}

void Modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
               std::uint32_t locked, std::uint32_t group) {
    if (keys.state != nullptr) xkb_state_update_mask(keys.state, depressed, latched, locked, 0, 0, group);
    if (keys.enterPending) TakeKeysHeldAtEnter();
}

void RepeatInfo(void*, wl_keyboard*, int32_t rate, int32_t delay) {
    keys.repeatRate = std::max(rate, 0);
    keys.repeatDelay = std::max(delay, 0);
    if (keys.repeatRate == 0) keys.repeating = false;
}

const wl_keyboard_listener keyboardListener = {Keymap, Enter, Leave, Key, Modifiers, RepeatInfo};

}  // namespace

HWND KeyboardWindow() { return keys.window; }

void StartKeyboard(wl_seat* seat, std::uint32_t capabilities) {
    const bool hasKeyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (hasKeyboard && keys.keyboard == nullptr) {
        if (keys.context == nullptr) keys.context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        keys.keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(keys.keyboard, &keyboardListener, nullptr);
    } else if (!hasKeyboard && keys.keyboard != nullptr) {
        // A seat that loses its keyboard (a virtual one's client ends) leaves the
        // window focused, as an unplugged keyboard leaves a Win32 window active.
        wl_keyboard_destroy(keys.keyboard);
        keys.keyboard = nullptr;
        keys.window = nullptr;
        keys.box = false;
        keys.repeating = false;
        keys.enterPending = false;
    }
}

void StopKeyRepeat() { keys.repeating = false; }

// Win32 repeats a held key as key-downs with the previous-state bit set, at the
// rate and after the delay the compositor gives.
void RepeatKeys(Clock::time_point now) {
    if (!keys.repeating || keys.window == nullptr || now < keys.nextRepeat || keys.repeatRate <= 0) return;
    const auto interval = std::chrono::microseconds(1000000 / keys.repeatRate);
    const WPARAM virtualKey = VirtualKeyOfCode(keys.repeatCode);
    if (virtualKey != 0 && virtualKey <= 0xFF) PostKey(keys.repeatCode, virtualKey, true, true);
    keys.nextRepeat += interval;
    // A program that did not look for a while gets one repeat, not a burst.
    if (keys.nextRepeat < now) keys.nextRepeat = now + interval;
}

std::uint32_t CharacterOf(WPARAM virtualKey, LPARAM) {
    if (virtualKey <= 0xFF && keys.characterKnown[virtualKey]) {
        const std::uint32_t character = keys.characters[virtualKey];
        return character == 0x7F ? 0 : character;  // Delete makes no character on Win32
    }
    if (virtualKey == 0x08 || virtualKey == 0x09 || virtualKey == 0x0D || virtualKey == VK_ESCAPE ||
        virtualKey == 0x20 || (virtualKey >= '0' && virtualKey <= '9')) {
        return static_cast<std::uint32_t>(virtualKey);
    }
    if (virtualKey >= 'A' && virtualKey <= 'Z') return static_cast<std::uint32_t>(virtualKey - 'A' + 'a');
    return 0;
}

}  // namespace wayland
