// Display modes. Wayland gives no client a mode switch: the layer offers the modes of
// the output the program is on as XWayland emulates them, a switch to one of them
// succeeds and changes nothing on the output, and the WS_POPUP window shown while it
// is in force becomes fullscreen there with a buffer of the mode's size, scaled to
// the output by wp_viewporter, its aspect kept (the window module's fullscreen.cpp).
// Ending it touches nothing but the layer's windows, so a program killed leaves
// nothing behind.
#include "platform/decisions/display_mode_plan.h"
#include "platform/wayland/connection/connection.h"
#include "platform/wayland/wayland_layer.h"
#include "platform/wayland/windows/windows.h"

namespace wayland {
namespace {

// XWayland's emulated modes, as it lists them beside the output's own: those that
// fit the output.
constexpr OutputMode emulatedModes[] = {
    {1920, 1080}, {1440, 1080}, {1400, 1050}, {1280, 1024}, {1280, 960}, {1152, 864}, {1024, 768}, {800, 600},
    {640, 480},   {320, 240},   {1680, 1050}, {1440, 900},  {1280, 800}, {720, 480},  {640, 400},  {320, 200},
    {1600, 900},  {1368, 768},  {1280, 720},  {1024, 576},  {864, 486},  {720, 400},  {640, 350}};

// Win32 reads the record from its ICM fields on (188 bytes) and refuses a shorter one.
constexpr WORD smallestModeRecord = 188;
// What X's deep screens and the EGL config give: 24 bits of colour in 32-bit pixels.
constexpr int outputDepth = 24;

// The sizes every Windows display lists, which old programs ask for without
// looking: where a viewport scales the picture, they are offered on any output,
// shown with bars where the output is smaller or of another shape (1024 x 768 on a
// 1280 x 720 output: 960 x 720 in the middle).
constexpr OutputMode usualModes[] = {{640, 480}, {800, 600}, {1024, 768}};

OutputMode OutputSize() {
    const OutputMode output = ProgramOutputMode();
    return output.width > 0 && output.height > 0 ? output : OutputMode{1920, 1080};
}

bool Listed(const decisions::OutputSituation& situation, const OutputMode& mode) {
    for (const decisions::ModeInfo& listed : situation.modes) {
        if (listed.width == mode.width && listed.height == mode.height) return true;
    }
    return false;
}

decisions::OutputSituation Situation() {
    const OutputMode output = OutputSize();
    decisions::OutputSituation situation;
    situation.currentWidth = output.width;
    situation.currentHeight = output.height;
    situation.screenDepth = outputDepth;
    decisions::ModeId id = 1;
    situation.modes.push_back(decisions::ModeInfo{id++, output.width, output.height, 60.0, true, false});
    for (const OutputMode& mode : emulatedModes) {
        if (mode.width <= output.width && mode.height <= output.height && !Listed(situation, mode)) {
            situation.modes.push_back(decisions::ModeInfo{id++, mode.width, mode.height, 60.0, false, false});
        }
    }
    // Without a viewport no buffer is scaled: the fullscreen window takes the
    // output's own size (a kiosk's), and a mode larger than the output cannot be shown.
    if (Connection().viewporter == nullptr) return situation;
    for (const OutputMode& mode : usualModes) {
        if (!Listed(situation, mode)) {
            situation.modes.push_back(decisions::ModeInfo{id++, mode.width, mode.height, 60.0, false, false});
        }
    }
    return situation;
}

}  // namespace

LONG ChangeDisplaySettingsW(DEVMODEW* mode, DWORD) {
    if (mode == nullptr) {
        EndFullscreenMode();
        return DISP_CHANGE_SUCCESSFUL;
    }
    if (mode->dmSize < smallestModeRecord) return DISP_CHANGE_BADMODE;
    const decisions::ModeRequest request = decisions::RequestFrom(*mode);
    const decisions::OutputSituation situation = Situation();
    const decisions::ModeChoice choice = decisions::ChooseMode(request, situation);
    if (choice.verdict == decisions::Verdict::BadMode) return DISP_CHANGE_BADMODE;
    OutputMode switchedTo;
    switchedTo.width = (request.fields & DM_PELSWIDTH) ? request.width : situation.currentWidth;
    switchedTo.height = (request.fields & DM_PELSHEIGHT) ? request.height : situation.currentHeight;
    SetFullscreenMode(switchedTo);
    return DISP_CHANGE_SUCCESSFUL;
}

}  // namespace wayland
