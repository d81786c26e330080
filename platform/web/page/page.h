// The page the program runs in: the browser's events, kept until PeekMessageW (or a
// box's modal loop) takes them, and the waits through which the program's blocking
// calls let the browser run. The program's loop never returns to the browser: a wait
// unwinds it (ASYNCIFY) and the browser's answer rewinds it where it stopped.
#pragma once

#include <cstdint>

namespace web {

enum class PageEventKind : std::int32_t {
    None = 0,
    KeyDown,         // code, key, flags (repeat, modifiers)
    KeyUp,
    Resized,         // window: its canvas's new size in CSS pixels (x, y)
    Hidden,          // the tab is hidden (minimised, covered by another tab)
    Shown,
    Focused,         // the page has the keyboard focus
    Blurred,
    Leaving,         // pagehide: the page is closed or left
    FullscreenLeft,  // the browser left fullscreen on its own (its Escape, the user)
    BoxKeyDown,      // a key pressed while a box is up: key, flags
    BoxPointerDown,  // on a box's button: x is its index, -1 for none
    BoxPointerUp,
    BoxCloseClicked,  // the box's caption close button
};

constexpr std::int32_t shiftFlag = 1;
constexpr std::int32_t altFlag = 2;
constexpr std::int32_t controlFlag = 4;
constexpr std::int32_t repeatFlag = 8;

// As page.js writes it: the layout is shared with JavaScript.
struct PageEvent {
    PageEventKind kind = PageEventKind::None;
    std::int32_t window = 0;  // the window's number, 0 for the page; of a key: 1 when a window had the focus
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t flags = 0;
    char code[32] = {};  // KeyboardEvent.code: the key's place
    char key[32] = {};   // KeyboardEvent.key: what it means, in the page's layout
};
static_assert(sizeof(PageEvent) == 84, "page.js writes the event at these offsets");

// The listeners go on once, at the first call that needs them.
void StartPage();

// Whether a window of the program has the focus now: the browser's key events are
// stamped with it when they are fired, so that a key pressed while none had it is no
// key-down for the window that gets the focus before the program reads the event.
void NoteKeyboardWindow(bool has);

// The oldest event not yet taken; false when none waits.
bool TakePageEvent(PageEvent* event);

enum class Wait : std::int32_t {
    Frame = 1,   // the next animation frame (never while the tab is hidden)
    Events = 2,  // any event
    Urgent = 4,  // the events that cannot wait for a frame: hidden, shown, leaving
};
enum class Woken : std::int32_t { Frame = 1, Event = 2, Timeout = 3, Leaving = 4 };

// Lets the browser run until one of `waits` (Wait bits) comes, or timeoutMs pass
// (negative: no limit). Returns at once while the page is leaving.
Woken AwaitPage(std::int32_t waits, int timeoutMs);

// pagehide has come: the page is going, and no wait may wait any more.
bool PageLeaving();

// Since the user's last key or button on the page.
long MillisecondsSinceInput();

}  // namespace web
