// The fullscreen mode requests the display-mode tests and their stand-in program
// make, as the program's window makes them.
#pragma once

#include "platform/win32.h"

namespace modetest {

inline DEVMODEW ModeRequest(DWORD width, DWORD height, DWORD bits,
                            DWORD fields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL) {
    DEVMODEW mode = {};
    mode.dmSize = sizeof(mode);
    mode.dmPelsWidth = width;
    mode.dmPelsHeight = height;
    mode.dmBitsPerPel = bits;
    mode.dmFields = fields;
    return mode;
}

inline LONG SwitchTo(DWORD width, DWORD height, DWORD bits = 32) {
    DEVMODEW mode = ModeRequest(width, height, bits);
    return ChangeDisplaySettingsW(&mode, CDS_FULLSCREEN);
}

}  // namespace modetest
