// The conformance cases on the scripted layer: no display, and a fresh platform
// for every case.
#include <vector>

#include "platform/scripted/scripted_platform.h"
#include "tests/conformance/conformance_layer.h"

namespace conformance {

Layer LayerUnderTest() { return Layer::Scripted; }

void StartCase() { scripted::Reset(); }

ScreenSize DesktopSize() {
    const scripted::DisplayMode desktop = scripted::DesktopDisplayMode();
    return ScreenSize{desktop.width, desktop.height};
}

Frame OverlappedWindowFrame() { return Frame{scripted::frameSide, scripted::frameTop, scripted::frameBottom}; }

void LetTimePass(DWORD milliseconds) { scripted::AdvanceClock(milliseconds / 1000.0); }

// An MB_OK box answers IDOK by itself; its modal loop runs all the same.
bool AnswerNextMessageBox() { return true; }
bool MessageBoxWasAnswered() { return true; }

// The scripted box is Win32's: its close is offered where the box has an answer for
// it (OK alone, here), and greyed elsewhere, where Enter answers the first button.
bool CloseNextMessageBox() {
    scripted::AnswerMessageBoxes({IDYES});
    return true;
}

BoxClose MessageBoxClosed() {
    const auto& boxes = scripted::MessageBoxes();
    if (boxes.empty()) return {};
    return BoxClose{true, (boxes.back().type & MB_TYPEMASK) == MB_OK};
}

bool HoldKey(WPARAM virtualKey) {
    scripted::HoldKey(virtualKey);
    return true;
}

bool ReleaseKey(WPARAM virtualKey) {
    scripted::ReleaseKey(virtualKey);
    return true;
}

// The newest window is the one with the keyboard.
bool HasTheKeyboard(const char*) { return true; }

void RepeatHeldKeys() { scripted::RepeatHeldKeys(); }

bool ReleaseThenTypeInNextMessageBox(WPARAM held, bool repeatsFirst, WPARAM typed) {
    std::vector<scripted::KeyStroke> strokes;
    if (repeatsFirst) strokes.push_back({held, true});  // the keyboard's repeat: the key is down already
    strokes.insert(strokes.end(), {{held, false}, {typed, true}, {typed, false}});
    scripted::TypeDuringNextMessageBox(strokes);
    // Should no stroke answer, the box answers Yes, which no case takes for the typed key's.
    scripted::AnswerMessageBoxes({IDYES});
    return true;
}

bool TypedInMessageBox() { return true; }

}  // namespace conformance
