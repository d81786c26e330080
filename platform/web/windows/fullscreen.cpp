// The display mode in force. A page cannot change the screen's mode: the browser's
// fullscreen shows the program's screen element over the whole screen, and the
// fullscreen window's canvas keeps the mode's size for its buffer, scaled to the
// screen with its aspect kept (black bars), as a monitor shows a mode of another
// shape.
#include "platform/web/windows/windows.h"

namespace web {
namespace {

bool inForce = false;
DisplayMode mode;

}  // namespace

bool ShowsFullscreen(const WindowRecord& window) {
    return inForce && (window.style & WS_POPUP) != 0 && (window.style & WS_CHILD) == 0 && window.width == mode.width &&
           window.height == mode.height;
}

void SetFullscreenMode(const DisplayMode& newMode) {
    inForce = true;
    mode = newMode;
    for (HWND handle : LiveWindows()) {
        WindowRecord* window = FindWindow(handle);
        window->fullscreen = ShowsFullscreen(*window);
        vornglWindowsSetFullscreen(WindowNumber(handle), window->fullscreen ? 1 : 0);
    }
}

void EndFullscreenMode() {
    inForce = false;
    for (HWND handle : LiveWindows()) {
        WindowRecord* window = FindWindow(handle);
        if (!window->fullscreen) continue;
        window->fullscreen = false;
        vornglWindowsSetFullscreen(WindowNumber(handle), 0);
    }
}

bool FullscreenModeInForce() { return inForce; }

DisplayMode FullscreenMode() { return mode; }

}  // namespace web
