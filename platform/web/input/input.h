// What the input module offers the modules above it: the page's events delivered as
// Win32 delivers input and window changes, and the program's posted messages for a
// modal loop.
#pragma once

#include "platform/web/page/page.h"
#include "platform/win32.h"

namespace web {

// What a box does with the events meant for it (its keys, its buttons).
struct BoxEvents {
    void (*event)(void* box, const PageEvent& event);
    void* box;
};

// Every page event waiting: a box's go to `box` (with none, they are dropped), the
// rest become the windows' messages, sent or posted as Win32 sends or posts them.
void DeliverPageEvents(const BoxEvents* box);

// What a modal loop (a box's) does each turn: the page's events, then every posted
// message up to the quit message, translated and dispatched.
void DispatchProgramMessages(const BoxEvents& box);

// The window has gone: what was posted to it goes too.
void ForgetPostedMessages(HWND window);

}  // namespace web
