// What the conformance cases need from the layer under test beyond platform/win32.h
// itself. Each build of the cases links one implementation of this: the scripted
// layer's (scripted_layer.cpp), the X11 layer's (x11_layer.cpp), the Wayland layer's
// (wayland_layer.cpp), the web layer's (web/web_layer.cpp) or real Win32's
// (win32/win32_layer.cpp).
#pragma once

#include "platform/win32.h"

namespace conformance {

enum class Layer { Scripted, X11, Wayland, Web, Win32 };
Layer LayerUnderTest();

// Called before every case: a layer that can be set back to its start is.
void StartCase();

struct ScreenSize {
    DWORD width;
    DWORD height;
};
ScreenSize DesktopSize();  // the size of the screen now

// The frame around a client area that the layer's AdjustWindowRectEx should add for
// a WS_OVERLAPPEDWINDOW window, from the system metrics where the layer has them.
struct Frame {
    LONG side;    // left and right
    LONG top;     // the border and the caption
    LONG bottom;
};
Frame OverlappedWindowFrame();

// The next message box shown is answered from outside with Enter, its default
// button, as a user would answer it. False when that cannot be arranged.
bool AnswerNextMessageBox();
// Whether the answer arranged above found its box.
bool MessageBoxWasAnswered();

// The next message box shown is closed from outside as a user closes it by its
// title bar, where the window system offers a close for it that is not greyed,
// and then, if it is still up, answered with Enter. False when that cannot be
// arranged.
bool CloseNextMessageBox();
struct BoxClose {
    bool found = false;         // the box came up
    bool closeOffered = false;  // its close is there to press, not greyed or left out
};
BoxClose MessageBoxClosed();
// At least this much time passes for the performance counter: a real layer's waits,
// the scripted one's clock is moved by it.
void LetTimePass(DWORD milliseconds);

// The keyboard from outside, as a user holds its keys: a key pressed and held on
// whatever has the keyboard, then let go. The cases type Escape and the letters.
// False when the layer cannot type.
bool HoldKey(WPARAM virtualKey);
bool ReleaseKey(WPARAM virtualKey);
// Whether the window system gives the keyboard to the window with this title now;
// a case pumps messages until it does.
bool HasTheKeyboard(const char* title);
// The keyboard's typematic repeat of the keys held, where a case must make it come:
// where the window system repeats by itself (X's server, the Wayland layer's own repeat
// after the compositor's delay) nothing is done, and the case pumps until it comes.
void RepeatHeldKeys();
// Once the next message box (captioned keyBoxCaption) has the keyboard, `held` (held
// since before the box) is let go, with `repeatsFirst` only after the repeat delay has
// passed and its repeats have reached the box, and `typed` is pressed and let go.
// False when that cannot be arranged.
bool ReleaseThenTypeInNextMessageBox(WPARAM held, bool repeatsFirst, WPARAM typed);
// Whether the typing arranged above found its box.
bool TypedInMessageBox();
constexpr const char* keyBoxCaption = "Conformance keys";

// The caption every case's box carries, so that an answerer outside the process
// knows which window to answer.
constexpr const char* boxCaption = "Conformance box";

}  // namespace conformance
