// ChangeDisplaySettingsW: the modes a page can offer, and the browser's fullscreen,
// which stands for the switch. The browser grants fullscreen only within a user's
// key press or click a moment before (the Yes answer, the F1 key), and says whether
// it did: the answer is the browser's.
#include <algorithm>
#include <vector>

#include "platform/decisions/display_mode_plan.h"
#include "platform/web/display_modes/display_modes.h"
#include "platform/web/windows/windows.h"

extern "C" {
int vornglDisplayWidth();
int vornglDisplayHeight();
int vornglDisplayDepth();
int vornglDisplayRequestFullscreen();
void vornglDisplayExitFullscreen();
void vornglDisplayWatchFullscreen();
}

namespace web {
namespace {

// The record without its ICM fields is the shortest Win32 takes.
constexpr WORD shortestDeviceMode = 188;

struct Size {
    int width, height;
};
// The sizes a monitor of the screen's size offers, the screen's own among them: the
// screen's size is the desktop's, and every size up to it can be shown scaled.
constexpr Size commonSizes[] = {{640, 480},   {800, 600},   {1024, 768},  {1152, 864},  {1280, 720},
                                {1280, 800},  {1280, 1024}, {1366, 768},  {1440, 900},  {1600, 900},
                                {1600, 1200}, {1680, 1050}, {1920, 1080}, {1920, 1200}, {2560, 1440},
                                {2560, 1600}, {3840, 2160}};

decisions::OutputSituation TheScreen() {
    decisions::OutputSituation screen;
    screen.currentWidth = vornglDisplayWidth();
    screen.currentHeight = vornglDisplayHeight();
    screen.screenDepth = vornglDisplayDepth();
    decisions::ModeId id = 1;
    for (const Size& size : commonSizes) {
        if (size.width > screen.currentWidth || size.height > screen.currentHeight) continue;
        screen.modes.push_back({id++, size.width, size.height, 60.0, false, false});
    }
    screen.modes.push_back({id, screen.currentWidth, screen.currentHeight, 60.0, true, false});
    return screen;
}

LONG LeaveFullscreen() {
    if (!FullscreenModeInForce()) return DISP_CHANGE_SUCCESSFUL;
    EndFullscreenMode();
    vornglDisplayExitFullscreen();
    return DISP_CHANGE_SUCCESSFUL;
}

}  // namespace

void BrowserLeftFullscreen() {
    if (!FullscreenModeInForce()) return;
    EndFullscreenMode();
    const LPARAM size = SizeParameter(vornglDisplayWidth(), vornglDisplayHeight());
    const WPARAM bits = static_cast<WPARAM>(vornglDisplayDepth() >= 24 ? 32 : vornglDisplayDepth());
    for (HWND window : LiveWindows()) {
        if (FindWindow(window) != nullptr) SendToWindow(window, WM_DISPLAYCHANGE, bits, size);
    }
}

LONG ChangeDisplaySettingsW(DEVMODEW* mode, DWORD) {
    if (mode == nullptr) return LeaveFullscreen();
    if (mode->dmSize < shortestDeviceMode) return DISP_CHANGE_BADMODE;
    const decisions::OutputSituation screen = TheScreen();
    const decisions::ModeRequest request = decisions::RequestFrom(*mode);
    const decisions::ModeChoice choice = decisions::ChooseMode(request, screen);
    if (choice.verdict == decisions::Verdict::BadMode) return DISP_CHANGE_BADMODE;
    DisplayMode chosen;
    chosen.width = (request.fields & DM_PELSWIDTH) ? request.width : screen.currentWidth;
    chosen.height = (request.fields & DM_PELSHEIGHT) ? request.height : screen.currentHeight;
    chosen.bitsPerPixel = (request.fields & DM_BITSPERPEL) ? request.bitsPerPixel : 32;
    // The mode at the screen's own size needs fullscreen all the same: without it the
    // program's popup would lie inside the page, under the browser's own bars.
    if (!FullscreenModeInForce() && vornglDisplayRequestFullscreen() == 0) return DISP_CHANGE_FAILED;
    vornglDisplayWatchFullscreen();
    SetFullscreenMode(chosen);
    return DISP_CHANGE_SUCCESSFUL;
}

}  // namespace web
