// The window manager: whether one runs, and what the layer asks of it, for its
// windows and message boxes alike.
// Requests that a window manager may weigh against the user's doings (activation)
// carry the time of the user's last input, as EWMH asks: with none, metacity and
// mutter take the request for a buggy client's and say so in their log.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace x11 {

// Whether a window manager that follows the EWMH runs on the display now: read when
// first asked and again after the root's _NET_SUPPORTING_WM_CHECK changed or the
// window it named was destroyed. A root that names a window that has gone (left by
// a window manager that ended) has none.
bool WindowManagerRuns();
// Whether that window manager makes a window fullscreen when asked
// (_NET_WM_STATE_FULLSCREEN among the root's _NET_SUPPORTED). One that does not (twm,
// xmonad without its EWMH part), or none at all, would leave a frame around the
// window, or nothing to keep it above the rest.
bool WindowManagerDoesFullScreen();
// Every event read: tells whether the window manager may have changed.
void NoteWindowManagerEvent(const XEvent& event);

// Keeps the server time of the user's input (keys, buttons, pointer) that reached
// any window of the program; called for every event the program reads.
void NoteEventTime(const XEvent& event);

// Asks the window manager to raise the window and give it the focus.
void RequestActivation(Display* display, Window window);

// Asks the window manager to make the (mapped) window fullscreen, over the monitor
// of that index among the server's monitors where the window manager lets a client
// name it (_NET_WM_FULLSCREEN_MONITORS); -1 leaves the choice to it.
void RequestFullScreen(Display* display, Window window, int monitor = -1);

// _NET_WM_PID and WM_CLIENT_MACHINE: the process behind the window (the pid means
// nothing without the machine).
void SetProcessProperties(Display* display, Window window);

// _MOTIF_WM_HINTS: which functions the window manager offers and which decorations
// it draws; `flags` says which of the two are given.
constexpr long motifSetsFunctions = 1L << 0;
constexpr long motifSetsDecorations = 1L << 1;
constexpr long motifFunctionMove = 1L << 2;
constexpr long motifFunctionClose = 1L << 5;
constexpr long motifDecorationBorder = 1L << 1;
constexpr long motifDecorationTitle = 1L << 3;
constexpr long motifDecorationMenu = 1L << 4;
void SetMotifHints(Display* display, Window window, long flags, long functions, long decorations);

// The title: WM_NAME in the encoding the ICCCM asks for (Latin-1, or compound text
// for what Latin-1 lacks) and _NET_WM_NAME in UTF-8; with `alsoIconName`,
// WM_ICON_NAME and _NET_WM_ICON_NAME the same.
void SetTitle(Display* display, Window window, const std::string& utf8, bool alsoIconName = false);

}  // namespace x11
