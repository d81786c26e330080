// The key table on the Wayland layer: a private headless sway, and keys from a
// virtual keyboard of the test's own that brings each layout's keymap as a user's
// keyboard does.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <memory>
#include <string>

#include "harness/child_process.h"
#include "harness/sway_session.h"
#include "platform/wayland/wayland_layer.h"
#include "tests/keyboard/key_table.h"
#include "tests/keyboard/virtual_keyboard.h"
#include "tests/support/private_compositor.h"
#include "tests/wayland/wayland_gl_window.h"

namespace vorntest {
namespace {

std::unique_ptr<SwaySession> sway;

const WCHAR* const className = UTF16_TEXT("KeyTable");
const std::string appId = "KeyTable";

class WaylandKeyTableTest : public ::testing::Test {
protected:
    void TearDown() override {
        keyboard_.reset();
        wayland::wglMakeCurrent(nullptr, nullptr);
        if (window_.context != nullptr) wayland::wglDeleteContext(window_.context);
        if (window_.window != nullptr) wayland::DestroyWindow(window_.window);
        wayland::UnregisterClassW(className, nullptr);
    }

    // A window of the layer that sway shows and gives the keyboard, drawn until then,
    // and the virtual keyboard with the layout's keymap.
    void TypeTable(const LayoutTable& table) {
        WNDCLASSW windowClass{};
        windowClass.style = CS_OWNDC;
        windowClass.lpfnWndProc = wayland::DefWindowProcW;
        windowClass.hInstance = wayland::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = className;
        ASSERT_NE(wayland::RegisterClassW(&windowClass), 0);
        OpenWaylandGlWindow(className, UTF16_TEXT("Key table"), WS_OVERLAPPEDWINDOW, window_);
        if (HasFatalFailure()) return;
        const bool focused = WaitUntil(
            [&] {
                DrawFrame();
                const auto view = sway->View(appId);
                return view && view->focused;
            },
            Milliseconds(10000), Milliseconds(10));
        ASSERT_TRUE(focused) << "sway never gave the window the keyboard";
        std::string why;
        keyboard_ = VirtualKeyboard::Connect(sway->Socket(), table.layout, &why);
        ASSERT_TRUE(keyboard_) << why;
        ExpectKeysAsWin32GivesThem(*keyboard_, table);
    }

    void DrawFrame() {
        MSG message;
        while (wayland::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) wayland::DispatchMessageW(&message);
        glClearColor(0.0f, 0.0f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        wayland::SwapBuffers(window_.deviceContext);
    }

    WaylandGlWindow window_;
    std::unique_ptr<VirtualKeyboard> keyboard_;
};

TEST_F(WaylandKeyTableTest, UsPcKeyboard) { TypeTable(UsPcKeyboard()); }
TEST_F(WaylandKeyTableTest, RussianLayout) { TypeTable(RussianKeys()); }
TEST_F(WaylandKeyTableTest, GermanLayout) { TypeTable(GermanKeys()); }

}  // namespace
}  // namespace vorntest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new vorntest::PrivateCompositor<vorntest::SwaySession>(vorntest::sway));
    return RUN_ALL_TESTS();
}
