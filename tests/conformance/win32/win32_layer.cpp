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

namespace {

bool held[256] = {};

void Stroke(WPARAM virtualKey, bool down) {
    const BYTE key = static_cast<BYTE>(virtualKey);
    keybd_event(key, static_cast<BYTE>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)), down ? 0 : KEYEVENTF_KEYUP, 0);
}

struct BoxTyping {
    WPARAM held;
    bool repeatsFirst;
    WPARAM typed;
    bool found;
};
BoxTyping typing{};
HANDLE typist = nullptr;

// Once the box is the foreground window: the held key (with repeatsFirst after it has
// repeated into the box for longer than the repeat delay, as the keyboard's typematic
// repeat sends it) is let go, and the other is typed.
DWORD WINAPI TypeWhenUp(LPVOID) {
    HWND box = nullptr;
    for (int tries = 0; tries < 500 && box == nullptr; ++tries) {
        const HWND found = FindWindowA(nullptr, keyBoxCaption);
        if (found != nullptr && GetForegroundWindow() == found) {
            box = found;
        } else {
            Sleep(20);
        }
    }
    typing.found = box != nullptr;
    if (box == nullptr) return 0;
    for (int repeat = 0; typing.repeatsFirst && repeat < 30; ++repeat) {
        Stroke(typing.held, true);
        Sleep(40);
    }
    Stroke(typing.held, false);
    held[typing.held & 0xFF] = false;
    Stroke(typing.typed, true);
    Sleep(100);
    Stroke(typing.typed, false);
    return 0;
}

}  // namespace

bool HoldKey(WPARAM virtualKey) {
    held[virtualKey & 0xFF] = true;
    Stroke(virtualKey, true);
    return true;
}

bool ReleaseKey(WPARAM virtualKey) {
    held[virtualKey & 0xFF] = false;
    Stroke(virtualKey, false);
    return true;
}

bool HasTheKeyboard(const char* title) {
    char text[256] = {};
    const HWND foreground = GetForegroundWindow();
    return foreground != nullptr && GetWindowTextA(foreground, text, sizeof text) > 0 && lstrcmpA(text, title) == 0;
}

// What the keyboard's driver sends while a key is held: its make code again.
void RepeatHeldKeys() {
    for (int key = 0; key < 256; ++key) {
        if (held[key]) Stroke(static_cast<WPARAM>(key), true);
    }
}

bool ReleaseThenTypeInNextMessageBox(WPARAM heldKey, bool repeatsFirst, WPARAM typed) {
    typing = BoxTyping{heldKey, repeatsFirst, typed, false};
    typist = CreateThread(nullptr, 0, TypeWhenUp, nullptr, 0, nullptr);
    return typist != nullptr;
}

bool TypedInMessageBox() {
    if (typist != nullptr) {
        WaitForSingleObject(typist, INFINITE);
        CloseHandle(typist);
        typist = nullptr;
    }
    return typing.found;
}

}  // namespace conformance
