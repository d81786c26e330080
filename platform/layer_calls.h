// The calls of platform/win32.h that a Linux layer implements, written once.
//
// VORNGL_LAYER_CALLS(CALL) expands CALL(result, name, (parameters), (arguments)) once
// for each call. platform/win32.h declares the calls from it, and platform/layer_table.h
// makes from it the table of one layer's calls that the program's dispatcher
// (platform/linux) chooses from. The comment above a call says what counts as its
// failure, as the caller tests it.
//
// Needs the types of platform/win32.h, which includes this file after them.
#pragma once

#define VORNGL_LAYER_CALLS(CALL)                                                                                       \
    /* ---- Kernel ---- */                                                                                             \
    /* the program's own module when moduleName is null */                                                             \
    CALL(HINSTANCE, GetModuleHandleW, (LPCWSTR moduleName), (moduleName))                                              \
    /* never fails; a count that never goes back, from an unspecified start */                                         \
    CALL(BOOL, QueryPerformanceCounter, (LARGE_INTEGER* count), (count))                                               \
    /* never fails; the counter's counts a second, the same for the whole run */                                       \
    CALL(BOOL, QueryPerformanceFrequency, (LARGE_INTEGER* frequency), (frequency))                                     \
    /* ---- Classes and windows ---- */                                                                                \
    /* 0 when the name (any case) is already registered */                                                             \
    CALL(ATOM, RegisterClassW, (const WNDCLASSW* windowClass), (windowClass))                                          \
    /* FALSE when not registered or windows remain */                                                                  \
    CALL(BOOL, UnregisterClassW, (LPCWSTR className, HINSTANCE instance), (className, instance))                       \
    /* null instance: a system icon */                                                                                 \
    CALL(HICON, LoadIconW, (HINSTANCE instance, LPCWSTR name), (instance, name))                                       \
    /* null instance: a system cursor */                                                                               \
    CALL(HCURSOR, LoadCursorW, (HINSTANCE instance, LPCWSTR name), (instance, name))                                   \
    /* FALSE when rect is null */                                                                                      \
    CALL(BOOL, AdjustWindowRectEx,                                                                                     \
         (RECT* rect, DWORD style, BOOL hasMenu, DWORD extendedStyle),                                                 \
         (rect, style, hasMenu, extendedStyle))                                                                        \
    /* null on failure; the window procedure runs inside */                                                            \
    CALL(HWND, CreateWindowExW,                                                                                        \
         (DWORD extendedStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width, int height,     \
          HWND parent, HMENU menu, HINSTANCE instance, void* createParameter),                                         \
         (extendedStyle, className, title, style, x, y, width, height, parent, menu, instance, createParameter))       \
    /* FALSE for a window that does not exist */                                                                       \
    CALL(BOOL, DestroyWindow, (HWND window), (window))                                                                 \
    /* whether the window was visible before */                                                                        \
    CALL(BOOL, ShowWindow, (HWND window, int command), (window, command))                                              \
    /* FALSE when the window does not exist or was not brought forward */                                              \
    CALL(BOOL, SetForegroundWindow, (HWND window), (window))                                                           \
    /* the window that had the focus, or null */                                                                       \
    CALL(HWND, SetFocus, (HWND window), (window))                                                                      \
    /* the new display counter; the pointer shows at 0 or more */                                                      \
    CALL(int, ShowCursor, (BOOL show), (show))                                                                         \
    /* ---- Messages ---- */                                                                                           \
    /* FALSE when no message waits: an answer, not a failure */                                                        \
    CALL(BOOL, PeekMessageW,                                                                                           \
         (MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags),                                \
         (message, window, filterMin, filterMax, removeFlags))                                                         \
    /* FALSE for anything but a key message; never a failure */                                                        \
    CALL(BOOL, TranslateMessage, (const MSG* message), (message))                                                      \
    /* the window procedure's result (0 with no window); never fails */                                                \
    CALL(LRESULT, DispatchMessageW, (const MSG* message), (message))                                                   \
    /* cannot fail; WM_QUIT comes with exitCode as wParam */                                                           \
    CALL(void, PostQuitMessage, (int exitCode), (exitCode))                                                            \
    /* the default's result, whose meaning is the message's; never fails */                                            \
    CALL(LRESULT, DefWindowProcW,                                                                                      \
         (HWND window, UINT message, WPARAM wParam, LPARAM lParam),                                                    \
         (window, message, wParam, lParam))                                                                            \
    /* 0 when no box could be shown */                                                                                 \
    CALL(int, MessageBoxW, (HWND owner, LPCWSTR text, LPCWSTR caption, UINT type), (owner, text, caption, type))       \
    /* ---- Display modes ---- */                                                                                      \
    /* DISP_CHANGE_SUCCESSFUL or a refusal */                                                                          \
    CALL(LONG, ChangeDisplaySettingsW, (DEVMODEW* mode, DWORD flags), (mode, flags))                                   \
    /* ---- Device contexts, pixel formats and swapping ---- */                                                        \
    /* null on failure */                                                                                              \
    CALL(HDC, GetDC, (HWND window), (window))                                                                          \
    /* 0 on failure */                                                                                                 \
    CALL(int, ReleaseDC, (HWND window, HDC deviceContext), (window, deviceContext))                                    \
    /* 0 when none fits */                                                                                             \
    CALL(int, ChoosePixelFormat,                                                                                       \
         (HDC deviceContext, const PIXELFORMATDESCRIPTOR* request),                                                    \
         (deviceContext, request))                                                                                     \
    /* FALSE for no such format or another one already set */                                                          \
    CALL(BOOL, SetPixelFormat,                                                                                         \
         (HDC deviceContext, int format, const PIXELFORMATDESCRIPTOR* request),                                        \
         (deviceContext, format, request))                                                                             \
    /* FALSE when the device context has no pixel format */                                                            \
    CALL(BOOL, SwapBuffers, (HDC deviceContext), (deviceContext))                                                      \
    /* ---- OpenGL rendering contexts ---- */                                                                          \
    /* null on failure */                                                                                              \
    CALL(HGLRC, wglCreateContext, (HDC deviceContext), (deviceContext))                                                \
    /* null context: release the current one */                                                                        \
    CALL(BOOL, wglMakeCurrent, (HDC deviceContext, HGLRC renderContext), (deviceContext, renderContext))               \
    /* FALSE for no such context; a current one is released first */                                                   \
    CALL(BOOL, wglDeleteContext, (HGLRC renderContext), (renderContext))
