// libFuzzer harness for the window procedure: runs of random messages, with wParam
// and lParam anywhere in their range (key codes of 256 and more, huge sizes), sent
// to HandleWindowMessage of a live render window on the scripted layer. Beyond what
// the sanitizers catch, each message must leave the handles alone and have exactly
// the effect the procedure promises; a breach traps.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "app/run_application.h"
#include "fuzz/fuzz_input.h"
#include "platform/scripted/scripted_platform.h"
#include "window/app_state.h"
#include "window/render_window.h"

namespace {

// Messages the procedure treats on its own, and some it hands on, so that the
// fuzzer reaches them often; other inputs pick any message number.
constexpr UINT knownMessages[] = {WM_SYSCOMMAND, WM_ACTIVATE, WM_CLOSE,  WM_KEYDOWN,    WM_KEYUP,
                                  WM_SIZE,       WM_CREATE,   WM_DESTROY, WM_SYSKEYDOWN, WM_SYSKEYUP,
                                  WM_CHAR,       WM_PAINT,    WM_MOVE,    WM_SETFOCUS,   WM_QUIT};
constexpr WPARAM knownCommands[] = {SC_SCREENSAVE,     SC_MONITORPOWER,     SC_CLOSE,
                                    SC_KEYMENU,        SC_SCREENSAVE | 1,   SC_MONITORPOWER | 2};

// A fresh platform now and then keeps the scripted layer's records from growing
// without end over a long run.
constexpr int inputsPerWindow = 500;
int inputsOnThisWindow = inputsPerWindow;

void OpenFreshWindow() {
    scripted::Reset();
    AppState = ApplicationState{};
    AppState.instance = scripted::ModuleInstance();
    if (!OpenRenderWindow(windowTitle, 640, 480, 16, false)) __builtin_trap();
    inputsOnThisWindow = 0;
}

struct Handles {
    HWND window;
    HDC deviceContext;
    HGLRC renderContext;
    HINSTANCE instance;
    bool fullScreen;
    bool operator==(const Handles& other) const { return std::memcmp(this, &other, sizeof(*this)) == 0; }
};

Handles CurrentHandles() {
    Handles handles{};  // zeroed padding, for memcmp
    handles.window = AppState.window;
    handles.deviceContext = AppState.deviceContext;
    handles.renderContext = AppState.renderContext;
    handles.instance = AppState.instance;
    handles.fullScreen = AppState.fullScreen;
    return handles;
}

void Expect(bool holds) {
    if (!holds) __builtin_trap();
}

void SendOne(FuzzInput& input) {
    const UINT message = input.Pick(knownMessages, input.Take<std::uint32_t>());
    WPARAM wParam = input.Take<WPARAM>();
    if (message == WM_SYSCOMMAND && input.Take<std::uint8_t>() < 192) {
        wParam = knownCommands[wParam % (sizeof(knownCommands) / sizeof(knownCommands[0]))];
    }
    const LPARAM lParam = input.Take<LPARAM>();

    const Handles before = CurrentHandles();
    const int saverStartsBefore = scripted::ScreenSaverStarts();
    bool keysBefore[keyCount];
    std::memcpy(keysBefore, AppState.keys, sizeof(keysBefore));

    const LRESULT result = HandleWindowMessage(AppState.window, message, wParam, lParam);

    Expect(CurrentHandles() == before);
    const bool keyMessage = message == WM_KEYDOWN || message == WM_KEYUP;
    for (WPARAM key = 0; key < keyCount; ++key) {
        const bool touched = keyMessage && key == wParam;
        Expect(touched ? AppState.keys[key] == (message == WM_KEYDOWN) : AppState.keys[key] == keysBefore[key]);
    }
    if (message == WM_SYSCOMMAND && (wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER)) {
        Expect(result == 0 && scripted::ScreenSaverStarts() == saverStartsBefore);
    }
    if (message == WM_ACTIVATE) Expect(AppState.active == (HIWORD(wParam) == 0));
    if (message == WM_CLOSE) Expect(scripted::QuitPosted());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (++inputsOnThisWindow >= inputsPerWindow) OpenFreshWindow();
    FuzzInput input(data, size);
    while (!input.Empty()) SendOne(input);
    return 0;
}
