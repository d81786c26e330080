// Windows and their procedures: creation, showing, activation, focus and
// destruction, with the window procedure called at the points where Win32 calls it.
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/win32_model/focus.h"
#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/visual/glx_preparation.h"
#include "platform/x11/windows/window_manager.h"
#include "platform/x11/windows/window_record.h"
#include "platform/x11/windows/window_watchers.h"

// The Win32 functions defined here stay global and call the layer by its own names.
using namespace x11;

namespace x11 {

namespace {

std::vector<std::unique_ptr<WindowRecord>> liveWindows;
HWND focusWindow = nullptr;
// Handles count up from here and are never given out twice.
std::uintptr_t nextWindowHandle = 0x10000;
std::uintptr_t nextDeviceContextHandle = 0x20000;
int modalBoxesUp = 0;  // message boxes with no owner now on screen

// Property changes and visibility tell minimising where the window manager unmaps
// only its frame (window_events.cpp).
constexpr long windowEventMask = KeyPressMask | KeyReleaseMask | FocusChangeMask | KeymapStateMask |
                                 StructureNotifyMask | ExposureMask | PropertyChangeMask | VisibilityChangeMask;

WPARAM ActivationWord(bool active, bool minimized) {
    return static_cast<WPARAM>(MAKELPARAM(active ? WA_ACTIVE : WA_INACTIVE, minimized ? 1 : 0));
}

LPARAM SizeWord(int width, int height) {
    return MAKELPARAM(static_cast<WORD>(std::max(width, 0)), static_cast<WORD>(std::max(height, 0)));
}

// A window's procedure may destroy its window inside any message it is sent. Each
// function here that sends one looks the window up again by its handle afterwards,
// leaves undone what was to follow when the window has gone, and says so (false):
// a record pointer is never used across a send.

// A window destroyed meanwhile takes the focus with it (RemoveRecord), so the focus
// never names a window that has gone.
bool SetFocusWindow(HWND window) {
    if (focusWindow == window) return true;
    const HWND previous = focusWindow;
    focusWindow = window;
    if (previous != nullptr) SendMessage(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    if (window == nullptr) return true;
    SendMessage(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    return IsLiveWindow(window);
}

// Win32 holds back the first WM_SIZE and WM_MOVE of a window that is neither a popup
// nor a child until it is first shown; any other gets them inside CreateWindowExW.
bool SizedWhenShown(DWORD style) { return (style & (WS_POPUP | WS_CHILD)) == 0; }

bool SendSizeAndPlace(WindowRecord* record, int x, int y) {
    const HWND handle = record->handle;
    SendMessage(handle, WM_SIZE, SIZE_RESTORED, SizeWord(record->width, record->height));
    SendMessage(handle, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
    return IsLiveWindow(handle);
}

std::vector<HWND> WindowsOwnedBy(HWND owner) {
    std::vector<HWND> owned;
    for (auto& record : liveWindows) {
        if (record->owner == owner) owned.push_back(record->handle);
    }
    return owned;
}

bool CreateXWindow(Display* display, WindowRecord* record, int x, int y) {
    const VisualChoice choice = ChooseWindowVisual(display);
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    record->visual = choice.visual;
    record->depth = choice.depth;
    record->ownsColormap = choice.visual != DefaultVisual(display, screen);
    record->colormap = record->ownsColormap ? XCreateColormap(display, root, choice.visual, AllocNone)
                                            : DefaultColormap(display, screen);

    const unsigned width = static_cast<unsigned>(std::max(record->width, 1));
    const unsigned height = static_cast<unsigned>(std::max(record->height, 1));
    XSetWindowAttributes attributes = {};
    attributes.background_pixel = 0;  // black, seen only where the window is larger than its surface
    attributes.border_pixel = 0;      // needed whenever the visual is not the parent's
    attributes.colormap = record->colormap;
    attributes.event_mask = windowEventMask;
    ErrorTrap trap(display);
    record->xid = XCreateWindow(display, root, x, y, width, height, 0, choice.depth, InputOutput, choice.visual,
                                CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &attributes);
    // The surface takes no input of its own: key events pass up to the window.
    attributes.background_pixmap = None;  // no class brush: nothing is painted behind OpenGL
    if (!trap.Failed()) {
        record->surface = XCreateWindow(display, record->xid, 0, 0, width, height, 0, choice.depth, InputOutput,
                                        choice.visual, CWBackPixmap | CWBorderPixel | CWColormap, &attributes);
        XMapWindow(display, record->surface);
    }
    if (trap.Failed()) {
        if (record->xid != 0) XDestroyWindow(display, record->xid);
        record->xid = 0;
        record->surface = 0;
        if (record->ownsColormap) XFreeColormap(display, record->colormap);
        return false;
    }
    return true;
}

void RemoveRecord(WindowRecord* record) {
    Display* display = Connection();
    const HWND handle = record->handle;
    if (focusWindow == handle) focusWindow = nullptr;
    windowWatchers.windowEnding(record->deviceContext);
    if (record->unmanaged && !record->destroyedByOthers) GiveFocusBack(display, record);
    if (record->xid != 0 && !record->destroyedByOthers) XDestroyWindow(display, record->xid);
    if (record->ownsColormap) XFreeColormap(display, record->colormap);
    XFlush(display);
    windowWatchers.windowEnded(handle);
    record->windowClass->liveWindows--;
    liveWindows.erase(std::find_if(liveWindows.begin(), liveWindows.end(),
                                   [record](const auto& live) { return live.get() == record; }));
}

// A window its procedure refused (FALSE from WM_NCCREATE, -1 from WM_CREATE) gets
// WM_NCDESTROY alone, as under Wine: it was never made, so it is not destroyed.
void EndRefusedWindow(WindowRecord* record) {
    const HWND handle = record->handle;
    record->beingDestroyed = true;  // a DestroyWindow from the procedure now fails
    SendMessage(handle, WM_NCDESTROY, 0, 0);
    if (WindowRecord* refused = FindWindow(handle)) RemoveRecord(refused);
}

// The messages Win32 sends while a window is created; false when the window is not
// there at the end, refused or destroyed by its procedure.
bool SendCreationMessages(HWND handle, int x, int y) {
    bool refused = SendMessage(handle, WM_NCCREATE, 0, 0) == FALSE;
    if (!refused && IsLiveWindow(handle)) refused = SendMessage(handle, WM_CREATE, 0, 0) == -1;
    WindowRecord* record = FindWindow(handle);
    if (record == nullptr) return false;
    if (refused) {
        EndRefusedWindow(record);
        return false;
    }
    return record->needsSize || SendSizeAndPlace(record, x, y);
}

// The X focus follows where the window can take it (TakeFocus).
bool MoveFocusAndTakeIt(HWND window) {
    if (!SetFocusWindow(window)) return false;
    if (window != nullptr) TakeFocus(FindWindow(window));
    return true;
}

constexpr win32_model::FocusCalls focusCalls = {
    FocusWindow,
    IsLiveWindow,
    [](HWND window) { return SetActive(FindWindow(window), true); },
    MoveFocusAndTakeIt,
};

void SendDestructionMessages(WindowRecord* record) {
    const HWND handle = record->handle;
    SetActive(record, false);
    SetFocusWindow(focusWindow == handle ? nullptr : focusWindow);
    SendMessage(handle, WM_DESTROY, 0, 0);
    SendMessage(handle, WM_NCDESTROY, 0, 0);
}

}  // namespace

WindowRecord* FindWindow(HWND window) {
    if (window == nullptr) return nullptr;
    for (auto& record : liveWindows) {
        if (record->handle == window) return record.get();
    }
    return nullptr;
}

WindowRecord* FindWindowByXid(Window xid) {
    for (auto& record : liveWindows) {
        if (record->xid == xid) return record.get();
    }
    return nullptr;
}

WindowRecord* FindDeviceContext(HDC deviceContext) {
    for (auto& record : liveWindows) {
        if (deviceContext != nullptr && record->deviceContext == deviceContext) return record.get();
    }
    return nullptr;
}

HWND WindowOfXid(Window xid) {
    WindowRecord* record = FindWindowByXid(xid);
    return record != nullptr ? record->handle : nullptr;
}

HWND WindowOfDeviceContext(HDC deviceContext) {
    WindowRecord* record = FindDeviceContext(deviceContext);
    return record != nullptr ? record->handle : nullptr;
}

HDC DeviceContextOf(HWND window) {
    WindowRecord* record = FindWindow(window);
    return record != nullptr ? record->deviceContext : nullptr;
}

Window XidOf(HWND window) {
    WindowRecord* record = FindWindow(window);
    return record != nullptr ? record->xid : 0;
}

bool IsLiveWindow(HWND window) { return FindWindow(window) != nullptr; }

bool IsBeingDestroyed(HWND window) {
    WindowRecord* record = FindWindow(window);
    return record != nullptr && record->beingDestroyed;
}

const WindowVisibility* VisibilityOf(HDC deviceContext) {
    WindowRecord* record = FindDeviceContext(deviceContext);
    return record != nullptr ? &record->visibility : nullptr;
}

Window SurfaceOf(HDC deviceContext) {
    WindowRecord* record = FindDeviceContext(deviceContext);
    return record != nullptr ? record->surface : 0;
}

Visual* VisualOf(HDC deviceContext) {
    WindowRecord* record = FindDeviceContext(deviceContext);
    return record != nullptr ? record->visual : nullptr;
}

bool ModalBoxUp() { return modalBoxesUp > 0; }

HWND DeactivateForModalBox() {
    ++modalBoxesUp;
    for (auto& record : liveWindows) {
        if (!record->active) continue;
        const HWND handle = record->handle;
        SetActive(record.get(), false);
        return handle;
    }
    return nullptr;
}

void ReactivateAfterModalBox(HWND window) {
    --modalBoxesUp;
    WindowRecord* record = FindWindow(window);
    if (record != nullptr && SetActive(record, true)) TakeFocus(record);
}

HWND FocusWindow() { return focusWindow; }

void ForEachWindow(void (*visit)(WindowRecord* record)) {
    for (auto& record : liveWindows) visit(record.get());
}

void TakeFocus(WindowRecord* record) {
    if (!record->viewable) {
        record->focusWanted = true;  // X refuses the focus to a window that is not viewable
        return;
    }
    record->focusWanted = false;
    XSetInputFocus(Connection(), record->xid, RevertToParent, CurrentTime);
    XFlush(Connection());
}

bool SetActive(WindowRecord* record, bool active) {
    if (record->active == active) return true;
    record->active = active;
    const HWND handle = record->handle;
    SendMessage(handle, WM_ACTIVATE, ActivationWord(active, record->visibility.minimized), 0);
    if (!active) windowWatchers.activationLost();
    if (!IsLiveWindow(handle)) return false;
    if (active) return SetFocusWindow(handle);
    if (focusWindow == handle) SetFocusWindow(nullptr);
    return IsLiveWindow(handle);
}

// Minimising always says "inactive, minimised", even to a window that had already
// lost the focus: the high word is what tells the program to stop drawing.
bool SetMinimized(WindowRecord* record, bool minimized) {
    if (record->visibility.minimized == minimized) return true;
    record->visibility.minimized = minimized;
    const HWND handle = record->handle;
    if (minimized) {
        record->active = false;
        windowWatchers.activationLost();
        SendMessage(handle, WM_ACTIVATE, ActivationWord(false, true), 0);
        if (focusWindow == handle) SetFocusWindow(nullptr);
        SendMessage(handle, WM_SIZE, SIZE_MINIMIZED, 0);
        return IsLiveWindow(handle);
    }
    SendMessage(handle, WM_SIZE, SIZE_RESTORED, SizeWord(record->width, record->height));
    record = FindWindow(handle);
    if (record == nullptr) return false;
    record->active = false;
    return SetActive(record, true);
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRecord* record = FindWindow(window);
    if (record == nullptr || record->procedure == nullptr) return 0;
    return record->procedure(window, message, wParam, lParam);
}

HWND ScreenSaverTarget() {
    for (auto& record : liveWindows) {
        if (record->active && !record->visibility.minimized) return record->handle;
    }
    // Win32 asks the foreground window whatever its state: a minimised (unmapped by
    // the window manager) window that is shown still counts.
    for (auto it = liveWindows.rbegin(); it != liveWindows.rend(); ++it) {
        if ((*it)->visibility.shown) return (*it)->handle;
    }
    return nullptr;
}

// The X window is the client area; the frame, if any, belongs to the window manager.
BOOL AdjustWindowRectEx(RECT* rect, DWORD, BOOL, DWORD) { return rect != nullptr ? TRUE : FALSE; }

// A parent makes an owned top-level window (the window manager keeps it with its
// owner, WM_TRANSIENT_FOR). Child windows (WS_CHILD) are not made: nothing here
// draws into part of another window.
HWND CreateWindowExW(DWORD, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width, int height,
                     HWND parent, HMENU, HINSTANCE instance, void*) {
    Display* display = Connection();
    win32_model::WindowClass* windowClass = FindClass(className, instance);
    if (display == nullptr || windowClass == nullptr || (style & WS_CHILD) != 0) return nullptr;
    WindowRecord* owner = FindWindow(parent);
    if (parent != nullptr && owner == nullptr) return nullptr;

    auto owned = std::make_unique<WindowRecord>();
    WindowRecord* record = owned.get();
    record->windowClass = windowClass;
    record->procedure = windowClass->fields.lpfnWndProc;
    record->classCursor = windowClass->fields.hCursor;
    record->style = style;
    // Win32 too keeps a window within the largest size it can have.
    const Size size = BoundedClientArea(width, height);
    record->width = size.width;
    record->height = size.height;
    record->owner = parent;
    record->needsSize = SizedWhenShown(style);
    record->placedX = x;
    record->placedY = y;
    if (!CreateXWindow(display, record, x, y)) return nullptr;
    record->handle = reinterpret_cast<HWND>(nextWindowHandle++);
    record->deviceContext = reinterpret_cast<HDC>(nextDeviceContextHandle++);

    SetWindowProperties(display, record, title, x, y);
    if (owner != nullptr) XSetTransientForHint(display, record->xid, owner->xid);
    SayLargestClientArea(display, record);
    XDefineCursor(display, record->xid, CursorFor(record));
    XFlush(display);
    windowClass->liveWindows++;
    liveWindows.push_back(std::move(owned));
    const HWND handle = record->handle;
    return SendCreationMessages(handle, x, y) ? handle : nullptr;
}

BOOL DestroyWindow(HWND window) {
    WindowRecord* record = FindWindow(window);
    if (record == nullptr || record->beingDestroyed) return FALSE;
    // From here a DestroyWindow from a procedure fails, so nothing else removes the
    // record and it stays good across the messages below.
    record->beingDestroyed = true;
    for (HWND owned : WindowsOwnedBy(window)) DestroyWindow(owned);  // Win32 destroys owned windows first
    const bool focused = focusWindow == window;
    if (focused) {
        windowWatchers.focusedWindowEnding(window);
        HoldKeyboardForHandover(Connection());
    }
    SendDestructionMessages(record);
    RemoveRecord(record);
    return TRUE;
}

HDC GetDC(HWND window) { return DeviceContextOf(window); }

// The window's own device context stays with it: as for a CS_OWNDC window on Win32,
// releasing it is no release, and succeeds whatever window the call names.
int ReleaseDC(HWND, HDC deviceContext) { return FindDeviceContext(deviceContext) != nullptr ? 1 : 0; }

BOOL ShowWindow(HWND window, int command) {
    WindowRecord* record = FindWindow(window);
    if (record == nullptr) return FALSE;
    Display* display = Connection();
    const bool wasVisible = record->visibility.shown;
    if (command == SW_HIDE) {
        if (!wasVisible) return FALSE;
        record->visibility.shown = false;
        if (record->viewable) record->pendingOwnUnmaps++;
        XWithdrawWindow(display, record->xid, DefaultScreen(display));
        XFlush(display);
        SendMessage(window, WM_SHOWWINDOW, FALSE, 0);
        if ((record = FindWindow(window)) != nullptr) SetActive(record, false);
        return TRUE;
    }
    if (!wasVisible) {
        record->visibility.shown = true;
        XMapRaised(display, record->xid);
        XFlush(display);
        SendMessage(window, WM_SHOWWINDOW, TRUE, 0);
        record = FindWindow(window);
        if (record == nullptr || !SetActive(record, true)) return FALSE;  // showing a window activates it
        TakeFocus(record);
        if (record->needsSize) {
            record->needsSize = false;
            SendSizeAndPlace(record, record->placedX, record->placedY);
        }
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL SetForegroundWindow(HWND window) {
    WindowRecord* record = FindWindow(window);
    if (record == nullptr) return FALSE;
    Display* display = Connection();
    if (WindowManagerRuns()) {
        RequestActivation(display, record->xid);
    } else {
        XRaiseWindow(display, record->xid);
    }
    TakeFocus(record);
    SetActive(record, true);
    return TRUE;
}

HWND SetFocus(HWND window) { return win32_model::SetFocusBy(focusCalls, window); }

}  // namespace x11
