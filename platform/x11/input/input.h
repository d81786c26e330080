// What the input module (the thread's message queue and the keyboard) offers the
// rest of the layer.
#pragma once

#include <X11/Xlib.h>

#include "platform/win32.h"

namespace x11 {

// messages.cpp: hands an event to the layer's translation as PeekMessageW would:
// messages that Win32 sends reach the window procedure at once, the others are
// queued. A modal loop (a message box) calls it for every event not its own.
void DeliverEvent(XEvent& event);
// Takes and dispatches, translated, what is queued for the program's windows, as a
// modal loop does; the quit message stays queued.
void DispatchQueuedMessages();
// The window has gone: what is queued for it goes too.
void DiscardMessagesFor(HWND window);
// The focused window is going: the key messages queued for it are the thread's
// input, for whichever window has the focus when they are read.
void KeepKeyMessagesOf(HWND window);

// keyboard.cpp
// A window that loses the focus will not see the releases of the keys held now.
void ForgetHeldKeys();
// Between the program's tearing down its focused window and another of its windows
// taking the focus, keys go to no window of ours. Win32 keeps such input in the
// thread's queue for whichever window has the focus when it is read; here the new
// window learns of the keys pressed meanwhile from the keymap sent with its focus.
// A window change begins here: the keys typed from its next request (the keyboard's
// hold) on are of its time.
void OpenKeyboardGap();
// A message box has the focus: what is typed while it waits is its own, not the
// next window's (see OpenKeyboardGap).
void CloseKeyboardGap();

}  // namespace x11
