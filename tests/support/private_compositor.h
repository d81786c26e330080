// One Wayland compositor of its own for a whole test program that calls the Wayland
// layer in-process: started before the first case, its socket the layer's
// WAYLAND_DISPLAY with no X display to fall back on, the layer connected to it
// before any case runs, and stopped after the last.
//
// Compositor is any session that starts by `static std::unique_ptr<Compositor>
// Start(std::string* why)` and names its socket by `Socket()` (a path, or a name in
// XDG_RUNTIME_DIR): vorntest::SwaySession, vorntest::WestonSession, or a compositor
// of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/wayland/wayland_layer.h"

namespace vorntest {

template <class Compositor>
class PrivateCompositor : public ::testing::Environment {
public:
    // `running` holds the compositor while the cases run, for them to drive.
    explicit PrivateCompositor(std::unique_ptr<Compositor>& running) : running_(running) {}

    void SetUp() override {
        std::string why;
        running_ = Compositor::Start(&why);
        ASSERT_TRUE(running_) << why;
        const std::string socket = running_->Socket();
        setenv("WAYLAND_DISPLAY", socket.c_str(), 1);
        unsetenv("DISPLAY");
        ASSERT_TRUE(wayland::Connect()) << "the layer cannot connect to " << socket;
    }
    void TearDown() override { running_.reset(); }

private:
    std::unique_ptr<Compositor>& running_;
};

// A test program's main: its cases, all of them on one compositor held in `running`.
template <class Compositor>
int RunAllTestsOnAPrivateCompositor(std::unique_ptr<Compositor>& running, int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new PrivateCompositor<Compositor>(running));
    return RUN_ALL_TESTS();
}

}  // namespace vorntest
