// A window of the Wayland layer with a double-buffered GL context current in it, as
// the program makes its own: what the layer's cases draw into and watch.
#pragma once

#include <gtest/gtest.h>

#include "platform/wayland/wayland_layer.h"

struct WaylandGlWindow {
    HWND window = nullptr;
    HDC deviceContext = nullptr;
    HGLRC context = nullptr;
};

// Creates the window of a registered class (400 x 300 asked) and shows it once its
// context is current. Fails the test, fatally, where a step fails.
inline void OpenWaylandGlWindow(LPCWSTR className, LPCWSTR title, DWORD style, WaylandGlWindow& opened) {
    opened.window = wayland::CreateWindowExW(0, className, title, style, 0, 0, 400, 300, nullptr, nullptr,
                                             wayland::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(opened.window, nullptr);
    opened.deviceContext = wayland::GetDC(opened.window);
    PIXELFORMATDESCRIPTOR request{};
    request.nSize = sizeof request;
    request.nVersion = 1;
    request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    request.cColorBits = 32;
    request.cDepthBits = 16;
    ASSERT_TRUE(wayland::SetPixelFormat(opened.deviceContext,
                                        wayland::ChoosePixelFormat(opened.deviceContext, &request), &request));
    opened.context = wayland::wglCreateContext(opened.deviceContext);
    ASSERT_TRUE(wayland::wglMakeCurrent(opened.deviceContext, opened.context));
    wayland::ShowWindow(opened.window, SW_SHOW);
}
