// What a message box answers, kept apart from drawing so that it can be checked
// without a display: the buttons of each box type, the keyboard focus, and the
// answer each key, click or close request gives.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"

namespace decisions {

struct BoxButton {
    int answer;         // IDOK, IDYES...
    std::string label;  // as drawn
    char mnemonic;      // the upper-case letter that chooses it, or 0
};

// The buttons of a box type (the MB_TYPEMASK bits), left to right; empty for a
// type that Win32 does not know.
std::vector<BoxButton> ButtonsForType(UINT type);

// The icon a box type asks for (the MB_ICONMASK bits).
enum class BoxIcon { NoIcon, Error, Question, Warning, Information };
BoxIcon IconForType(UINT type);

// The keys a box reacts to, from X keysyms (kept numeric so this needs no Xlib).
enum class BoxKey { Ignored, Activate, Next, Previous, Dismiss, Letter };
struct TypedKey {
    BoxKey key = BoxKey::Ignored;
    char letter = 0;  // upper case, for BoxKey::Letter
};
TypedKey ClassifyKeysym(unsigned long keysym, bool shift);

class BoxChoice {
public:
    // defaultButton: the MB_DEFBUTTONn index (0-based); out of range means the first.
    BoxChoice(std::vector<BoxButton> buttons, int defaultButton);

    const std::vector<BoxButton>& Buttons() const { return buttons_; }
    int Focused() const { return focused_; }
    int Pressed() const { return pressed_; }  // -1 when no button is held down

    // Each returns the box's answer, or 0 while the box stays up.
    int Type(const TypedKey& typed);
    int CloseRequested() const { return dismissAnswer_; }
    // A close that comes though the box shows none (a title bar drawn by the
    // desktop, whose close button no client can grey; a window manager's close that
    // ignores the hints): the answer that decides nothing risky, so that no close
    // the user can press does nothing.
    int ForcedCloseAnswer() const { return forcedCloseAnswer_; }
    int PointerDown(int buttonUnderPointer);  // -1: not on a button
    int PointerUp(int buttonUnderPointer);

private:
    void MoveFocus(int step);

    std::vector<BoxButton> buttons_;
    int focused_ = 0;
    int pressed_ = -1;
    int dismissAnswer_ = 0;  // what Escape and the close box give; 0 when they do nothing
    int forcedCloseAnswer_ = 0;
};

}  // namespace decisions
