// The conformance cases on Win32 itself. Boxes are answered from outside the
// process: run_under_wine watches for a window captioned "Conformance box" and
// presses Enter in it.
#include "tests/conformance/conformance_layer.h"

namespace conformance {

Layer LayerUnderTest() { return Layer::Win32; }

void StartCase() {}

ScreenSize DesktopSize() {
    return ScreenSize{static_cast<DWORD>(GetSystemMetrics(SM_CXSCREEN)),
                      static_cast<DWORD>(GetSystemMetrics(SM_CYSCREEN))};
}

// What AdjustWindowRectEx adds for a sizing border and a caption.
Frame OverlappedWindowFrame() {
    const LONG border = GetSystemMetrics(SM_CXSIZEFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER);
    const LONG borderHeight = GetSystemMetrics(SM_CYSIZEFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER);
    return Frame{border, borderHeight + GetSystemMetrics(SM_CYCAPTION), borderHeight};
}

void LetTimePass(DWORD milliseconds) { Sleep(milliseconds); }

bool AnswerNextMessageBox() { return true; }
bool MessageBoxWasAnswered() { return true; }

}  // namespace conformance
