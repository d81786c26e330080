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

namespace {

BoxClose closed;
HANDLE closer = nullptr;

// The close is offered where the box's window menu has it enabled; offered, it is
// pressed as the title bar's button presses it. Enter comes from run_under_wine.
DWORD WINAPI CloseWhenUp(LPVOID) {
    HWND box = nullptr;
    for (int tries = 0; tries < 500 && box == nullptr; ++tries) {
        box = FindWindowA(nullptr, boxCaption);
        if (box == nullptr) Sleep(20);
    }
    closed.found = box != nullptr;
    if (box == nullptr) return 0;
    const UINT state = GetMenuState(GetSystemMenu(box, FALSE), SC_CLOSE, MF_BYCOMMAND);
    closed.closeOffered = state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED)) == 0;
    if (closed.closeOffered) PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
    return 0;
}

}  // namespace

bool CloseNextMessageBox() {
    closed = BoxClose{};
    closer = CreateThread(nullptr, 0, CloseWhenUp, nullptr, 0, nullptr);
    return closer != nullptr;
}

BoxClose MessageBoxClosed() {
    if (closer != nullptr) {
        WaitForSingleObject(closer, INFINITE);
        CloseHandle(closer);
        closer = nullptr;
    }
    return closed;
}

}  // namespace conformance
