#include "app/run_application.h"

#include "app/app_state.h"
#include "platform/fpu_control.h"
#include "scene/scene.h"
#include "window/render_window.h"

namespace {

constexpr int firstWidth = 1024;
constexpr int firstHeight = 768;
constexpr int firstBits = 32;
constexpr int toggledWidth = 640;
constexpr int toggledHeight = 480;
constexpr int toggledBits = 16;

bool AskForFullScreen() {
    const int answer = MessageBoxW(nullptr, UTF16_TEXT("Would You Like To Run In FullScreen Mode?"),
                                   UTF16_TEXT("Start FullScreen"), MB_YESNO | MB_ICONQUESTION);
    return answer != IDNO;  // a box that could not be shown counts as Yes
}

// One pass that found the queue empty: draw and swap, or say the loop is done.
bool DrawOrFinish() {
    if ((AppState.active && !DrawFrame()) || AppState.keys[VK_ESCAPE]) {
        return true;
    }
    SwapBuffers(AppState.deviceContext);
    return false;
}

// F1: tear the window down in the mode it had and open it again in the other one.
bool ToggleFullScreen() {
    AppState.keys[VK_F1] = false;
    CloseRenderWindow();
    AppState.fullScreen = !AppState.fullScreen;
    return OpenRenderWindow(windowTitle, toggledWidth, toggledHeight, toggledBits, AppState.fullScreen);
}

}  // namespace

void RunApplication() {
    bool done = false;
    MSG message;

    AppState.fullScreen = AskForFullScreen();
    if (!OpenRenderWindow(windowTitle, firstWidth, firstHeight, firstBits, AppState.fullScreen)) {
        return;
    }

    while (!done) {
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                done = true;
            } else {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            continue;  // at most one message a pass; frames only when the queue is empty
        }
        done = DrawOrFinish();
        if (AppState.keys[VK_F1] && !ToggleFullScreen()) {
            return;  // the failure has been reported and nothing is held
        }
    }
    CloseRenderWindow();
}

int RunProcess() {
    AppState.instance = GetModuleHandleW(nullptr);
    LoadStartupFloatingPointControl();
    RunApplication();
    return 0;
}
