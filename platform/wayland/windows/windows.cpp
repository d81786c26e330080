// The window records, CreateWindowExW, DestroyWindow and ShowWindow: the messages
// Win32 sends in them, and the showing that waits for the compositor's first
// configure.
#include <algorithm>
#include <map>

#include <wayland-client.h>
#include <wayland-egl.h>

#include "platform/decisions/utf16_text.h"
#include "platform/wayland/connection/layer_watchers.h"
#include "platform/wayland/wayland_layer.h"
#include "platform/wayland/windows/window_steps.h"

namespace wayland {
namespace {

std::map<std::uintptr_t, WindowRecord> windows;  // live windows only, by number
std::uintptr_t nextWindow = 1;

// How long a showing waits for the compositor's first configure: it comes after one
// round trip on any working compositor; one that sends none is not waited for.
constexpr auto firstConfigureLimit = std::chrono::milliseconds(2000);
// The largest window Win32 makes; a buffer larger would cost what a huge configure
// asks in memory, so the layer holds every size within it.
constexpr int largestDimension = 16384;

HWND HandleOf(std::uintptr_t number) { return MakeHandle<HWND>(windowBase + number); }

// A framed window's first size and place wait for its first showing; a popup's and
// a child's come inside CreateWindowExW.
bool SizedWhenShown(DWORD style) { return (style & (WS_POPUP | WS_CHILD)) == 0; }

void SendSizeAndPlace(HWND handle) {
    WindowRecord* window = FindWindow(handle);
    if (window == nullptr) return;
    SendToWindow(handle, WM_SIZE, SIZE_RESTORED, SizeParameter(window->width, window->height));
    window = FindWindow(handle);
    if (window == nullptr) return;
    // The compositor places the window and tells no client where: the place is the
    // one the program asked for.
    SendToWindow(handle, WM_MOVE, 0, SizeParameter(window->x, window->y));
}

// Takes the window out of the layer: what DestroyWindow does after its messages,
// and what a refused creation does.
void Bury(HWND handle) {
    auto found = windows.find(HandleValue(handle) - windowBase);
    if (found == windows.end()) return;
    WindowRecord& window = found->second;
    layerWatchers.windowEnding(handle);
    DestroyToplevel(window);
    window.windowClass->liveWindows -= 1;
    ForgetActivationAndFocusOf(handle);
    windows.erase(found);
    ForgetPendingEvents(handle);
    layerWatchers.windowEnded(handle);
    if (Connected()) wl_display_flush(Connection().display);
}

// The messages Win32 sends inside CreateWindowExW; false when the procedure
// refused the creation.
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

// The first commit without a buffer asks the compositor for its configure; nothing
// may be drawn before it is acknowledged.
void MapAndAwaitConfigure(HWND handle, WindowRecord& window) {
    AskForFullscreen(window);
    if (FramedByLibdecor(window)) {
        MapFrame(handle, window);
    } else {
        wl_surface_commit(window.surface);
    }
    const auto deadline = Clock::now() + firstConfigureLimit;
    while (FindWindow(handle) != nullptr && !FindWindow(handle)->configured && Clock::now() < deadline) {
        PumpEvents(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    }
}

void Unmap(WindowRecord& window) {
    wl_surface_attach(window.surface, nullptr, 0, 0);
    wl_surface_commit(window.surface);
    window.configured = false;
    // While the toplevel is still there to be asked.
    LeaveFullscreen(window);
    // An unmapped toplevel starts again from its first configure; libdecor's frame
    // knows no such return, so the window gets a new one when shown.
    ReleaseFrame(window);
}

}  // namespace

int BoundedDimension(int value) { return std::clamp(value, 1, largestDimension); }

LPARAM SizeParameter(int width, int height) {
    return MAKELPARAM(static_cast<WORD>(std::max(width, 0)), static_cast<WORD>(std::max(height, 0)));
}

WindowRecord* FindWindow(HWND handle) {
    const std::uintptr_t value = HandleValue(handle);
    if (value < windowBase) return nullptr;
    auto found = windows.find(value - windowBase);
    return found != windows.end() ? &found->second : nullptr;
}

HWND WindowOfSurface(wl_surface* surface) {
    for (auto& entry : windows) {
        if (entry.second.surface == surface && surface != nullptr) return HandleOf(entry.first);
    }
    return nullptr;
}

HWND NewestLiveWindow() { return windows.empty() ? nullptr : HandleOf(windows.rbegin()->first); }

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

// The compositor draws the frame outside the surface, which is the client area.
BOOL AdjustWindowRectEx(RECT* rect, DWORD, BOOL, DWORD) { return rect != nullptr ? TRUE : FALSE; }

HWND CreateWindowExW(DWORD, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width, int height,
                     HWND parent, HMENU, HINSTANCE instance, void*) {
    if (!Connected() || width < 0 || height < 0 || (parent != nullptr && FindWindow(parent) == nullptr)) return nullptr;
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
    window.appId = decisions::Utf16ToUtf8(windowClass->name.c_str());
    window.needsSize = SizedWhenShown(style);
    windowClass->liveWindows += 1;
    MakeToplevel(handle, window);
    if (!SendCreationMessages(handle)) {
        Bury(handle);
        return nullptr;
    }
    return handle;
}

BOOL DestroyWindow(HWND handle) {
    if (FindWindow(handle) == nullptr) return FALSE;
    // Owned windows go first, as Win32 destroys them with their owner.
    for (HWND owned : OwnedBy(handle)) wayland::DestroyWindow(owned);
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
        if (WindowRecord* hidden = FindWindow(handle)) Unmap(*hidden);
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
        MapAndAwaitConfigure(handle, *shown);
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

}  // namespace wayland
