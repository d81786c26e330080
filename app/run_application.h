// The application shell: start-up, the display-mode question and the main loop.
#pragma once

#include "platform/win32.h"

// The title of every window the program creates.
extern const WCHAR windowTitle[];

// How a run ended: the user ended it (Escape, closing the window, WM_QUIT), or it
// could not go on (a window that would not open or re-open, a failed frame), after
// the failure had been shown in its box.
enum class RunEnd { ByUser, ByFailure };

// Asks whether to run fullscreen, opens the render window and runs the main loop
// until Escape, a close or a failed frame; F1 re-creates the window in the other mode.
// Each frame is given its time in FrameInput (scene/scene_input.h), counted from the
// performance counter since the first window opened, and its presses are forgotten
// once it is drawn.
RunEnd RunApplication();

// The process's own logic from start to end: start-up, RunApplication, and the exit
// status: 0 when the user ended the program, 1 when it ended on a failure.
int RunProcess();
