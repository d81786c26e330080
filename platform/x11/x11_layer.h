// What the files of the X11 layer share about windows, their device contexts and
// the message queue. Only files in platform/x11 include this.
#pragma once

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <ctime>
#include <vector>

#include "platform/win32.h"

namespace x11 {

struct WindowClass;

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
    WindowClass* windowClass = nullptr;
    WNDPROC procedure = nullptr;
    HCURSOR classCursor = nullptr;
    DWORD style = 0;
    int width = 0;              // the client area as the window procedure knows it: within the size bound
    int height = 0;
    int placedX = 0;            // where CreateWindowExW put it
    int placedY = 0;
    bool shown = false;         // mapped by ShowWindow
    bool viewable = false;      // MapNotify seen and no UnmapNotify since
    bool minimized = false;
    bool active = false;        // WM_ACTIVATE with WA_ACTIVE is the last one sent
    bool focusWanted = false;   // SetFocus came before the window could take it
    bool fullScreenToAsk = false;  // the window manager is asked for the fullscreen state once mapped
    bool beingDestroyed = false;
    bool destroyedByOthers = false;  // another client destroyed the X window; the record waits for DestroyWindow
    int pendingOwnUnmaps = 0;   // UnmapNotify events we caused ourselves (hide, reparent)
    bool needsSize = false;     // the first WM_SIZE and WM_MOVE wait for the first ShowWindow
    int pixelFormat = 0;        // 1-based, 0 while unset
    GLXFBConfig config = nullptr;
    GLXWindow glxWindow = 0;
    timespec hiddenSwapInterval{0, 0};  // the refresh interval, read once each time the window is hidden
};

// windows/windows.cpp
WindowRecord* FindWindow(HWND window);         // null unless a live window
WindowRecord* FindWindowByXid(Window xid);     // null for windows not ours
WindowRecord* FindDeviceContext(HDC deviceContext);
HWND HandleOf(WindowRecord* record);
// The window that has the focus as Win32 sees it; null for none.
HWND FocusWindow();
void ForEachWindow(void (*visit)(WindowRecord* record));
// Every event read: tells whether the window manager may have changed.
void NoteWindowManagerEvent(const XEvent& event);
// Gives the window the input focus now if it is viewable, else once it is mapped.
void TakeFocus(WindowRecord* record);
// Sends WM_ACTIVATE (and the focus message) only when the state changes.
void SetActive(WindowRecord* record, bool active);
void SetMinimized(WindowRecord* record, bool minimized);
// While a message box is up it has the activation: the program's windows take none
// from the focus events the X server sends meanwhile.
bool ModalBoxUp();

// input/messages.cpp
void DiscardMessagesFor(HWND window);
// The focused window is going: the key messages queued for it are the thread's
// input, for whichever window has the focus when they are read.
void KeepKeyMessagesOf(HWND window);

// input/keyboard_handover.cpp: keys typed while the program replaces its focused window
// come to the program, whoever has the X focus meanwhile.
void HoldKeyboardForHandover(Display* display);
// The next window has the focus, or a box has taken it.
void ReleaseKeyboardAfterHandover();
// Called as events come: the hold ends on its own after a while.
void ReleaseKeyboardIfHeldTooLong();

// windows/window_properties.cpp: what the window manager reads: title, class, protocols,
// process, icon, placement and, for a popup, no decorations (and fullscreen when it
// covers the screen: set here with no window manager running, else marked to be
// asked once the window is mapped).
void SetWindowProperties(Display* display, WindowRecord* record, LPCWSTR title, int x, int y);

// input/keyboard.cpp
struct KeyMessage {
    UINT message;      // WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN or WM_SYSKEYUP; 0 for no key
    WPARAM virtualKey;
    LPARAM keyData;    // repeat count, scan code, extended, context, previous state, transition
    char16_t character;  // what TranslateMessage makes of it; 0 for none
    // A release whose press came while the program was replacing its window: a key
    // tapped then would otherwise come and go before any frame could see it.
    bool waitsForEmptyPass;
};
// `handover`: the press comes from the time the program replaced its window, when
// it could not look; its release then waits for a pass that finds the queue empty
// (see KeyMessage::waitsForEmptyPass).
KeyMessage TranslateKey(XKeyEvent& event, bool handover = false);
// A key-down taken from the queue kept across the handover counts as a handover press.
void NoteHandoverPress(WPARAM virtualKey);
// The release of a handover press, queued already: true once, for its first release.
bool TakeHandoverRelease(WPARAM virtualKey);
// The character a key-down of this virtual key types with no modifier held, or 0:
// what TranslateMessage makes of a message that did not come from the X server.
char16_t CharacterOfVirtualKey(Display* display, WPARAM virtualKey);
// A window that loses the focus will not see the releases of the keys held now.
void ForgetHeldKeys();
// Between the program's tearing down its focused window and another of its windows
// taking the focus, keys go to no window of ours. Win32 keeps such input in the
// thread's queue for whichever window has the focus when it is read; here the new
// window learns of the keys pressed meanwhile from the keymap sent with its focus.
void OpenKeyboardGap();
// The keycodes held in `keys` (a KeymapNotify vector) whose press no window of ours
// has seen, when a gap is open; closes it.
std::vector<unsigned int> TakeKeysPressedInGap(const char keys[32]);

// windows/size_bound.cpp: how large a client area the GL and the X connection can draw,
// on this screen.
struct Size {
    int width;
    int height;
};
// The size within the bound.
Size BoundedClientArea(int width, int height);
// The bound as the window's largest size in its WM_NORMAL_HINTS.
void SayLargestClientArea(Display* display, const WindowRecord* record);
// Reads the GL's largest viewport once, with a context of `record` current, and
// says the bound it gives.
void LearnGlLimit(WindowRecord* record);

// gl/glx_context.cpp
struct VisualChoice {
    Visual* visual;
    int depth;
};
// The visual a new window gets so that an OpenGL pixel format can be set on it later.
VisualChoice ChooseWindowVisual(Display* display);
// Called before the X window goes: the GLX drawable goes with it.
void ReleaseWindowDrawable(WindowRecord* record);
void ForgetDrawableOfDeadWindow(WindowRecord* record);

// gl/swap_pacing.cpp: SwapBuffers of a window that cannot be seen (minimised or
// hidden): waits for the refresh interval, or until the server has something for
// the program.
void PaceHiddenSwap(WindowRecord* record);

// windows/cursor.cpp
// The cursor the window shows now: blank while the display counter is below 0.
Cursor CursorFor(const WindowRecord* record);

// windows/icon.cpp
bool IsLogoIcon(HICON icon);
void SetLogoIcon(Display* display, Window window);

// windows/window_classes.cpp
struct WindowClass {
    char16_t name[256];
    ATOM atom;
    WNDCLASSW registration;  // lpszClassName points at name
    HINSTANCE instance;
    int windowCount;
};
// The registered class of this name (any case) or atom; null when there is none.
WindowClass* FindClass(LPCWSTR nameOrAtom);

}  // namespace x11
