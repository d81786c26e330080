// What the window module offers the rest of the layer: the window records (each a
// canvas in the page), the activation and focus as Win32 keeps them, the display mode
// a fullscreen window shows at, and the cursor's display counter. A module above it
// hears of a window's end through the watchers (window_watchers.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "platform/win32_model/window_classes.h"

namespace web {

struct WindowRecord {
    win32_model::WindowClass* windowClass = nullptr;
    WNDPROC procedure = nullptr;
    DWORD style = 0;
    int x = 0, y = 0;
    int width = 0, height = 0;  // the client area as the program last heard of it, in CSS pixels
    HWND owner = nullptr;
    std::string title;  // UTF-8
    bool visible = false;
    bool needsSize = false;   // the first WM_SIZE and WM_MOVE wait for the first showing
    bool fullscreen = false;  // a popup at the display mode's size, shown over the whole screen
    bool minimised = false;   // the tab is hidden
    int pixelFormat = 0;      // the GL module's
};

// Window handles: never reused, so that a stale one names nothing. The GL module's
// device and rendering contexts lie above them.
constexpr std::uintptr_t windowBase = 0x10000;

// windows.cpp
WindowRecord* FindWindow(HWND window);  // null for a handle that names none (any more)
// The number the page knows the window's canvas by, and back.
int WindowNumber(HWND window);
HWND WindowOfNumber(int number);
std::vector<HWND> LiveWindows();  // oldest first
// Calls the window's procedure now; 0 when the window does not exist.
LRESULT SendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LPARAM SizeParameter(int width, int height);
// The page gave the window's canvas another size: the window's client area follows,
// with its WM_SIZE.
void CanvasResized(HWND window, int width, int height);

// activation.cpp
HWND ActiveWindow();
HWND FocusWindow();
void Activate(HWND window);
void Deactivate(HWND window);
void MoveFocus(HWND window);
void ForgetActivationAndFocusOf(HWND window);
// The tab is hidden, or shown again: what Win32 sends on minimise and on restore.
void Minimise(HWND window);
void Restore(HWND window);

// fullscreen.cpp: the display mode in force; a WS_POPUP window of its size is the
// fullscreen window, its buffer the mode's size, shown over the screen aspect-kept.
struct DisplayMode {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
};
void SetFullscreenMode(const DisplayMode& mode);
void EndFullscreenMode();
bool FullscreenModeInForce();
DisplayMode FullscreenMode();
bool ShowsFullscreen(const WindowRecord& window);

// cursor.cpp: ShowCursor's display counter.
int CursorCount();

// window_classes.cpp
win32_model::WindowClass* ClassOf(LPCWSTR nameOrAtom, HINSTANCE instance);

// The page's side (windows.js).
extern "C" {
void vornglWindowsCreate(int number, int x, int y, int width, int height, int observeSize, int fullscreen);
void vornglWindowsDestroy(int number);
void vornglWindowsShow(int number, int shown);
void vornglWindowsSetFullscreen(int number, int fullscreen);
void vornglWindowsSetTitle(const char* title);
void vornglWindowsShowPointer(int shown);
}

}  // namespace web
