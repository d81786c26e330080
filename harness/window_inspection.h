// The program's windows as another client sees them: found by title, their state,
// geometry and properties, and the requests a window manager or a pager sends.
#pragma once

#include <string>
#include <vector>

#include "harness/x_names.h"

namespace vorntest {

// Looks for a top-level client window (the window manager's frames looked through)
// with this _NET_WM_NAME or WM_NAME; 0 when there is none.
Window FindWindowByTitle(Display* display, const std::string& title);
// Every such window, topmost first.
std::vector<Window> FindWindowsByTitle(Display* display, const std::string& title);
Window WaitForWindow(Display* display, const std::string& title, Milliseconds timeout);
bool IsWindowViewable(Display* display, Window window);
// The window that has the keyboard focus (0 for none or PointerRoot).
Window FocusedWindow(Display* display);
// The window manager's frame around a client window: its ancestor that is a child of
// the root (the window itself when it is not reparented).
Window TopLevelOf(Display* display, Window window);

// Asks the window manager to close the window as its taskbar or pager would
// (_NET_CLOSE_WINDOW, with the server's time as EWMH wants).
void AskWindowManagerToClose(Display* display, Window window);
// What a taskbar sends to bring a window back and give it the focus (`xdotool
// windowactivate` too).
void AskWindowManagerToActivate(Display* display, Window window);

// A close request as a window manager sends it once asked (WM_DELETE_WINDOW).
void SendDeleteWindow(Display* display, Window window);

struct Geometry {
    int x = 0, y = 0;  // position of the window's inside on the root window
    int width = 0, height = 0;
};
Geometry WindowGeometry(Display* display, Window window);
std::string WindowProperty(Display* display, Window window, const std::string& property);  // as text (xprop-like)

}  // namespace vorntest
