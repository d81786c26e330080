// What the layer asks of the window manager, for its windows and message boxes alike.
// Requests that a window manager may weigh against the user's doings (activation)
// carry the time of the user's last input, as EWMH asks: with none, metacity and
// mutter take the request for a buggy client's and say so in their log.
#pragma once

#include <X11/Xlib.h>

// Keeps the server time of the user's input (keys, buttons, pointer) that reached
// any window of the program; called for every event the program reads.
void X11NoteEventTime(const XEvent& event);

// The time of the user's last input the program received; before any, the server's
// time now, read from a zero-length change of a property of `window`. CurrentTime
// only when the window is gone.
Time X11UserTime(Display* display, Window window);

// Asks the window manager to raise the window and give it the focus.
void X11RequestActivation(Display* display, Window window);

// Asks the window manager to make the (mapped) window fullscreen.
void X11RequestFullScreen(Display* display, Window window);
