// Placeholder until display-mode switching lands: every change is refused.
#include "platform/win32.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_hooks.h"

LONG ChangeDisplaySettingsW(DEVMODEW* mode, DWORD) {
    return mode == nullptr ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_BADMODE;
}

void X11ScreenSize(int* width, int* height) {
    Display* display = X11Display();
    *width = display ? DisplayWidth(display, DefaultScreen(display)) : 0;
    *height = display ? DisplayHeight(display, DefaultScreen(display)) : 0;
}
