// Display modes and the cursor's display counter.
#include "platform/scripted/scripted_state.h"

namespace scripted {
namespace {

std::string FormatMode(const DEVMODEW* mode) {
    if (mode == nullptr) {
        return "null";
    }
    return "{size " + std::to_string(mode->dmSize) + ", fields " + Hex(mode->dmFields) + ", " +
           std::to_string(mode->dmPelsWidth) + "x" + std::to_string(mode->dmPelsHeight) + "x" +
           std::to_string(mode->dmBitsPerPel) + "}";
}

// The mode a record asks for: the fields it names, the current mode's for the rest.
DisplayMode RequestedMode(const DEVMODEW& mode) {
    DisplayMode requested = State().currentMode;
    if (mode.dmFields & DM_PELSWIDTH) {
        requested.width = mode.dmPelsWidth;
    }
    if (mode.dmFields & DM_PELSHEIGHT) {
        requested.height = mode.dmPelsHeight;
    }
    if (mode.dmFields & DM_BITSPERPEL) {
        requested.bits = mode.dmBitsPerPel;
    }
    return requested;
}

// Win32 switches only to a mode the display lists; 24 bits is not among them.
bool Listed(const DisplayMode& mode) {
    if (mode.bits != 16 && mode.bits != 32) {
        return false;
    }
    for (const DisplayMode& listed : listedModes) {
        if (listed.width == mode.width && listed.height == mode.height) {
            return true;
        }
    }
    return false;
}

// The size of the record before its ICM fields came: Win32 reads a record from
// there on and refuses a shorter one as a bad mode.
constexpr WORD smallestDisplayModeRecord = 188;

LONG ChangeMode(const DEVMODEW* mode) {
    PlatformState& state = State();
    if (mode == nullptr) {
        state.currentMode = state.desktopMode;
        return DISP_CHANGE_SUCCESSFUL;
    }
    if (mode->dmSize < smallestDisplayModeRecord) {
        return DISP_CHANGE_BADMODE;
    }
    if (state.displayRefusal) {
        return *state.displayRefusal;
    }
    const DisplayMode requested = RequestedMode(*mode);
    if (!Listed(requested)) {
        return DISP_CHANGE_BADMODE;
    }
    state.currentMode = requested;
    return DISP_CHANGE_SUCCESSFUL;
}

}  // namespace
}  // namespace scripted

using namespace scripted;

LONG ChangeDisplaySettingsW(DEVMODEW* mode, DWORD flags) {
    CallScope call("ChangeDisplaySettingsW", FormatMode(mode) + ", " + Hex(flags));
    DisplayChangeRecord record;
    record.hadMode = mode != nullptr;
    if (mode != nullptr) {
        record.mode = *mode;
    }
    record.flags = flags;
    record.result = call.Forced() ? static_cast<LONG>(*call.Forced()) : ChangeMode(mode);
    State().displayChanges.push_back(record);
    return call.Return(record.result);
}

int ShowCursor(BOOL show) {
    CallScope call("ShowCursor", show ? "TRUE" : "FALSE");
    if (call.Forced()) {
        return static_cast<int>(*call.Forced());
    }
    State().cursorCounter += show ? 1 : -1;
    return call.Return(State().cursorCounter);
}
