// How the modules of the X11 layer call one another, and the seam the layer's tests
// drive it through (delivering events, sending messages, dispatching the queue as a
// modal loop would). Each hook is defined by the file named beside it.
#pragma once

#include <X11/Xlib.h>

#include "platform/win32.h"

namespace x11 {

// input/messages.cpp: hands an event to the layer's translation as PeekMessageW would:
// messages that Win32 sends reach the window procedure at once, the others are
// queued. A modal loop (a message box) calls it for every event not its own.
void DeliverEvent(XEvent& event);

// windows/windows.cpp: whether a window manager that follows the EWMH runs on the display
// now (for the program's windows and its message boxes alike).
bool WindowManagerRuns();

// windows/windows.cpp: calls a window's procedure directly, as Win32's SendMessage does.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// windows/windows.cpp: the program window the system would ask before starting the screen
// saver: the foreground window, else the most recent one that is mapped; null if none.
HWND ScreenSaverTarget();

// screen_saver/screen_saver.cpp: the cheap per-pass check behind PeekMessageW (a clock read on
// most passes); asks ScreenSaverTarget() shortly before the saver would start.
void PollScreenSaver();

// screen_saver/screen_saver.cpp: DefWindowProcW's action for SC_SCREENSAVE and SC_MONITORPOWER:
// lets the saver or the power-down happen as if nobody had been asked.
void AllowScreenSaver(WPARAM command, LPARAM lParam);

// display_modes/display_mode.cpp: the size of the screen now (after any switch), for placing and
// sizing fullscreen windows and centring message boxes.
void CurrentScreenSize(int* width, int* height);

// display_modes/display_mode.cpp: the size of the X screen itself. Under XWayland
// it is the output's, larger than an emulated mode: a compositor may size a
// fullscreen window to the output rather than scale one of the mode's size.
void RootSize(int* width, int* height);

// input/keyboard.cpp: a message box has the focus: what is typed while it waits is its
// own, not the next window's (see OpenKeyboardGap).
void CloseKeyboardGap();

// windows/windows.cpp: a message box with no owner comes up: the program's active window
// loses the activation and the focus (its handle is returned; null if none was
// active), and gets them back when the box has gone.
HWND DeactivateForModalBox();
void ReactivateAfterModalBox(HWND window);

// input/messages.cpp: takes and dispatches, translated, what is queued for the program's
// windows, as a modal loop does; the quit message stays queued.
void DispatchQueuedMessages();

}  // namespace x11
