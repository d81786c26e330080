// The window records, CreateWindowExW, DestroyWindow and ShowWindow: the messages
// Win32 sends in them. Each window is a canvas in the page's screen element, its
// client area; the page's title is the title of the window shown or activated last.
#include <algorithm>
#include <map>

#include "platform/decisions/utf16_text.h"
#include "platform/handle_values.h"
#include "platform/web/windows/window_watchers.h"
#include "platform/web/windows/windows.h"

namespace web {
namespace {

std::map<std::uintptr_t, WindowRecord> windows;  // live windows only, by number
std::uintptr_t nextWindow = 1;

// The largest window Win32 makes, and the largest canvas a browser draws.
constexpr int largestDimension = 16384;

HWND HandleOf(std::uintptr_t number) { return MakeHandle<HWND>(windowBase + number); }

int BoundedDimension(int value) { return std::clamp(value, 1, largestDimension); }

// A framed window's first size and place wait for its first showing; a popup's and
// a child's come inside CreateWindowExW.
bool SizedWhenShown(DWORD style) { return (style & (WS_POPUP | WS_CHILD)) == 0; }

void SendSizeAndPlace(HWND handle) {
    WindowRecord* window = FindWindow(handle);
    if (window == nullptr) return;
    SendToWindow(handle, WM_SIZE, SIZE_RESTORED, SizeParameter(window->width, window->height));
    window = FindWindow(handle);
    if (window == nullptr) return;
    SendToWindow(handle, WM_MOVE, 0, SizeParameter(window->x, window->y));
}

// Takes the window out of the layer: what DestroyWindow does after its messages,
// and what a refused creation does.
void Bury(HWND handle) {
    auto found = windows.find(HandleValue(handle) - windowBase);
    if (found == windows.end()) return;
    windowWatchers.windowEnding(handle);
    found->second.windowClass->liveWindows -= 1;
    ForgetActivationAndFocusOf(handle);
    vornglWindowsDestroy(static_cast<int>(found->first));
    windows.erase(found);
    windowWatchers.windowEnded(handle);
}

// The messages Win32 sends inside CreateWindowExW; false when the procedure
// refused the creation or destroyed the window.
bool SendCreationMessages(HWND handle) {
    if (SendToWindow(handle, WM_NCCREATE, 0, 0) == 0) {
        SendToWindow(handle, WM_NCDESTROY, 0, 0);
        return false;
    }
    if (SendToWindow(handle, WM_CREATE, 0, 0) == -1) {
        SendToWindow(handle, WM_NCDESTROY, 0, 0);  // alone, as Win32 has it: the window was never created
        return false;
    }
    WindowRecord* window = FindWindow(handle);
    if (window != nullptr && !window->needsSize) SendSizeAndPlace(handle);
    return FindWindow(handle) != nullptr;
}

std::vector<HWND> OwnedBy(HWND owner) {
    std::vector<HWND> owned;
    for (const auto& entry : windows) {
        if (entry.second.owner == owner) owned.push_back(HandleOf(entry.first));
    }
    return owned;
}

void ShowTitleOf(const WindowRecord& window) {
    if (!window.title.empty()) vornglWindowsSetTitle(window.title.c_str());
}

}  // namespace

LPARAM SizeParameter(int width, int height) {
    return MAKELPARAM(static_cast<WORD>(std::max(width, 0)), static_cast<WORD>(std::max(height, 0)));
}

WindowRecord* FindWindow(HWND handle) {
    const std::uintptr_t value = HandleValue(handle);
    if (value < windowBase) return nullptr;
    auto found = windows.find(value - windowBase);
    return found != windows.end() ? &found->second : nullptr;
}

int WindowNumber(HWND handle) { return static_cast<int>(HandleValue(handle) - windowBase); }

HWND WindowOfNumber(int number) {
    HWND handle = HandleOf(static_cast<std::uintptr_t>(number));
    return number > 0 && FindWindow(handle) != nullptr ? handle : nullptr;
}

std::vector<HWND> LiveWindows() {
    std::vector<HWND> live;
    for (const auto& entry : windows) live.push_back(HandleOf(entry.first));
    return live;
}

LRESULT SendToWindow(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRecord* window = FindWindow(handle);
    if (window == nullptr || window->procedure == nullptr) return 0;
    // The record may move or go while the procedure runs: nothing of it is kept.
    return window->procedure(handle, message, wParam, lParam);
}

void CanvasResized(HWND handle, int width, int height) {
    WindowRecord* window = FindWindow(handle);
    if (window == nullptr || window->fullscreen || window->minimised) return;
    width = BoundedDimension(width);
    height = BoundedDimension(height);
    if (width == window->width && height == window->height) return;
    window->width = width;
    window->height = height;
    SendToWindow(handle, WM_SIZE, SIZE_RESTORED, SizeParameter(width, height));
}

// The browser draws no frame: the canvas is the client area.
BOOL AdjustWindowRectEx(RECT* rect, DWORD, BOOL, DWORD) { return rect != nullptr ? TRUE : FALSE; }

HWND CreateWindowExW(DWORD, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width, int height,
                     HWND parent, HMENU, HINSTANCE instance, void*) {
    if (width < 0 || height < 0 || (parent != nullptr && FindWindow(parent) == nullptr)) return nullptr;
    win32_model::WindowClass* windowClass = ClassOf(className, instance);
    if (windowClass == nullptr) return nullptr;
    const std::uintptr_t number = nextWindow++;
    HWND handle = HandleOf(number);
    WindowRecord& window = windows[number];
    window.windowClass = windowClass;
    window.procedure = windowClass->fields.lpfnWndProc;
    window.style = style;
    window.x = x;
    window.y = y;
    window.width = BoundedDimension(width);
    window.height = BoundedDimension(height);
    window.owner = parent;
    window.title = decisions::Utf16ToUtf8(title);
    window.needsSize = SizedWhenShown(style);
    window.fullscreen = ShowsFullscreen(window);
    windowClass->liveWindows += 1;
    // A framed window's canvas follows the page's layout; a popup keeps its size.
    vornglWindowsCreate(static_cast<int>(number), x, y, window.width, window.height, (style & WS_POPUP) == 0 ? 1 : 0,
                        window.fullscreen ? 1 : 0);
    if (!SendCreationMessages(handle)) {
        Bury(handle);
        return nullptr;
    }
    return handle;
}

BOOL DestroyWindow(HWND handle) {
    if (FindWindow(handle) == nullptr) return FALSE;
    // Owned windows go first, as Win32 destroys them with their owner.
    for (HWND owned : OwnedBy(handle)) web::DestroyWindow(owned);
    if (FindWindow(handle) == nullptr) return TRUE;  // an owned window's procedure destroyed its owner
    Deactivate(handle);
    SendToWindow(handle, WM_DESTROY, 0, 0);
    SendToWindow(handle, WM_NCDESTROY, 0, 0);
    Bury(handle);
    return TRUE;
}

BOOL ShowWindow(HWND handle, int command) {
    WindowRecord* window = FindWindow(handle);
    if (window == nullptr) return FALSE;
    const BOOL wasVisible = window->visible ? TRUE : FALSE;
    if (command == SW_HIDE) {
        if (!wasVisible) return FALSE;
        window->visible = false;
        SendToWindow(handle, WM_SHOWWINDOW, FALSE, 0);
        if (FindWindow(handle) != nullptr) vornglWindowsShow(WindowNumber(handle), 0);
        Deactivate(handle);
        return TRUE;
    }
    // The procedure may destroy its window in any message sent here: the call then
    // ends, with nothing more sent.
    if (!wasVisible) {
        window->visible = true;
        SendToWindow(handle, WM_SHOWWINDOW, TRUE, 0);
        WindowRecord* shown = FindWindow(handle);
        if (shown == nullptr) return FALSE;
        vornglWindowsShow(WindowNumber(handle), 1);
        ShowTitleOf(*shown);
    }
    Activate(handle);
    MoveFocus(handle);
    window = FindWindow(handle);
    if (window == nullptr) return FALSE;
    if (window->needsSize) {
        window->needsSize = false;
        SendSizeAndPlace(handle);
    }
    return wasVisible;
}

}  // namespace web
