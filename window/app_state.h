// The one process-wide record of the application: the window's handles, whether it
// is fullscreen and active, and the state of every key. It sits with the render
// window, whose procedure keeps it current; the application shell above reads it.
#pragma once

#include "platform/win32.h"

constexpr int keyCount = 256;

struct ApplicationState {
    bool active = true;      // the window is not minimised; frames are drawn only then
    bool fullScreen = true;  // the current window uses the fullscreen display mode
    bool keys[keyCount] = {};  // indexed by virtual-key code: held down
    HWND window = nullptr;
    HDC deviceContext = nullptr;
    HGLRC renderContext = nullptr;
    HINSTANCE instance = nullptr;
};

extern ApplicationState AppState;
