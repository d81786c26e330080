// Key events as Win32 key messages: what keyboard.cpp offers the queue.
#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "platform/win32.h"

namespace x11 {

struct KeyMessage {
    UINT message;      // WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN or WM_SYSKEYUP; 0 for no key
    WPARAM virtualKey;
    LPARAM keyData;    // repeat count, scan code, extended, context, previous state, transition
    char16_t character;  // what TranslateMessage makes of it; 0 for none
    // A release whose press came while the program was replacing its window: a key
    // tapped then would otherwise come and go before any frame could see it.
    bool waitsForEmptyPass;
};
// `handover`: the press comes from the time the program replaced its window, when
// it could not look; its release then waits for a pass that finds the queue empty
// (see KeyMessage::waitsForEmptyPass).
KeyMessage TranslateKey(XKeyEvent& event, bool handover = false);
// The virtual key of the event's key in its state, with nothing noted of it: for the
// message box, which answers by it where the layout types no Latin letter.
WPARAM VirtualKeyOfEvent(const XKeyEvent& event);
// A key-down taken from the queue kept across the handover counts as a handover
// press, of the change in whose time it was typed.
void NoteHandoverPress(WPARAM virtualKey, long change);
// The release of a handover press, queued already: true for its first release, and
// only for one press of the key in each change.
bool TakeHandoverRelease(WPARAM virtualKey);
// A key message taken from the queue: a key-down (of the change in whose time it was
// typed) or a key-up.
void NoteKeyTaken(WPARAM virtualKey, bool down, long change);
// A pass found nothing to take, so a frame sees the keys whose press has been taken
// and whose release not: their taps of that change have been seen.
void NoteEmptyPass();
// Every event read passes here first, in the order read: its serial says whether a
// window change had begun when it was made.
void NoteEventRead(unsigned long serial);
// The change in whose time the event read last was made (0: before the first).
long ChangeOfEventsRead();
// The character a key-down of this virtual key types with no modifier held, or 0:
// what TranslateMessage makes of a message that did not come from the X server.
char16_t CharacterOfVirtualKey(Display* display, WPARAM virtualKey);
// The keycodes held in `keys` (a KeymapNotify vector) whose press no window of ours
// has seen, when a gap is open; closes it.
std::vector<unsigned int> TakeKeysPressedInGap(const char keys[32]);
// The keys held in `keys` as a window of ours gets the focus went down while the
// keyboard was elsewhere (another program, the terminal that started this one): they
// are down for the program, so that their repeats carry the previous-state bit and
// their releases are key-ups, as Win32's typematic repeat reaches whichever window
// has the focus, but they make no key-down. Called after the gap's presses are taken.
void NoteKeysHeldAtFocus(Display* display, const char keys[32]);

}  // namespace x11
