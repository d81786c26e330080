// The program's one top-level window with its OpenGL rendering context: creation,
// the window procedure, and teardown.
#pragma once

#include "platform/win32.h"

// Registers the class, switches the display mode when fullscreen is asked for and
// builds the window, its pixel format and a current rendering context, then sets the
// projection and render state. On failure it has already told the user (and torn
// down what it built, where that applies) and returns false.
bool OpenRenderWindow(LPCWSTR title, int width, int height, int bits, bool fullScreenRequested);

// Restores the display mode and releases context, device context, window and class,
// reporting each release that fails and carrying on. With nothing held it releases
// nothing, but it still restores the display mode when AppState.fullScreen is set
// and still unregisters the class: a second close reports "Could Not Unregister
// Class." again.
void CloseRenderWindow();

// The window procedure of the class: keeps AppState.active and AppState.keys up to
// date, counts each key press for the scene's next frame (FrameInput.keyPresses),
// follows size changes, keeps the screen saver away and ends on close.
LRESULT CALLBACK HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
