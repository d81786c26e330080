// ChangeDisplaySettingsW over XRandR. A change is always temporary, as a
// CDS_FULLSCREEN one is on Win32: the desktop's configuration is saved before the
// first switch and put back by ChangeDisplaySettingsW(NULL, 0), or by the guardian
// when the program ends without that call.
#include <optional>

#include "platform/win32.h"
#include "platform/x11/display_mode_plan.h"
#include "platform/x11/display_mode_xrandr.h"
#include "platform/x11/guardian.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_hooks.h"

namespace {

using namespace display_mode;

std::optional<Configuration> desktopConfiguration;  // set while a switch is in force

bool Fits(const ScreenSize& size, const ScreenSize& largest) {
    return size.width <= largest.width && size.height <= largest.height;
}

Configuration TargetOf(const ScreenReading& reading, ModeId mode, const ModeRequest& request) {
    Configuration target = reading.configuration;
    target.crtc.mode = mode;
    const int width = (request.fields & DM_PELSWIDTH) ? request.width : reading.output.currentWidth;
    const int height = (request.fields & DM_PELSHEIGHT) ? request.height : reading.output.currentHeight;
    const Rectangle switched{target.crtc.x, target.crtc.y, width, height};
    target.screen = ScreenSizeHolding(switched, reading.otherCrtcs, reading.configuration.screen);
    return target;
}

LONG SwitchTo(Display* display, const DEVMODEW& mode) {
    const ScreenReading reading = ReadScreen(display);
    const ModeRequest request = RequestFrom(mode);
    const ModeChoice choice = ChooseMode(request, reading.output);
    if (choice.verdict == Verdict::AlreadyInEffect) {
        return DISP_CHANGE_SUCCESSFUL;
    }
    if (choice.verdict == Verdict::BadMode || !reading.switchable) {
        return DISP_CHANGE_BADMODE;
    }
    const Configuration target = TargetOf(reading, choice.mode, request);
    if (!Fits(target.screen, reading.largestScreen)) {
        return DISP_CHANGE_BADMODE;
    }
    if (!desktopConfiguration) {
        // The guardian learns what to put back before anything changes, so that no
        // moment exists in which the program could die with the mode switched and
        // nobody to undo it.
        ArmGuardian(reading.configuration);
        desktopConfiguration = reading.configuration;
    }
    return ApplyConfiguration(display, reading.configuration, target);
}

void RestoreDesktop(Display* display) {
    if (!desktopConfiguration) {
        return;
    }
    if (RestoreConfiguration(display, *desktopConfiguration)) {
        desktopConfiguration.reset();
        DisarmGuardian();
    }
}

}  // namespace

LONG ChangeDisplaySettingsW(DEVMODEW* mode, DWORD) {
    Display* display = X11Display();
    if (display == nullptr) {
        return mode == nullptr ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
    }
    if (mode == nullptr) {
        RestoreDesktop(display);
        return DISP_CHANGE_SUCCESSFUL;
    }
    // Win32 reads the record from its ICM fields on (188 bytes) and refuses a shorter one.
    constexpr WORD smallestModeRecord = 188;
    if (mode->dmSize < smallestModeRecord) {
        return DISP_CHANGE_BADMODE;
    }
    return SwitchTo(display, *mode);
}

void X11ScreenSize(int* width, int* height) {
    Display* display = X11Display();
    *width = 0;
    *height = 0;
    if (display == nullptr) {
        return;
    }
    // The root window's geometry is the size now, whoever changed it last; Xlib's
    // own record follows only the switches made here.
    Window root = None;
    int x = 0, y = 0;
    unsigned int rootWidth = 0, rootHeight = 0, border = 0, depth = 0;
    if (XGetGeometry(display, DefaultRootWindow(display), &root, &x, &y, &rootWidth, &rootHeight, &border, &depth)) {
        *width = static_cast<int>(rootWidth);
        *height = static_cast<int>(rootHeight);
    }
}
