// The Wayland layer: platform/win32.h's calls over libwayland-client, xdg-shell,
// wayland-egl + EGL and xkbcommon, each with the header's own signature, in
// namespace wayland. The layer defines no global Win32 function: whatever chooses
// the platform at run time calls these (tests link link_as_platform.cpp instead).
#pragma once

#include "platform/win32.h"

namespace wayland {

// Opens the compositor connection (WAYLAND_DISPLAY, as libwayland finds it) and
// binds the globals the layer needs; false, with nothing left open, when there is
// no compositor or it lacks wl_compositor or xdg_wm_base. Called again after
// success it does nothing and returns true.
bool Connect();

HINSTANCE GetModuleHandleW(LPCWSTR moduleName);

ATOM RegisterClassW(const WNDCLASSW* windowClass);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL hasMenu, DWORD extendedStyle);
HWND CreateWindowExW(DWORD extendedStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     void* createParameter);
BOOL DestroyWindow(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL SetForegroundWindow(HWND window);
HWND SetFocus(HWND window);
int ShowCursor(BOOL show);

BOOL PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageW(const MSG* message);
void PostQuitMessage(int exitCode);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

LONG ChangeDisplaySettingsW(DEVMODEW* mode, DWORD flags);

HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC deviceContext);
int ChoosePixelFormat(HDC deviceContext, const PIXELFORMATDESCRIPTOR* request);
BOOL SetPixelFormat(HDC deviceContext, int format, const PIXELFORMATDESCRIPTOR* request);
BOOL SwapBuffers(HDC deviceContext);

HGLRC wglCreateContext(HDC deviceContext);
BOOL wglMakeCurrent(HDC deviceContext, HGLRC renderContext);
BOOL wglDeleteContext(HGLRC renderContext);

}  // namespace wayland
