/*
 * Translates a box type into buttons and an icon, and X keysyms into the few keys a box knows;
 * BoxChoice then turns keys and pointer events into an answer. Its state is the focused button and
 * the one held down, both indexes into a button list that stays the same after construction. An
 * answer of 0 means that the box stays up, so no button may use 0 as its own.
 */
#include "platform/decisions/message_box_choice.h"

#include <X11/keysym.h>

namespace decisions {

namespace {

// Answers of the box types the program does not use itself.
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

// A mnemonic of 0 means that no letter chooses the button; Type skips it when it looks for a
// match.
const BoxButton okButton{IDOK, "OK", 0};
const BoxButton cancelButton{IDCANCEL, "Cancel", 0};
const BoxButton yesButton{IDYES, "Yes", 'Y'};
const BoxButton noButton{IDNO, "No", 'N'};
const BoxButton abortButton{IDABORT, "Abort", 'A'};
const BoxButton retryButton{IDRETRY, "Retry", 'R'};
const BoxButton ignoreButton{IDIGNORE, "Ignore", 'I'};
const BoxButton tryAgainButton{IDTRYAGAIN, "Try Again", 'T'};
const BoxButton continueButton{IDCONTINUE, "Continue", 'C'};

// As Win32: Escape and the close box work only where an answer means "no
// decision" (OK alone, or a Cancel button); a Yes/No box must be answered.
int DismissAnswerOf(const std::vector<BoxButton>& buttons) {
    for (const BoxButton& button : buttons) {
        if (button.answer == IDCANCEL) return IDCANCEL;
    }
    // A lone button other than OK gives 0, as does a list with several buttons and no Cancel.
    return buttons.size() == 1 && buttons[0].answer == IDOK ? IDOK : 0;
}

// Where Win32 greys the close: No declines a Yes/No question; Abort ends an
// operation that failed rather than try it again or carry on past the failure.
int ForcedCloseAnswerOf(const std::vector<BoxButton>& buttons, int dismissAnswer) {
    if (dismissAnswer != 0) return dismissAnswer;
    for (const BoxButton& button : buttons) {
        // Yes/No gives IDNO here and Abort/Retry/Ignore gives IDABORT. A list with neither falls
        // back on its last button.
        if (button.answer == IDNO || button.answer == IDABORT) return button.answer;
    }
    return buttons.empty() ? 0 : buttons.back().answer;
}

}  // namespace

std::vector<BoxButton> ButtonsForType(UINT type) {
    // The mask drops the icon and default-button bits, so MB_YESNO with MB_ICONQUESTION (0x24) is
    // looked up as 4.
    switch (type & MB_TYPEMASK) {
        case 0: return {okButton};
        case 1: return {okButton, cancelButton};
        case 2: return {abortButton, retryButton, ignoreButton};
        case 3: return {yesButton, noButton, cancelButton};
        case 4: return {yesButton, noButton};
        case 5: return {retryButton, cancelButton};
        case 6: return {cancelButton, tryAgainButton, continueButton};
        default: return {};
    }
}

BoxIcon IconForType(UINT type) {
    switch (type & MB_ICONMASK) {
        case MB_ICONERROR: return BoxIcon::Error;
        case MB_ICONQUESTION: return BoxIcon::Question;
        case MB_ICONWARNING: return BoxIcon::Warning;
        case MB_ICONINFORMATION: return BoxIcon::Information;
        default: return BoxIcon::NoIcon;
    }
}

TypedKey ClassifyKeysym(unsigned long keysym, bool shift) {
    switch (keysym) {
        case XK_Return:
        case XK_KP_Enter:
        case XK_space:
        case XK_KP_Space:
            return {BoxKey::Activate};
        case XK_Tab:
        case XK_KP_Tab:
            return {shift ? BoxKey::Previous : BoxKey::Next};
        case XK_ISO_Left_Tab:  // Shift+Tab on most keymaps
        case XK_Left:
        case XK_Up:
        case XK_KP_Left:
        case XK_KP_Up:
            return {BoxKey::Previous};
        case XK_Right:
        case XK_Down:
        case XK_KP_Right:
        case XK_KP_Down:
            return {BoxKey::Next};
        case XK_Escape:
            return {BoxKey::Dismiss};
        default:
            break;
    }
    // Both cases of a letter end as the same capital, the form mnemonics are stored in: XK_c lies
    // 2 after XK_a and gives 'C'.
    if (keysym >= XK_a && keysym <= XK_z) return {BoxKey::Letter, static_cast<char>('A' + (keysym - XK_a))};
    if (keysym >= XK_A && keysym <= XK_Z) return {BoxKey::Letter, static_cast<char>('A' + (keysym - XK_A))};
    return {};
}

// Members are initialised in the order the class declares them, not the order written here.
// buttons_ must stay declared ahead of dismissAnswer_, and that ahead of forcedCloseAnswer_, since
// each is worked out from those before it.
BoxChoice::BoxChoice(std::vector<BoxButton> buttons, int defaultButton)
    : buttons_(std::move(buttons)),
      dismissAnswer_(DismissAnswerOf(buttons_)),
      forcedCloseAnswer_(ForcedCloseAnswerOf(buttons_, dismissAnswer_)) {
    const int count = static_cast<int>(buttons_.size());
    focused_ = defaultButton >= 0 && defaultButton < count ? defaultButton : 0;
}

void BoxChoice::MoveFocus(int step) {
    const int count = static_cast<int>(buttons_.size());
    // Adding count keeps the sum from going negative, for which % would give a negative index.
    // With three buttons, a step of -1 from 0 gives (0 - 1 + 3) % 3 = 2, the last one.
    if (count > 0) focused_ = (focused_ + step + count) % count;
}

int BoxChoice::Type(const TypedKey& typed) {
    switch (typed.key) {
        case BoxKey::Activate:
            return buttons_.empty() ? 0 : buttons_[static_cast<size_t>(focused_)].answer;
        case BoxKey::Next:
            MoveFocus(1);
            return 0;
        case BoxKey::Previous:
            MoveFocus(-1);
            return 0;
        case BoxKey::Dismiss:
            return dismissAnswer_;
        case BoxKey::Letter:
            for (const BoxButton& button : buttons_) {
                if (button.mnemonic != 0 && button.mnemonic == typed.letter) return button.answer;
            }
            return 0;
        case BoxKey::Ignored:
            break;
    }
    return 0;
}

int BoxChoice::PointerDown(int buttonUnderPointer) {
    const int count = static_cast<int>(buttons_.size());
    if (buttonUnderPointer < 0 || buttonUnderPointer >= count) return 0;
    pressed_ = buttonUnderPointer;
    // Focus moves on the press and stays there even if the pointer is released elsewhere.
    focused_ = buttonUnderPointer;
    return 0;
}

int BoxChoice::PointerUp(int buttonUnderPointer) {
    const int held = pressed_;
    // Cleared before any return, so each release ends the press whether or not it answers.
    pressed_ = -1;
    // The test for a negative value is needed besides the comparison: with nothing held and the
    // pointer off the buttons, both are -1 and would match, and the lookup would use -1 as index.
    if (held < 0 || held != buttonUnderPointer) return 0;  // released off the button: no answer
    return buttons_[static_cast<size_t>(held)].answer;
}

}  // namespace decisions
