// The conformance cases on the Wayland layer: one private headless sway for the
// whole program, its socket the layer's WAYLAND_DISPLAY, and no X display at all.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "harness/sway_session.h"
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

}  // namespace conformance

int main(int argc, char** argv) { return vorntest::RunAllTestsOnAPrivateCompositor(conformance::session, argc, argv); }
