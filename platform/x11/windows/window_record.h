// The window module's own record of each window, and what its files offer one
// another. Only files in platform/x11/windows include this: the other modules know a
// window by its handles and ask through windows.h.
#pragma once

#include <X11/Xlib.h>

#include "platform/win32.h"
#include "platform/win32_model/window_classes.h"
#include "platform/x11/windows/windows.h"

namespace x11 {

// Every window has exactly one device context for its whole life, as CS_OWNDC gives.
// Both handles are serial numbers, never reused, so that a handle kept past its
// window's end names nothing rather than a newer window in the same memory.
struct WindowRecord {
    HWND handle = nullptr;
    HDC deviceContext = nullptr;
    HWND owner = nullptr;       // the parent given to CreateWindowExW: an owned window goes with it
    Window xid = 0;             // the client area
    Window surface = 0;         // the child OpenGL draws into: the client area up to the size bound
    Colormap colormap = 0;
    bool ownsColormap = false;
    Visual* visual = nullptr;
    int depth = 0;
    win32_model::WindowClass* windowClass = nullptr;
    WNDPROC procedure = nullptr;
    HCURSOR classCursor = nullptr;
    DWORD style = 0;
    int width = 0;              // the client area as the window procedure knows it: within the size bound
    int height = 0;
    int placedX = 0;            // where CreateWindowExW put it
    int placedY = 0;
    WindowVisibility visibility;  // shown by ShowWindow, minimised
    bool viewable = false;      // MapNotify seen and no UnmapNotify since
    bool active = false;        // WM_ACTIVATE with WA_ACTIVE is the last one sent
    bool focusWanted = false;   // SetFocus came before the window could take it
    bool fullScreenToAsk = false;  // the window manager is asked for the fullscreen state once mapped
    bool unmanaged = false;     // override-redirect: covers the screen where no window manager can be asked to
    bool focusBeforeKnown = false;
    Window focusBefore = 0;     // the X focus before an unmanaged window took it, given back at its end
    bool beingDestroyed = false;
    bool destroyedByOthers = false;  // another client destroyed the X window; the record waits for DestroyWindow
    int pendingOwnUnmaps = 0;   // UnmapNotify events we caused ourselves (hide, reparent)
    bool needsSize = false;     // the first WM_SIZE and WM_MOVE wait for the first ShowWindow
};

// windows.cpp
WindowRecord* FindWindow(HWND window);         // null unless a live window
WindowRecord* FindWindowByXid(Window xid);     // null for windows not ours
WindowRecord* FindDeviceContext(HDC deviceContext);
void ForEachWindow(void (*visit)(WindowRecord* record));
// Gives the window the input focus now if it is viewable, else once it is mapped.
void TakeFocus(WindowRecord* record);
// Send WM_ACTIVATE (and the focus message), and the minimise and restore messages,
// only when the state changes. False when the window procedure destroyed the window
// meanwhile: the record has gone with it.
bool SetActive(WindowRecord* record, bool active);
bool SetMinimized(WindowRecord* record, bool minimized);
// While a message box is up it has the activation: the program's windows take none
// from the focus events the X server sends meanwhile.
bool ModalBoxUp();

// keyboard_handover.cpp: keys typed while the program replaces its focused window
// come to the program, whoever has the X focus meanwhile.
void HoldKeyboardForHandover(Display* display);

// window_properties.cpp: what the window manager reads: title, class, protocols,
// process, icon, placement and, for a popup, no decorations (and fullscreen when it
// covers the screen: asked of a window manager that does EWMH fullscreen once the
// window is mapped, else the window is left unmanaged).
void SetWindowProperties(Display* display, WindowRecord* record, LPCWSTR title, int x, int y);
// An unmanaged window takes the focus itself and gives it back when it ends: to the
// window that had it when that is still there, else to the pointer's window.
void NoteFocusBefore(Display* display, WindowRecord* record);
void GiveFocusBack(Display* display, const WindowRecord* record);

// size_bound.cpp: how large a client area the GL and the X connection can draw, on
// this screen.
struct Size {
    int width;
    int height;
};
// The size within the bound.
Size BoundedClientArea(int width, int height);
// The bound as the window's largest size in its WM_NORMAL_HINTS.
void SayLargestClientArea(Display* display, const WindowRecord* record);

// cursor.cpp: the cursor the window shows now: blank while the display counter is below 0.
Cursor CursorFor(const WindowRecord* record);

// icon.cpp: the system icons drawn as the logo (IDI_WINLOGO, IDI_APPLICATION); a
// window of a class with any other icon shows the window manager's own.
bool IsLogoIcon(HICON icon);
void SetLogoIcon(Display* display, Window window);

// window_classes.cpp: the class CreateWindowExW makes a window of (see
// win32_model::WindowClasses::Find); null for none.
win32_model::WindowClass* FindClass(LPCWSTR nameOrAtom, HINSTANCE instance);

}  // namespace x11
