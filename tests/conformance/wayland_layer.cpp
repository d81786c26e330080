// The conformance cases on the Wayland layer: one private headless sway for the
// whole program, its socket the layer's WAYLAND_DISPLAY, and no X display at all;
// keys from a virtual keyboard of the cases' own, and wtype's to answer boxes.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "harness/sway_session.h"
#include "tests/keyboard/virtual_keyboard.h"
#include "platform/wayland/wayland_layer.h"
#include "tests/conformance/conformance_layer.h"
#include "tests/support/private_compositor.h"

namespace conformance {
namespace {

std::unique_ptr<vorntest::SwaySession> session;

std::future<bool> boxAnswer;

// Waits for the layer's box to come up with the keyboard, then presses Enter, held
// across the box's waits as a person holds it.
bool AnswerWithEnter() {
    const bool up = vorntest::WaitUntil(
        [] {
            const auto box = session->View("vorngl");
            return box && box->focused;
        },
        vorntest::Milliseconds(10000), vorntest::Milliseconds(50));
    // wtype brings a keyboard of its own: the lead lets the box take it before the
    // press, which would otherwise come as a key held when the keyboard came.
    return up && session->Run("wtype -s 300 -P Return -s 300 -p Return") == 0;
}

std::future<BoxClose> boxClose;

// sway's close is its kill command, which no client can take from a toplevel: it is
// offered whatever the box.
BoxClose CloseThenAnswer() {
    BoxClose closed;
    closed.found = vorntest::WaitUntil(
        [] {
            const auto box = session->View("vorngl");
            return box && box->focused;
        },
        vorntest::Milliseconds(10000), vorntest::Milliseconds(50));
    closed.closeOffered = true;
    if (closed.found) session->Run("swaymsg '[app_id=\"vorngl\"] kill' >/dev/null");
    return closed;
}

// One keyboard of the cases' own on sway's seat for the whole program, from its start,
// so that the layer's windows have a keyboard before any case holds a key.
std::unique_ptr<vorntest::VirtualKeyboard> keyboard;

// The evdev codes of the keys the cases type, on the keyboard's US layout.
unsigned int EvdevCodeOf(WPARAM virtualKey) {
    static const unsigned int letters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                             49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    if (virtualKey == VK_ESCAPE) return 1;
    if (virtualKey == VK_RETURN) return 28;
    if (virtualKey >= 'A' && virtualKey <= 'Z') return letters[virtualKey - 'A'];
    return 0;
}

bool KeyboardIsWith(const std::string& title) {
    const std::string query = "swaymsg -t get_tree | jq -r --arg title '" + title +
                              "' 'first(.. | objects | select(.name? == $title and .focused == true)) | .name'";
    return !session->Output(query).empty();
}

std::future<bool> boxTyping;

// Once the box has the keyboard (and, with repeatsFirst, sway's repeat delay has
// passed), the held key is let go and the other typed, held across the box's waits
// as a person holds it.
bool ReleaseThenType(WPARAM held, bool repeatsFirst, WPARAM typed) {
    const bool up = vorntest::WaitUntil([] { return KeyboardIsWith(keyBoxCaption); }, vorntest::Milliseconds(10000),
                                        vorntest::Milliseconds(50));
    if (!up) return false;
    if (repeatsFirst) std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    keyboard->Release(EvdevCodeOf(held));
    keyboard->Press(EvdevCodeOf(typed));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    keyboard->Release(EvdevCodeOf(typed));
    return true;
}

}  // namespace

Layer LayerUnderTest() { return Layer::Wayland; }

void StartCase() {}

ScreenSize DesktopSize() {
    return ScreenSize{static_cast<DWORD>(session->OutputWidth()), static_cast<DWORD>(session->OutputHeight())};
}

Frame OverlappedWindowFrame() { return Frame{0, 0, 0}; }

void LetTimePass(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

bool AnswerNextMessageBox() {
    boxAnswer = std::async(std::launch::async, AnswerWithEnter);
    return true;
}

bool MessageBoxWasAnswered() { return boxAnswer.valid() && boxAnswer.get(); }

bool CloseNextMessageBox() {
    boxClose = std::async(std::launch::async, CloseThenAnswer);
    return true;
}

BoxClose MessageBoxClosed() { return boxClose.valid() ? boxClose.get() : BoxClose{}; }

bool HoldKey(WPARAM virtualKey) {
    if (keyboard == nullptr || EvdevCodeOf(virtualKey) == 0) return false;
    keyboard->Press(EvdevCodeOf(virtualKey));
    return true;
}

bool ReleaseKey(WPARAM virtualKey) {
    if (keyboard == nullptr || EvdevCodeOf(virtualKey) == 0) return false;
    keyboard->Release(EvdevCodeOf(virtualKey));
    return true;
}

bool HasTheKeyboard(const char* title) { return KeyboardIsWith(title); }

// The layer repeats a held key by itself, at the compositor's rate and delay.
void RepeatHeldKeys() {}

bool ReleaseThenTypeInNextMessageBox(WPARAM held, bool repeatsFirst, WPARAM typed) {
    if (keyboard == nullptr || EvdevCodeOf(held) == 0 || EvdevCodeOf(typed) == 0) return false;
    boxTyping = std::async(std::launch::async, ReleaseThenType, held, repeatsFirst, typed);
    return true;
}

bool TypedInMessageBox() { return boxTyping.valid() && boxTyping.get(); }

}  // namespace conformance

namespace conformance {
namespace {

// After the compositor's start: the layer connects to it, then the keyboard comes.
class CasesKeyboard : public ::testing::Environment {
public:
    void SetUp() override {
        std::string why;
        keyboard = vorntest::VirtualKeyboard::Connect(session->Socket(), "us", "", &why);
        ASSERT_TRUE(keyboard) << why;
    }
    void TearDown() override { keyboard.reset(); }
};

}  // namespace
}  // namespace conformance

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new vorntest::PrivateCompositor<vorntest::SwaySession>(conformance::session));
    ::testing::AddGlobalTestEnvironment(new conformance::CasesKeyboard());
    return RUN_ALL_TESTS();
}
