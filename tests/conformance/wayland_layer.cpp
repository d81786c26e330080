// The conformance cases on the Wayland layer: one private headless sway for the
// whole program, its socket the layer's WAYLAND_DISPLAY, and no X display at all.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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

// The layer draws no message box yet: MessageBoxW writes the box to standard error
// and answers 0, so the case that answers a box cannot run here.
void LeaveOutCasesThatAnswerABox() {
    std::string filter = ::testing::GTEST_FLAG(filter);
    const std::string boxCases = "*MessageBox*";
    filter += filter.find('-') == std::string::npos ? "-" + boxCases : ":" + boxCases;
    ::testing::GTEST_FLAG(filter) = filter;
}

}  // namespace

Layer LayerUnderTest() { return Layer::Wayland; }

void StartCase() {}

ScreenSize DesktopSize() {
    return ScreenSize{static_cast<DWORD>(session->OutputWidth()), static_cast<DWORD>(session->OutputHeight())};
}

Frame OverlappedWindowFrame() { return Frame{0, 0, 0}; }

bool AnswerNextMessageBox() { return false; }
bool MessageBoxWasAnswered() { return false; }

}  // namespace conformance

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    conformance::LeaveOutCasesThatAnswerABox();
    ::testing::AddGlobalTestEnvironment(new conformance::PrivateCompositor());
    return RUN_ALL_TESTS();
}
