// What the window module's files share among themselves; no other module includes it.
#pragma once

#include "platform/wayland/windows/windows.h"
#include "platform/win32.h"

namespace wayland {

// window_classes.cpp: the class CreateWindowExW makes a window of (see
// win32_model::WindowClasses::Find); null for none.
win32_model::WindowClass* ClassOf(LPCWSTR nameOrAtom, HINSTANCE instance);

// windows.cpp
// A size asked for, bounded to what a buffer can be.
int BoundedDimension(int value);
LPARAM SizeParameter(int width, int height);

// compositor_events.cpp: the window has gone, and what waits for it with it.
void ForgetPendingEvents(HWND window);

// activation.cpp: the window goes without a word (a refused creation, or after its
// last messages).
void ForgetActivationAndFocusOf(HWND window);

// toplevel.cpp: a window's surface and (for one libdecor does not frame) its bare
// toplevel, made with the window; the configures and the compositor's close.
void MakeToplevel(HWND handle, WindowRecord& window);
void DestroyToplevel(WindowRecord& window);
// A configure's size, 0 for "the client chooses", bounded to the output.
int ConfiguredDimension(int value, int outputDimension);
// The size a configure gives, taken (xdg-shell says a maximised or fullscreen one
// must be); a fullscreen buffer with a viewport keeps the mode's size, scaled to
// it. The first configure's WM_SIZE comes with the showing.
void ApplyConfiguredSize(HWND handle, WindowRecord& window, bool first);
void AskToClose(HWND handle);

// decorations.cpp: libdecor's frame, for a framed window on a compositor that draws
// no title bars. Made when the window is shown; releasing it releases its toplevel.
bool FramedByLibdecor(const WindowRecord& window);
void MapFrame(HWND handle, WindowRecord& window);
void ReleaseFrame(WindowRecord& window);

// fullscreen.cpp
// At a showing: a WS_POPUP window is fullscreen while a display mode is in force.
void AskForFullscreen(WindowRecord& window);
void ScaleFullscreenBuffer(WindowRecord& window);
void LeaveFullscreen(WindowRecord& window);

}  // namespace wayland
