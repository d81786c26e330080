// The global Win32 functions of platform/win32.h, each forwarding to the Wayland
// layer's, for the test programs that run on this layer alone. The program itself
// reaches the layer through the run-time choice of platform instead.
#include <cstdio>
#include <cstdlib>

#include "platform/wayland/wayland_layer.h"

namespace {

// The first call opens the connection; without a compositor nothing can work.
void EnsureConnected() {
    // The initialiser of a static local runs once, on the first call, so the connection is tried
    // and a failure reported a single time. A failure does not stop the program: the caller still
    // forwards, and the layer answers without a connection.
    static const bool connected = [] {
        if (wayland::Connect()) return true;
        // The variable is tested before it is printed because a null pointer must not reach %s.
        std::fprintf(stderr, "vorngl: cannot connect to a Wayland compositor (WAYLAND_DISPLAY is %s)\n",
                     std::getenv("WAYLAND_DISPLAY") != nullptr ? std::getenv("WAYLAND_DISPLAY") : "not set");
        return false;
    }();
    (void)connected;
}

}  // namespace

// The wayland:: prefix matters in each forwarder: without it the name would find the global
// function itself and recurse without end. Of the forwarders, CreateWindowExW, MessageBoxW and
// ChangeDisplaySettingsW open the connection; the others pass straight on.
HINSTANCE GetModuleHandleW(LPCWSTR moduleName) { return wayland::GetModuleHandleW(moduleName); }
ATOM RegisterClassW(const WNDCLASSW* windowClass) { return wayland::RegisterClassW(windowClass); }
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) { return wayland::UnregisterClassW(className, instance); }
HICON LoadIconW(HINSTANCE instance, LPCWSTR name) { return wayland::LoadIconW(instance, name); }
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) { return wayland::LoadCursorW(instance, name); }
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL hasMenu, DWORD extendedStyle) {
    return wayland::AdjustWindowRectEx(rect, style, hasMenu, extendedStyle);
}
HWND CreateWindowExW(DWORD extendedStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* createParameter) {
    // Registering a class does not connect, so in a program that registers its class and then
    // makes its window, this is where the connection opens.
    EnsureConnected();
    return wayland::CreateWindowExW(extendedStyle, className, title, style, x, y, width, height, parent, menu,
                                    instance, createParameter);
}
BOOL DestroyWindow(HWND window) { return wayland::DestroyWindow(window); }
BOOL ShowWindow(HWND window, int command) { return wayland::ShowWindow(window, command); }
BOOL SetForegroundWindow(HWND window) { return wayland::SetForegroundWindow(window); }
HWND SetFocus(HWND window) { return wayland::SetFocus(window); }
int ShowCursor(BOOL show) { return wayland::ShowCursor(show); }
BOOL PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    return wayland::PeekMessageW(message, window, filterMin, filterMax, removeFlags);
}
BOOL TranslateMessage(const MSG* message) { return wayland::TranslateMessage(message); }
LRESULT DispatchMessageW(const MSG* message) { return wayland::DispatchMessageW(message); }
void PostQuitMessage(int exitCode) { wayland::PostQuitMessage(exitCode); }
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return wayland::DefWindowProcW(window, message, wParam, lParam);
}
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    // A box can be the first thing a program shows, before it has a window. If the connection
    // fails, the layer's MessageBoxW writes the text to standard error and returns 0.
    EnsureConnected();
    return wayland::MessageBoxW(owner, text, caption, type);
}
LONG ChangeDisplaySettingsW(DEVMODEW* mode, DWORD flags) {
    // A full-screen program may change the mode before it creates its window, so this call cannot
    // count on CreateWindowExW having connected.
    EnsureConnected();
    return wayland::ChangeDisplaySettingsW(mode, flags);
}
// The drawing calls from here on work on a window or on a handle got from one, and creating that
// window has already tried the connection.
HDC GetDC(HWND window) { return wayland::GetDC(window); }
int ReleaseDC(HWND window, HDC deviceContext) { return wayland::ReleaseDC(window, deviceContext); }
int ChoosePixelFormat(HDC deviceContext, const PIXELFORMATDESCRIPTOR* request) {
    return wayland::ChoosePixelFormat(deviceContext, request);
}
BOOL SetPixelFormat(HDC deviceContext, int format, const PIXELFORMATDESCRIPTOR* request) {
    return wayland::SetPixelFormat(deviceContext, format, request);
}
BOOL SwapBuffers(HDC deviceContext) { return wayland::SwapBuffers(deviceContext); }
HGLRC wglCreateContext(HDC deviceContext) { return wayland::wglCreateContext(deviceContext); }
BOOL wglMakeCurrent(HDC deviceContext, HGLRC renderContext) {
    return wayland::wglMakeCurrent(deviceContext, renderContext);
}
BOOL wglDeleteContext(HGLRC renderContext) { return wayland::wglDeleteContext(renderContext); }
