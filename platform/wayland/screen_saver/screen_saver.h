// What the screen saver module offers the rest of the layer.
#pragma once

#include "platform/wayland/connection/connection.h"
#include "platform/win32.h"

namespace wayland {

// The input the user gave, which the idle time counts from.
void NoteUserInput();
// The question to the window when due: called at every look for messages.
void PollScreenSaver(Clock::time_point now);
// DefWindowProcW's part: the window passed the saver's command on.
void ScreenSaverCommandPassedOn();
// Before the window's surface goes: the inhibitor on it goes.
void ForgetWindowForSaver(HWND window);

}  // namespace wayland
