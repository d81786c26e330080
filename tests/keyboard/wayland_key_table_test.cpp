// The key table on the Wayland layer: a private headless sway, and keys from a
// virtual keyboard of the test's own that brings each layout's keymap as a user's
// keyboard does.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <atomic>
#include <functional>
#include <future>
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
        keyboard_ = VirtualKeyboard::Connect(sway->Socket(), table.layout, table.variant, &why);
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
TEST_F(WaylandKeyTableTest, FrenchLayout) { TypeTable(FrenchKeys()); }
TEST_F(WaylandKeyTableTest, GreekLayout) { TypeTable(GreekKeys()); }
TEST_F(WaylandKeyTableTest, DvorakLayout) { TypeTable(DvorakKeys()); }

const std::string boxAppId = "vorngl";

// A virtual keyboard with the case's layout: waits for the box to come up with the
// keyboard, then types the case's keys to it. False when no box came or its last key
// got no answer; a box left up is then closed through sway (its safe answer, No), so
// that the call showing it returns.
bool TypeToTheBox(const BoxAnswerCase& box, const std::atomic<bool>& answered) {
    std::string why;
    std::unique_ptr<VirtualKeyboard> keyboard = VirtualKeyboard::Connect(sway->Socket(), box.layout, box.variant, &why);
    if (!keyboard) ADD_FAILURE() << why;
    const auto boxHasTheKeyboard = [] {
        const auto view = sway->View(boxAppId);
        return view && view->focused;
    };
    const bool focused = keyboard && WaitUntil(boxHasTheKeyboard, Milliseconds(10000), Milliseconds(10));
    const bool typed = focused && TypeToBox(*keyboard, box, [&] { return answered.load(); });
    if (!typed && !answered) sway->Run("swaymsg '[app_id=\"" + boxAppId + "\"] kill' >/dev/null");
    return typed;
}

// The start question's box, shown by the layer as the program shows it, answered by
// Y and N where each layout has them.
TEST(WaylandBoxOnLayouts, YesAndNoWhereTheLayoutTypesThem) {
    for (const BoxAnswerCase& box : BoxAnswersOnLayouts()) {
        SCOPED_TRACE(box.name);
        // The box before is gone from sway's tree, so that its focus is not taken for this one's.
        ASSERT_TRUE(WaitUntil([] { return !sway->View(boxAppId); }, Milliseconds(10000), Milliseconds(10)));
        std::atomic<bool> answered{false};
        std::future<bool> typed = std::async(std::launch::async, TypeToTheBox, box, std::cref(answered));
        const int answer = wayland::MessageBoxW(nullptr, UTF16_TEXT("Would You Like To Run In FullScreen Mode?"),
                                                UTF16_TEXT("Start FullScreen"), MB_YESNO | MB_ICONQUESTION);
        answered = true;
        EXPECT_TRUE(typed.get()) << "the box got no answer from the keys";
        EXPECT_EQ(answer, box.answer);
    }
}

}  // namespace
}  // namespace vorntest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new vorntest::PrivateCompositor<vorntest::SwaySession>(vorntest::sway));
    return RUN_ALL_TESTS();
}
