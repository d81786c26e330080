/*
 * Types evdev key codes into a Wayland compositor through its virtual keyboard protocol, keeping
 * an xkb state beside them to work out the modifiers. Connect binds the seat and the manager,
 * compiles the layout into a keymap, uploads it and only then hands out a keyboard, so no key can
 * precede its keymap. Each press or release then goes through Send, which updates the local xkb
 * state and reports key and modifiers from it. NumLockOn reads that same state, so it answers for
 * the keys sent here and asks the compositor nothing.
 */
#include "tests/keyboard/virtual_keyboard.h"

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace vorntest {

// Owns all that one keyboard needs. Every pointer starts null, so a connection abandoned halfway
// through Connect is torn down by the same destructor as a complete one.
struct VirtualKeyboard::Connection {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;

    ~Connection() {
        if (state != nullptr) xkb_state_unref(state);
        if (keymap != nullptr) xkb_keymap_unref(keymap);
        if (context != nullptr) xkb_context_unref(context);
        // Wayland objects go before the display they belong to, as disconnecting frees the
        // connection their destroy requests travel on.
        if (keyboard != nullptr) zwp_virtual_keyboard_v1_destroy(keyboard);
        if (manager != nullptr) zwp_virtual_keyboard_manager_v1_destroy(manager);
        if (seat != nullptr) wl_seat_destroy(seat);
        if (registry != nullptr) wl_registry_destroy(registry);
        if (display != nullptr) {
            wl_display_roundtrip(display);  // the keyboard's end reaches the compositor
            wl_display_disconnect(display);
        }
    }
};

namespace {

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* connection = static_cast<VirtualKeyboard::Connection*>(data);
    // Runs once for each global the compositor announces. Only the first seat is kept; a later one
    // is ignored.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && connection->seat == nullptr) {
        connection->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
        connection->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    }
}
// Does nothing, but has to exist: libwayland aborts on an event whose listener entry is null.
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener = {Global, GlobalRemove};

// The keymap's text in a sealed memory file, as a compositor passes its own.
int KeymapFile(xkb_keymap* keymap, uint32_t* size) {
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    if (text == nullptr) return -1;
    *size = static_cast<uint32_t>(std::strlen(text) + 1);  // the terminating NUL is part of it
    const int fd = memfd_create("key-table-keymap", MFD_CLOEXEC);
    // A short write counts as failure too, since a truncated keymap would not parse.
    const bool written = fd >= 0 && write(fd, text, *size) == static_cast<ssize_t>(*size);
    std::free(text);
    if (!written && fd >= 0) close(fd);
    return written ? fd : -1;
}

constexpr unsigned int evdevToKeycode = 8;  // xkb keycode = evdev code + 8

uint32_t Milliseconds() {
    using namespace std::chrono;
    // Cut to the protocol's 32 bits, so it wraps after about 49.7 days; the starting point is
    // arbitrary.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

std::unique_ptr<VirtualKeyboard> VirtualKeyboard::Connect(const std::string& socket, const std::string& layout,
                                                          std::string* why) {
    auto fail = [&](const std::string& reason) {
        if (why != nullptr) *why = reason;
        return std::unique_ptr<VirtualKeyboard>();
    };
    auto connection = std::make_unique<Connection>();
    connection->display = wl_display_connect(socket.c_str());
    if (connection->display == nullptr) return fail("cannot connect to " + socket);
    connection->registry = wl_display_get_registry(connection->display);
    // The listener keeps this raw pointer. It stays valid when the unique_ptr is moved into the
    // keyboard, because the Connection itself does not move.
    wl_registry_add_listener(connection->registry, &registryListener, connection.get());
    // Waits until the registry's announcements have arrived and Global has filled in seat and
    // manager, which are tested next.
    wl_display_roundtrip(connection->display);
    if (connection->seat == nullptr || connection->manager == nullptr) {
        return fail("the compositor offers no seat or no zwp_virtual_keyboard_manager_v1");
    }

    connection->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names = {"evdev", "pc105", layout.c_str(), "", ""};
    connection->keymap = connection->context == nullptr
                             ? nullptr
                             : xkb_keymap_new_from_names(connection->context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (connection->keymap == nullptr) return fail("xkb cannot compile the layout " + layout);
    connection->state = xkb_state_new(connection->keymap);
    uint32_t size = 0;
    const int fd = KeymapFile(connection->keymap, &size);
    if (connection->state == nullptr || fd < 0) return fail("cannot hand over the keymap of " + layout);

    connection->keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(connection->manager,
                                                                                    connection->seat);
    zwp_virtual_keyboard_v1_keymap(connection->keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, size);
    close(fd);  // sent: the compositor has its own copy
    // A protocol error raised by the requests above shows here as a negative result, instead of at
    // the first key.
    if (wl_display_roundtrip(connection->display) < 0) return fail("the compositor refused the virtual keyboard");
    return std::unique_ptr<VirtualKeyboard>(new VirtualKeyboard(std::move(connection)));
}

VirtualKeyboard::VirtualKeyboard(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

// Defaulted here, where Connection is complete, as unique_ptr must see the whole type to delete
// it.
VirtualKeyboard::~VirtualKeyboard() = default;

// A key, then the modifiers as the key has left them (a lock toggled, a Shift held),
// as a compositor's own keyboard sends them: the compositor keeps no state for it.
void VirtualKeyboard::Send(unsigned int evdevCode, bool down) {
    Connection& c = *connection_;
    // Comes before the modifiers are serialized, so they include this key's effect. Num Lock,
    // evdev 69, is keycode 77 to xkb, while the protocol's key event below carries 69 itself.
    xkb_state_update_key(c.state, evdevCode + evdevToKeycode, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    zwp_virtual_keyboard_v1_key(c.keyboard, Milliseconds(), evdevCode,
                                down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    zwp_virtual_keyboard_v1_modifiers(c.keyboard, xkb_state_serialize_mods(c.state, XKB_STATE_MODS_DEPRESSED),
                                      xkb_state_serialize_mods(c.state, XKB_STATE_MODS_LATCHED),
                                      xkb_state_serialize_mods(c.state, XKB_STATE_MODS_LOCKED),
                                      xkb_state_serialize_layout(c.state, XKB_STATE_LAYOUT_EFFECTIVE));
    // Requests are only buffered until flushed; without this the key could sit here while the
    // caller waits for its message.
    wl_display_flush(c.display);
}

bool VirtualKeyboard::NumLockOn() {
    // A keymap without the modifier gives -1, which counts as off. A new state has no locks, so
    // each connection starts with NumLock off.
    return xkb_state_mod_name_is_active(connection_->state, XKB_MOD_NAME_NUM, XKB_STATE_MODS_LOCKED) > 0;
}

}  // namespace vorntest
