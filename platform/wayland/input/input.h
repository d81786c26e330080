// What the input module (the thread's message queue, the seat's keyboard and
// pointer) offers the rest of the layer.
#pragma once

#include <cstdint>

#include "platform/win32.h"

struct wl_seat;

namespace wayland {

// messages.cpp
// Delivers what the compositor said and the program's posted messages to their
// window procedures, leaving the quit message queued: a modal loop's step.
void DispatchProgramMessages();
// The window has gone: what is posted for it goes too.
void ForgetPostedMessages(HWND window);

// keyboard.cpp: binds to the seat's keyboard and turns keys into key messages.
void StartKeyboard(wl_seat* seat, std::uint32_t capabilities);
void StopKeyRepeat();

// pointer.cpp: binds to the seat's pointer and follows it over the box; the image
// follows ShowCursor's counter.
void StartPointer(wl_seat* seat, std::uint32_t capabilities);
void CursorCountChanged();

}  // namespace wayland
