// A keyboard of the test's own on a compositor's seat (zwp_virtual_keyboard_v1):
// the keymap xkb compiles for a layout of a PC keyboard, uploaded as a user's
// keyboard brings it, then evdev key events with the modifiers they make, as the
// compositor's own keyboard would send them. Its own connection to the compositor.
#pragma once

#include <memory>
#include <string>

#include "tests/keyboard/key_table.h"

namespace vorntest {

class VirtualKeyboard : public TestKeyboard {
public:
    // Null (with a reason in *why) when the compositor at `socket` has no virtual
    // keyboards or xkb cannot compile the layout (rules evdev, model pc105).
    static std::unique_ptr<VirtualKeyboard> Connect(const std::string& socket, const std::string& layout,
                                                    std::string* why);
    ~VirtualKeyboard() override;
    VirtualKeyboard(const VirtualKeyboard&) = delete;
    VirtualKeyboard& operator=(const VirtualKeyboard&) = delete;

    void Press(unsigned int evdevCode) override { Send(evdevCode, true); }
    void Release(unsigned int evdevCode) override { Send(evdevCode, false); }
    bool NumLockOn() override;

    struct Connection;  // its Wayland objects and its xkb state

private:
    explicit VirtualKeyboard(std::unique_ptr<Connection> connection);
    void Send(unsigned int evdevCode, bool down);

    std::unique_ptr<Connection> connection_;
};

}  // namespace vorntest
