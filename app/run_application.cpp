#include "app/run_application.h"

#include "platform/fpu_control.h"
#include "scene/scene.h"
#include "scene/scene_input.h"
#include "window/app_state.h"
#include "window/render_window.h"

#include <cstdlib>
#include <optional>

const WCHAR windowTitle[] = UTF16_TEXT("Vorn's OpenGL Framework");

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

// The scene's clock: the performance counter, from the moment the first window opened.
struct FrameClock {
    LONGLONG countsPerSecond;
    LONGLONG start;
    LONGLONG previousFrame;
};

LONGLONG ReadCounter() {
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return count.QuadPart;
}

FrameClock StartFrameClock() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    const LONGLONG now = ReadCounter();
    return FrameClock{frequency.QuadPart, now, now};
}

double SecondsBetween(LONGLONG earlier, LONGLONG later, const FrameClock& clock) {
    return static_cast<double>(later - earlier) / static_cast<double>(clock.countsPerSecond);
}

void ForgetKeyPresses() {
    for (int& presses : FrameInput.keyPresses) {
        presses = 0;
    }
}

// A frame with the time of its start; the presses it was shown are then spent.
bool DrawTimedFrame(FrameClock& clock) {
    const LONGLONG now = ReadCounter();
    FrameInput.seconds = SecondsBetween(clock.start, now, clock);
    FrameInput.frameSeconds = SecondsBetween(clock.previousFrame, now, clock);
    clock.previousFrame = now;
    const bool drawn = DrawFrame();
    ForgetKeyPresses();
    return drawn;
}

// One pass that found the queue empty: draw and swap, or say how the run ends.
std::optional<RunEnd> DrawOrFinish(FrameClock& clock) {
    if (AppState.active && !DrawTimedFrame(clock)) {
        return RunEnd::ByFailure;
    }
    if (AppState.keys[VK_ESCAPE]) {
        return RunEnd::ByUser;
    }
    SwapBuffers(AppState.deviceContext);
    return std::nullopt;
}

// F1: tear the window down in the mode it had and open it again in the other one.
bool ToggleFullScreen() {
    AppState.keys[VK_F1] = false;
    CloseRenderWindow();
    AppState.fullScreen = !AppState.fullScreen;
    return OpenRenderWindow(windowTitle, toggledWidth, toggledHeight, toggledBits, AppState.fullScreen);
}

}  // namespace

RunEnd RunApplication() {
    std::optional<RunEnd> end;  // set once the loop is done
    MSG message;

    FrameInput = SceneInput{AppState.keys, {}, 0.0, 0.0};
    AppState.fullScreen = AskForFullScreen();
    if (!OpenRenderWindow(windowTitle, firstWidth, firstHeight, firstBits, AppState.fullScreen)) {
        return RunEnd::ByFailure;
    }
    FrameClock clock = StartFrameClock();

    while (!end) {
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                end = RunEnd::ByUser;
            } else {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            continue;  // at most one message a pass; frames only when the queue is empty
        }
        end = DrawOrFinish(clock);
        if (AppState.keys[VK_F1] && !ToggleFullScreen()) {
            return RunEnd::ByFailure;  // the failure has been reported and nothing is held
        }
    }
    CloseRenderWindow();
    return *end;
}

int RunProcess() {
    AppState.instance = GetModuleHandleW(nullptr);
    LoadStartupFloatingPointControl();
    return RunApplication() == RunEnd::ByUser ? EXIT_SUCCESS : EXIT_FAILURE;
}
