#include "window/render_window.h"

#include "platform/fpu_control.h"
#include "scene/scene.h"
#include "scene/scene_input.h"
#include "window/app_state.h"

namespace {

// Registration and creation say "OpenGl", teardown "OpenGL": class names are
// compared without regard to case, so both name the one class.
const WCHAR windowClassName[] = UTF16_TEXT("OpenGl");
const WCHAR unregisterClassName[] = UTF16_TEXT("OpenGL");

const WCHAR errorCaption[] = UTF16_TEXT("Error");
const WCHAR shutdownCaption[] = UTF16_TEXT(" Shutdown Error");

constexpr DWORD fullScreenExtendedStyle = WS_EX_APPWINDOW;
// OpenGL windows on Win32 need both clip styles, which keep drawing out of sibling and child
// windows.
constexpr DWORD fullScreenStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr DWORD windowedExtendedStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
constexpr DWORD windowedStyle = WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

constexpr int depthBufferBits = 16;

void ReportSetupError(LPCWSTR text, UINT icon) { MessageBoxW(nullptr, text, errorCaption, MB_OK | icon); }

// Reports a creation failure that comes after the class is registered and the
// display mode settled: everything built so far is released first.
bool FailAfterTeardown(LPCWSTR text) {
    // Comes before the box, so that the user reads it on the restored desktop with the cursor
    // back.
    CloseRenderWindow();
    ReportSetupError(text, MB_ICONWARNING);
    return false;
}

bool RegisterWindowClass() {
    WNDCLASSW windowClass = {};
    // CS_OWNDC gives the window one device context for its whole life, so the pixel format and
    // rendering context stay tied to the same one.
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = HandleWindowMessage;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(nullptr, IDI_WINLOGO);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // With no brush Windows does not erase the background, which would flicker between OpenGL
    // frames.
    windowClass.hbrBackground = nullptr;
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = windowClassName;
    return RegisterClassW(&windowClass) != 0;
}

// Switches the display for a fullscreen window. When the mode is refused the user
// may take windowed mode instead, which clears AppState.fullScreen; false means
// the program should close.
bool SettleDisplayMode(int width, int height, int bits) {
    if (!AppState.fullScreen) {
        return true;
    }
    DEVMODEW modeRequest = {};
    modeRequest.dmSize = sizeof(modeRequest);
    modeRequest.dmPelsWidth = static_cast<DWORD>(width);
    modeRequest.dmPelsHeight = static_cast<DWORD>(height);
    modeRequest.dmBitsPerPel = static_cast<DWORD>(bits);
    // Only the members named here count; the refresh rate is not asked for.
    modeRequest.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    // CDS_FULLSCREEN makes the change temporary: it is not saved as the user's desktop mode.
    if (ChangeDisplaySettingsW(&modeRequest, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL) {
        return true;
    }
    const int answer =
        MessageBoxW(nullptr, UTF16_TEXT("This FullScreen Mode Is Not Supported. Use Windowed Mode Instead?"),
                    UTF16_TEXT("Vorn GL"), MB_YESNO | MB_ICONWARNING);
    if (answer == IDYES) {
        // OpenRenderWindow picks the styles by this flag afterwards, and CloseRenderWindow decides
        // by it whether there is a mode to restore.
        AppState.fullScreen = false;
        return true;
    }
    ReportSetupError(UTF16_TEXT("Program Will Now Close."), MB_ICONERROR);
    return false;
}

// Window creation may load drivers that change the floating-point control word;
// the one in force before the call is put back after it.
HWND CreateWindowKeepingFloatingPoint(DWORD extendedStyle, LPCWSTR title, DWORD style, const RECT& rect) {
    const FloatingPointControl savedControl = ReadFloatingPointControl();
    HWND window = CreateWindowExW(extendedStyle, windowClassName, title, style, 0, 0, rect.right - rect.left,
                                  rect.bottom - rect.top, nullptr, nullptr, AppState.instance, nullptr);
    LoadFloatingPointControl(savedControl);
    return window;
}

PIXELFORMATDESCRIPTOR MakePixelFormatRequest(int bits) {
    PIXELFORMATDESCRIPTOR formatRequest = {};
    formatRequest.nSize = sizeof(formatRequest);
    formatRequest.nVersion = 1;
    formatRequest.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    formatRequest.iPixelType = PFD_TYPE_RGBA;
    formatRequest.cColorBits = static_cast<BYTE>(bits);
    formatRequest.cDepthBits = depthBufferBits;
    formatRequest.iLayerType = PFD_MAIN_PLANE;
    return formatRequest;
}

void ReportShutdownError(LPCWSTR text) { MessageBoxW(nullptr, text, shutdownCaption, MB_OK | MB_ICONERROR); }

void ReleaseRenderContext() {
    if (AppState.renderContext == nullptr) {
        return;
    }
    if (!wglMakeCurrent(AppState.deviceContext, nullptr)) {
        ReportShutdownError(UTF16_TEXT("Release of DC and RC failed."));
    }
    if (!wglDeleteContext(AppState.renderContext)) {
        ReportShutdownError(UTF16_TEXT("Release of Rendering Context failed."));
    }
    // Cleared even after a failed call, so that a repeated teardown skips the handle instead of
    // reporting it again.
    AppState.renderContext = nullptr;
}

void ReleaseDeviceContext() {
    if (AppState.deviceContext == nullptr) {
        return;
    }
    if (ReleaseDC(AppState.window, AppState.deviceContext) == 0) {
        ReportShutdownError(UTF16_TEXT("Release of Device Context failed."));
    }
    AppState.deviceContext = nullptr;
}

void ReleaseWindow() {
    if (AppState.window == nullptr) {
        return;
    }
    if (!DestroyWindow(AppState.window)) {
        ReportShutdownError(UTF16_TEXT("Could not release hWnd."));
    }
    AppState.window = nullptr;
}

// There is no handle to test here, so the class must still be registered. Unregistering it lets a
// later OpenRenderWindow register the same name again.
void ReleaseWindowClass() {
    if (!UnregisterClassW(unregisterClassName, AppState.instance)) {
        MessageBoxW(nullptr, UTF16_TEXT("Could Not Unregister Class."), UTF16_TEXT("SHUTDOWN ERROR"),
                    MB_OK | MB_ICONINFORMATION);
    }
}

bool IsScreenSaverCommand(WPARAM command) { return command == SC_SCREENSAVE || command == SC_MONITORPOWER; }

// WPARAM is unsigned, so one comparison bounds the index: 255 is the last code stored and 256 is
// dropped.
void SetKeyState(WPARAM virtualKey, bool down) {
    if (virtualKey < keyCount) {  // codes beyond the table change nothing
        AppState.keys[virtualKey] = down;
    }
}

// The key data's previous-state bit: set on the key-downs a held key repeats.
constexpr LPARAM keyWasDown = LPARAM{1} << 30;

// Counted for the scene's next frame, which may come after the key is let go.
void CountKeyPress(WPARAM virtualKey, LPARAM keyData) {
    if (virtualKey < sceneKeyCount && (keyData & keyWasDown) == 0) {
        FrameInput.keyPresses[virtualKey] += 1;
    }
}

}  // namespace

bool OpenRenderWindow(LPCWSTR title, int width, int height, int bits, bool fullScreenRequested) {
    RECT windowRect = {0, 0, width, height};
    // Set first, because SettleDisplayMode reads it and may clear it.
    AppState.fullScreen = fullScreenRequested;

    if (!RegisterWindowClass()) {
        ReportSetupError(UTF16_TEXT("Failed To Register The Window Class."), MB_ICONERROR);
        return false;
    }
    if (!SettleDisplayMode(width, height, bits)) {
        return false;
    }

    DWORD extendedStyle = windowedExtendedStyle;
    DWORD style = windowedStyle;
    // Tests the settled flag, not the parameter: the user may have accepted windowed mode in the
    // meantime.
    if (AppState.fullScreen) {
        extendedStyle = fullScreenExtendedStyle;
        style = fullScreenStyle;
        ShowCursor(FALSE);
    }
    // Grows the rectangle from the client area to the outer window, so its left and top can turn
    // negative and creation takes differences. With a frame of 8 at the sides and bottom and 31 on
    // top, 0,0,1024,768 becomes -8,-31,1032,776, which is 1040 by 807.
    AdjustWindowRectEx(&windowRect, style, FALSE, extendedStyle);

    // CreateWindowExW calls HandleWindowMessage before it returns, so the first messages arrive
    // before AppState.window holds the new handle.
    AppState.window = CreateWindowKeepingFloatingPoint(extendedStyle, title, style, windowRect);
    if (AppState.window == nullptr) {
        return FailAfterTeardown(UTF16_TEXT("Window creation error."));
    }
    const PIXELFORMATDESCRIPTOR formatRequest = MakePixelFormatRequest(bits);

    AppState.deviceContext = GetDC(AppState.window);
    if (AppState.deviceContext == nullptr) {
        return FailAfterTeardown(UTF16_TEXT("Cant't create a GL device context."));
    }
    // Returns the closest format on offer, which need not match every value requested.
    const int format = ChoosePixelFormat(AppState.deviceContext, &formatRequest);
    if (format == 0) {
        return FailAfterTeardown(UTF16_TEXT("Cant't Find A Suitable PixelFormat."));
    }
    // Must come before wglCreateContext, and Win32 lets a window's pixel format be set only once.
    if (!SetPixelFormat(AppState.deviceContext, format, &formatRequest)) {
        return FailAfterTeardown(UTF16_TEXT("Cant't set PixelFormat."));
    }
    AppState.renderContext = wglCreateContext(AppState.deviceContext);
    if (AppState.renderContext == nullptr) {
        return FailAfterTeardown(UTF16_TEXT("Cant't create a GL rendering context."));
    }
    // Made current before ShowWindow, because showing can send WM_SIZE, which leads straight to
    // ResizeViewport.
    if (!wglMakeCurrent(AppState.deviceContext, AppState.renderContext)) {
        return FailAfterTeardown(UTF16_TEXT("Cant't activate the GL rendering context."));
    }

    ShowWindow(AppState.window, SW_SHOW);
    SetForegroundWindow(AppState.window);
    SetFocus(AppState.window);
    ResizeViewport(width, height);  // the requested size, not the measured one
    if (!InitRenderState()) {
        return FailAfterTeardown(UTF16_TEXT("initialization failed."));
    }
    return true;
}

// Goes by AppState.fullScreen as the opening left it, so a caller switching modes must close the
// window before changing the flag. ShowCursor counts its calls, and the one here balances the one
// made on opening.
void CloseRenderWindow() {
    if (AppState.fullScreen) {
        ChangeDisplaySettingsW(nullptr, 0);  // back to the desktop's mode
        ShowCursor(TRUE);
    }
    // The order matters: detaching the rendering context uses the device context, returning that
    // needs the window, and a class cannot be unregistered while a window of it exists.
    ReleaseRenderContext();
    ReleaseDeviceContext();
    ReleaseWindow();
    ReleaseWindowClass();
}

LRESULT CALLBACK HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SYSCOMMAND:
            if (IsScreenSaverCommand(wParam)) {
                return 0;  // no screen saver, no monitor power-down while we run
            }
            break;
        case WM_ACTIVATE:
            AppState.active = HIWORD(wParam) == 0;  // a non-zero high word: minimised
            return 0;
        case WM_CLOSE:
            PostQuitMessage(0);
            return 0;
        case WM_KEYDOWN:
            SetKeyState(wParam, true);
            CountKeyPress(wParam, lParam);
            return 0;
        case WM_KEYUP:
            SetKeyState(wParam, false);
            return 0;
        case WM_SIZE:
            ResizeViewport(LOWORD(static_cast<std::uintptr_t>(lParam)), HIWORD(static_cast<std::uintptr_t>(lParam)));
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
