// What the window module offers the rest of the layer. It owns the window records
// (window_record.h, its own); the other modules know a window by its HWND or its HDC
// and ask here, so that no module above it is called from it except through the
// watchers it is given (window_watchers.h).
#pragma once

#include <X11/Xlib.h>

#include "platform/win32.h"

namespace x11 {

// windows.cpp
HWND WindowOfXid(Window xid);               // null for windows not ours
HWND WindowOfDeviceContext(HDC deviceContext);  // null unless a live window's
HDC DeviceContextOf(HWND window);
Window XidOf(HWND window);                   // the client area's X window; 0 for no window
bool IsLiveWindow(HWND window);
bool IsBeingDestroyed(HWND window);
// The window that has the focus as Win32 sees it; null for none.
HWND FocusWindow();
// What a window's frames depend on: a window not shown, or minimised, shows none.
// Read in place by the GL module at every swap, so that the swap looks for its
// window only once; the pointer stays valid until the window ends, and the GL
// module's record of the window goes before it (window_watchers.h).
struct WindowVisibility {
    bool shown = false;      // by ShowWindow
    bool minimized = false;
};
const WindowVisibility* VisibilityOf(HDC deviceContext);  // null for no window
// The child window OpenGL draws into, and its visual; 0 and null for no window.
Window SurfaceOf(HDC deviceContext);
Visual* VisualOf(HDC deviceContext);
// Calls a window's procedure directly, as Win32's SendMessage does.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The program window the system would ask before starting the screen saver: the
// foreground window, else the most recent one that is mapped; null if none.
HWND ScreenSaverTarget();
// A message box with no owner comes up: the program's active window loses the
// activation and the focus (its handle is returned; null if none was active), and
// gets them back when the box has gone.
HWND DeactivateForModalBox();
void ReactivateAfterModalBox(HWND window);

// window_events.cpp: what the server says of a window of ours (ConfigureNotify,
// MapNotify, UnmapNotify, FocusIn and FocusOut) changes its state, with the
// messages Win32 would send.
void OnWindowEvent(HWND window, const XEvent& event);
// A DestroyNotify on the window: true when it is the X window itself, which another
// client has destroyed: nothing can be drawn into it or seen any more.
bool OnWindowDestroyedByOthers(HWND window, Window destroyed);

// keyboard_handover.cpp: the next window has the focus, or a box has taken it.
void ReleaseKeyboardAfterHandover();
// Called at every look for messages and every event: the hold ends a second after it began.
void ReleaseKeyboardIfHeldTooLong();

// size_bound.cpp: reads the GL's largest viewport once, with a context of the
// window's device context current, and says the bound it gives.
void LearnGlLimit(HDC deviceContext);

}  // namespace x11
