// The application shell: start-up, the display-mode question and the main loop.
#pragma once

// Asks whether to run fullscreen, opens the render window and runs the main loop
// until Escape, a close or a failed frame; F1 re-creates the window in the other mode.
void RunApplication();

// The process's own logic from start to end: start-up, RunApplication, exit status.
int RunProcess();
