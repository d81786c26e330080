// The conformance cases on the Wayland layer: one private headless sway for the
// whole program, its socket the layer's WAYLAND_DISPLAY, and no X display at all.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>

#include "harness/sway_session.h"
#include "platform/wayland/wayland_layer.h"
#include "tests/conformance/conformance_layer.h"

namespace conformance {
namespace {

std::unique_ptr<vorntest::SwaySession> session;

class PrivateCompositor : public ::testing::Environment {
public:
    void SetUp() override {
        std::string why;
        session = vorntest::SwaySession::Start(&why);
        ASSERT_TRUE(session) << why;
        // Before the layer connects: the compositor by its path, and no X server to fall back on.
        setenv("WAYLAND_DISPLAY", session->Socket().c_str(), 1);
        unsetenv("DISPLAY");
        ASSERT_TRUE(wayland::Connect()) << "the layer cannot connect to " << session->Socket();
    }
    void TearDown() override { session.reset(); }
};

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
    return up && session->Run("wtype -P Return -s 300 -p Return") == 0;
}

}  // namespace

Layer LayerUnderTest() { return Layer::Wayland; }

void StartCase() {}

ScreenSize DesktopSize() {
    return ScreenSize{static_cast<DWORD>(session->OutputWidth()), static_cast<DWORD>(session->OutputHeight())};
}

Frame OverlappedWindowFrame() { return Frame{0, 0, 0}; }

bool AnswerNextMessageBox() {
    boxAnswer = std::async(std::launch::async, AnswerWithEnter);
    return true;
}

bool MessageBoxWasAnswered() { return boxAnswer.valid() && boxAnswer.get(); }

}  // namespace conformance

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new conformance::PrivateCompositor());
    return RUN_ALL_TESTS();
}
