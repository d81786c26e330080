// The scripted layer itself: the window system's rules it must enforce so that it
// is never looser than the real layer, and its guard against endless loops.
#include "tests/contract/contract_fixture.h"

namespace {

// The helpers below hand back the raw result of the call, zero or null on failure, so a test can
// expect either outcome.
class ScriptedLayerTest : public ContractTest {
protected:
    // The class belongs to the scripted module instance, and UnregisterClassW must be given that
    // same instance to remove it. The program's own HandleWindowMessage serves as the window
    // procedure, so messages sent to these windows reach the real code.
    static ATOM Register(LPCWSTR name) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = HandleWindowMessage;
        windowClass.hInstance = scripted::ModuleInstance();
        windowClass.lpszClassName = name;
        return RegisterClassW(&windowClass);
    }
    static HWND Create(LPCWSTR className, DWORD style = WS_OVERLAPPEDWINDOW) {
        return CreateWindowExW(0, className, u"t", style, 0, 0, 100, 100, nullptr, nullptr, scripted::ModuleInstance(),
                               nullptr);
    }
};

TEST_F(ScriptedLayerTest, AClassNameIsRegisteredOnceWhateverItsCase) {
    EXPECT_NE(Register(u"OpenGl"), 0);
    EXPECT_EQ(Register(u"OPENGL"), 0);
    // A third spelling finds the class registered as "OpenGl", and since that was the one
    // registration, the next call has nothing left to remove.
    EXPECT_EQ(UnregisterClassW(u"openGL", scripted::ModuleInstance()), TRUE);
    EXPECT_EQ(UnregisterClassW(u"OpenGl", scripted::ModuleInstance()), FALSE);
}

TEST_F(ScriptedLayerTest, WindowsNeedARegisteredClassAndKeepItRegisteredWhileTheyLive) {
    EXPECT_EQ(Create(u"Nothing"), nullptr);
    ASSERT_NE(Register(u"OpenGl"), 0);
    EXPECT_EQ(UnregisterClassW(u"OpenGl", nullptr), FALSE) << "another module's class";
    HWND window = Create(u"OpenGl");
    ASSERT_NE(window, nullptr);
    // The live window is what blocks this call: the same name and instance succeed below once the
    // window is destroyed.
    EXPECT_EQ(UnregisterClassW(u"OpenGL", scripted::ModuleInstance()), FALSE);
    EXPECT_EQ(DestroyWindow(window), TRUE);
    EXPECT_EQ(DestroyWindow(window), FALSE);
    EXPECT_EQ(GetDC(window), nullptr);
    EXPECT_EQ(UnregisterClassW(u"OpenGL", scripted::ModuleInstance()), TRUE);
}

TEST_F(ScriptedLayerTest, HandlesAreReleasedOnceAndAPixelFormatIsSetOnce) {
    ASSERT_NE(Register(u"OpenGl"), 0);
    HWND window = Create(u"OpenGl");
    HDC deviceContext = GetDC(window);
    ASSERT_NE(deviceContext, nullptr);
    PIXELFORMATDESCRIPTOR request{};
    request.nSize = sizeof request;
    request.nVersion = 1;
    EXPECT_EQ(wglCreateContext(deviceContext), nullptr) << "no pixel format yet";
    const int format = ChoosePixelFormat(deviceContext, &request);
    ASSERT_NE(format, 0);
    EXPECT_EQ(SetPixelFormat(deviceContext, format, &request), TRUE);
    EXPECT_EQ(SetPixelFormat(deviceContext, format, &request), TRUE);
    // The index only has to differ from the one already set: a format of 1 gives 2, and any other
    // gives 1. Setting the same format twice is accepted above, so the refusal comes from the
    // change.
    EXPECT_EQ(SetPixelFormat(deviceContext, format == 1 ? 2 : 1, &request), FALSE);

    HGLRC renderContext = wglCreateContext(deviceContext);
    ASSERT_NE(renderContext, nullptr);
    EXPECT_EQ(wglMakeCurrent(deviceContext, renderContext), TRUE);
    EXPECT_EQ(scripted::CurrentRenderContext(), renderContext);
    // The context is deselected before it is deleted, so the deletion is checked on a context that
    // is no longer current.
    EXPECT_EQ(wglMakeCurrent(nullptr, nullptr), TRUE);
    EXPECT_EQ(scripted::CurrentRenderContext(), nullptr);
    EXPECT_EQ(wglDeleteContext(renderContext), TRUE);
    EXPECT_EQ(wglDeleteContext(renderContext), FALSE);
    EXPECT_EQ(wglMakeCurrent(deviceContext, renderContext), FALSE);
    EXPECT_EQ(ReleaseDC(window, deviceContext), 1);
    EXPECT_EQ(ReleaseDC(window, deviceContext), 0);
}

TEST_F(ScriptedLayerTest, TracksTheDisplayModeAndTheCursorCounter) {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    mode.dmPelsWidth = 640;
    mode.dmPelsHeight = 480;
    mode.dmBitsPerPel = 16;
    EXPECT_EQ(ChangeDisplaySettingsW(&mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(scripted::CurrentDisplayMode(), (scripted::DisplayMode{640, 480, 16}));
    EXPECT_EQ(ChangeDisplaySettingsW(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(scripted::CurrentDisplayMode(), scripted::DesktopDisplayMode());
    // The other fields still describe the mode accepted above, so the missing structure size alone
    // must cause the refusal.
    mode.dmSize = 0;
    EXPECT_NE(ChangeDisplaySettingsW(&mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);

    // ShowCursor returns the counter after the change, so from 0 the calls give -1, -2 and -1
    // again.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
}

TEST_F(ScriptedLayerTest, AddsAFrameOnlyToWindowsWithACaptionOrBorder) {
    RECT popup = {0, 0, 640, 480};
    AdjustWindowRectEx(&popup, WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, FALSE, WS_EX_APPWINDOW);
    EXPECT_EQ(popup.right - popup.left, 640);
    EXPECT_EQ(popup.bottom - popup.top, 480);
    RECT framed = {0, 0, 640, 480};
    AdjustWindowRectEx(&framed, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_APPWINDOW | WS_EX_WINDOWEDGE);
    EXPECT_GT(framed.right - framed.left, 640);
    EXPECT_GT(framed.bottom - framed.top, 480);
    // The caption lies above the client area, so a rectangle whose client top is 0 must grow to a
    // negative top.
    EXPECT_LT(framed.top, 0);
}

TEST_F(ScriptedLayerTest, ALoopThatNeverEndsFailsInsteadOfHanging) {
    scripted::AnswerMessageBoxes({IDNO});
    scripted::SetPassLimit(50);
    EXPECT_THROW(RunApplication(), scripted::PassLimitExceeded);
    // The pass that breaks the limit is counted before the exception leaves: with a limit of 50,
    // the 51st pass throws.
    EXPECT_EQ(scripted::Passes(), 51);
}

TEST_F(ScriptedLayerTest, TheQuitMessageWaitsForThePostedMessagesBeforeIt) {
    // The quit request is made first on purpose: a plain first-in, first-out queue would return it
    // before WM_MOVE and fail here. The exit code 3 comes back in wParam, and taking the message
    // uses the request up, so the last peek finds nothing.
    PostQuitMessage(3);
    scripted::Post(WM_MOVE);
    MSG message{};
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_MOVE);
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 3u);
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
}

}  // namespace
