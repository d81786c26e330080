// With no X display to open, every call of the layer fails as Win32 fails, and
// nothing crashes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/win32.h"

namespace {

// Gives the class a valid procedure, so that its refusal cannot be put down to a missing one.
LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(NoDisplayTest, WindowCallsFailAndTheQueueStillWorks) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = Procedure;
    windowClass.lpszClassName = u"OpenGl";
    EXPECT_EQ(RegisterClassW(&windowClass), 0);
    // Names the class that was refused just above.
    EXPECT_EQ(CreateWindowExW(0, u"OpenGl", u"t", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                              nullptr),
              nullptr);
    // On Win32 a null window means the whole screen, so null here stands for having no screen.
    EXPECT_EQ(GetDC(nullptr), nullptr);
    PIXELFORMATDESCRIPTOR request = {};
    EXPECT_EQ(ChoosePixelFormat(nullptr, &request), 0);
    EXPECT_FALSE(SetPixelFormat(nullptr, 1, &request));
    EXPECT_EQ(wglCreateContext(nullptr), nullptr);
    EXPECT_FALSE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_FALSE(wglDeleteContext(nullptr));
    EXPECT_FALSE(SwapBuffers(nullptr));
    EXPECT_EQ(ReleaseDC(nullptr, nullptr), 0);
    EXPECT_FALSE(DestroyWindow(nullptr));
    EXPECT_FALSE(ShowWindow(nullptr, SW_SHOW));
    EXPECT_FALSE(SetForegroundWindow(nullptr));
    EXPECT_EQ(SetFocus(nullptr), nullptr);
    EXPECT_FALSE(UnregisterClassW(u"OpenGl", nullptr));
    EXPECT_EQ(LoadIconW(nullptr, IDI_WINLOGO), nullptr);
    // This is a count, not an error code: it starts at 0 and one hide takes it to -1.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_NE(GetModuleHandleW(nullptr), nullptr) << "the module is the kernel's, not the display's";

    MSG message;
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    PostQuitMessage(0);
    // Asserted rather than expected, because the next line reads a message that only a successful
    // call fills in.
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_QUIT);
}

}  // namespace

int main(int argc, char** argv) {
    // Done before any test runs, so that a DISPLAY inherited from the desktop cannot give the
    // layer a server.
    unsetenv("DISPLAY");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
