// The seat's keyboard: key messages from the keymap's keysyms (so that the layout
// is respected and a virtual keyboard's made-up keycodes still give the right keys),
// read here and turned into Win32's by the model (platform/win32_model/keyboard.h),
// and Win32's key repeat made on the client side.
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
#include "platform/win32_model/keyboard.h"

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
    std::array<std::uint32_t, 256> downCode{};  // by virtual key: the evdev code that pressed it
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

constexpr std::uint32_t evdevOffset = win32_model::evdevToKeycode;

// What the key is (its first level in the active layout) and what it types with the
// modifiers and locks of the moment: the model decides from both.
WPARAM VirtualKeyOfCode(std::uint32_t evdev) {
    if (keys.keymap == nullptr || keys.state == nullptr) return 0;
    const xkb_keycode_t key = evdev + evdevOffset;
    const xkb_layout_index_t layout = xkb_state_key_get_layout(keys.state, key);
    const xkb_keysym_t* syms = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(keys.keymap, key, layout == XKB_LAYOUT_INVALID ? 0 : layout,
                                                       0, &syms);
    const win32_model::KeyReading reading{evdev, count > 0 ? syms[0] : XKB_KEY_NoSymbol,
                                          xkb_state_key_get_one_sym(keys.state, key)};
    return win32_model::VirtualKeyOf(reading);
}

bool ModifierActive(const char* name) {
    return keys.state != nullptr && xkb_state_mod_name_is_active(keys.state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
}

// The modifiers are the ones before this key: the compositor sends a key's own
// change of them after it.
void PostKey(std::uint32_t evdev, WPARAM virtualKey, bool pressed, bool previous) {
    if (keys.window == nullptr) return;
    const win32_model::KeyStroke stroke{evdev, virtualKey, pressed, previous, ModifierActive(XKB_MOD_NAME_ALT),
                                        ModifierActive(XKB_MOD_NAME_CTRL)};
    const win32_model::KeyMessage message = win32_model::KeyMessageOf(stroke);
    AddPending(Pending::Post, QueuedMessage{keys.window, message.message, message.virtualKey, message.keyData});
}

// What the key types, for its key-downs' characters, and the repeat that follows it
// while it is held, as Win32's typematic repeat reaches whichever window has the focus.
void HoldDown(std::uint32_t evdev, WPARAM virtualKey) {
    const xkb_keycode_t key = evdev + evdevOffset;
    keys.characters[virtualKey] = keys.state != nullptr ? xkb_state_key_get_utf32(keys.state, key) : 0;
    keys.characterKnown[virtualKey] = true;
    keys.down[virtualKey] = true;
    keys.downCode[virtualKey] = evdev;
    if (keys.repeatRate > 0 && keys.keymap != nullptr && xkb_keymap_key_repeats(keys.keymap, key)) {
        keys.repeating = true;
        keys.repeatCode = evdev;
        keys.nextRepeat = Clock::now() + std::chrono::milliseconds(keys.repeatDelay);
    }
}

void Press(std::uint32_t evdev) {
    const WPARAM virtualKey = VirtualKeyOfCode(evdev);
    if (virtualKey == 0 || virtualKey > 0xFF) return;
    PostKey(evdev, virtualKey, true, keys.down[virtualKey]);
    HoldDown(evdev, virtualKey);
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

// The key state is the program's, as Win32 keeps it for the thread, not a window's.
// A key held when the keyboard comes to a window went down while the keyboard was
// elsewhere (another window of the program's, another program, the terminal that
// started it): Win32 gives the window no key-down for it, only what the key does from
// then on, its repeats (the previous-state bit set) and its release. One that was
// down but is held no more was released meanwhile. The modifiers come in the event
// after the enter: the held keys wait for them, so that a repeat of F4 held with Alt
// makes a system key.
void Enter(void*, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array* held) {
    keys.box = layerWatchers.isBoxSurface(surface);
    keys.window = keys.box ? nullptr : WindowOfSurface(surface);
    if (keys.window == nullptr && !keys.box) return;
    if (keys.window != nullptr) AddPending(Pending::Activate, QueuedMessage{keys.window, 0, 0, 0});
    const std::uint32_t* codes = static_cast<const std::uint32_t*>(held->data);
    keys.heldAtEnter.assign(codes, codes + held->size / sizeof(std::uint32_t));
    keys.enterPending = true;
}

// The box reads the key's keysym as the keymap gives it, Shift included, and its
// virtual key.
void KeyToBox(std::uint32_t code, bool pressed) {
    const WPARAM virtualKey = VirtualKeyOfCode(code);
    if (virtualKey != 0 && virtualKey <= 0xFF) keys.down[virtualKey] = pressed;
    if (keys.state == nullptr) return;
    const xkb_keysym_t keysym = xkb_state_key_get_one_sym(keys.state, code + evdevOffset);
    const bool shift = xkb_state_mod_name_is_active(keys.state, XKB_MOD_NAME_SHIFT, XKB_STATE_MODS_EFFECTIVE) > 0;
    layerWatchers.boxKey(code, keysym, virtualKey, shift, pressed);
}

// The box's keys change the program's key state as a window's do. The box answers
// only a key that goes down while it has the keyboard: one held when it gets it (the
// answer to the box before, the Enter that started the program) is no answer until
// let go and pressed again.
void BoxTakesKeysHeldAtEnter() {
    for (const std::uint32_t code : keys.heldAtEnter) {
        const WPARAM virtualKey = VirtualKeyOfCode(code);
        if (virtualKey != 0 && virtualKey <= 0xFF) keys.down[virtualKey] = true;
    }
    layerWatchers.boxGetsKeyboard(keys.heldAtEnter);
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
        HoldDown(code, virtualKey);
    }
    keys.heldAtEnter.clear();
    for (std::size_t virtualKey = 1; virtualKey < keys.down.size(); ++virtualKey) {
        if (keys.down[virtualKey] && !stillHeld[virtualKey]) {
            PostKey(keys.downCode[virtualKey], virtualKey, false, true);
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
        return win32_model::CharacterOfTypedText(virtualKey, keys.characters[virtualKey]);
    }
    return win32_model::CharacterOfVirtualKey(virtualKey);
}

}  // namespace wayland
