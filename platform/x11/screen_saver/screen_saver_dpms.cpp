/*
 * Puts the DPMS requests behind plain types, with the timeouts turned from seconds into
 * milliseconds.
 */
#include "platform/x11/screen_saver/screen_saver_dpms.h"

#include <X11/extensions/dpms.h>

namespace x11 {

bool HasPowerManagement(Display* display) {
    int eventBase = 0;
    int errorBase = 0;
    return DPMSQueryExtension(display, &eventBase, &errorBase) && DPMSCapable(display);
}

bool ReadDpmsTimers(Display* display, PowerTimers* timers) {
    CARD16 level = DPMSModeOn;
    BOOL enabled = False;
    CARD16 standbySeconds = 0;
    CARD16 suspendSeconds = 0;
    CARD16 offSeconds = 0;
    // Both requests must succeed before anything is written, so on false the caller's timers are
    // untouched.
    if (!DPMSInfo(display, &level, &enabled) ||
        !DPMSGetTimeouts(display, &standbySeconds, &suspendSeconds, &offSeconds)) {
        return false;
    }
    timers->enabled = enabled;
    // An unknown level counts as on, which keeps the caller's cast to PowerLevel within its four
    // values.
    timers->level = level <= DPMSModeOff ? level : DPMSModeOn;
    timers->standbyMs = standbySeconds * 1000L;
    timers->suspendMs = suspendSeconds * 1000L;
    timers->offMs = offSeconds * 1000L;
    return true;
}

void ForcePowerLevel(Display* display, int level) { DPMSForceLevel(display, static_cast<CARD16>(level)); }

}  // namespace x11
