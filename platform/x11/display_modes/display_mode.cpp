// ChangeDisplaySettingsW over XRandR. A change is always temporary, as a
// CDS_FULLSCREEN one is on Win32: ChangeDisplaySettingsW(NULL, 0) puts back the
// desktop's configuration, the one from before any program switched (recorded on
// the screen, desktop_record.h), and the guardian does so when the program ends
// without that call.
//
// XWayland is the exception: it never resizes its screen, and a mode set on its
// output is emulated for the client that set it alone (the compositor scales that
// client's fullscreen window of exactly the mode's size) until the client sets
// another or its connection closes. Nothing there is shared with other programs
// or outlives the program, so neither the record nor a guardian is needed.
#include <unistd.h>

#include <optional>
#include <utility>

#include "platform/win32.h"
#include "platform/x11/connection/x11_connection.h"
#include "platform/decisions/display_mode_plan.h"
#include "platform/x11/display_modes/desktop_record.h"
#include "platform/x11/display_modes/display_mode_xrandr.h"
#include "platform/x11/display_modes/guardian.h"
#include "platform/x11/display_modes/process_stamps.h"
#include "platform/x11/display_modes/display_mode.h"

// The Win32 functions defined here stay global and call the layer by its own names.
using namespace x11;

namespace x11 {
using namespace decisions;

namespace {

// A switch of ours may be in force (the guardian knows it): the desktop we took
// over and the mode we set last, kept here whatever becomes of the record.
std::optional<OwnSwitch> ownSwitch;
std::optional<Configuration> emulationDesktop;  // XWayland: our mode before our first switch
std::optional<ScreenSize> emulatedSize;         // XWayland: the size of the mode we see now
std::optional<std::pair<int, int>> lastWindowPoint;  // on the root: where the program's last window was

bool Fits(const ScreenSize& size, const ScreenSize& largest) {
    return size.width <= largest.width && size.height <= largest.height;
}

// The mode's size: a size the request does not name stays as it is.
ScreenSize AskedSize(const ModeRequest& request, const OutputSituation& output) {
    ScreenSize size;
    size.width = (request.fields & DM_PELSWIDTH) ? request.width : output.currentWidth;
    size.height = (request.fields & DM_PELSHEIGHT) ? request.height : output.currentHeight;
    return size;
}

Configuration TargetOf(const ScreenReading& reading, ModeId mode, const ModeRequest& request) {
    Configuration target = reading.configuration;
    target.crtc.mode = mode;
    if (reading.emulated) {
        return target;  // XWayland's screen keeps its size: only the CRTC's mode changes
    }
    const ScreenSize asked = AskedSize(request, reading.output);
    const Rectangle switched{target.crtc.x, target.crtc.y, asked.width, asked.height};
    target.screen = ScreenSizeHolding(switched, reading.otherCrtcs, reading.configuration.screen);
    return target;
}

// This program and its guardian as the desktop record names them; none when /proc
// does not say.
std::optional<RecordOwner> ThisOwner() {
    const std::optional<ProcessStamp> program = StampOf(getpid());
    const ProcessStamp guardian = GuardianStamp();
    if (!program || guardian.pid <= 0) return std::nullopt;
    return RecordOwner{ThisHost(), *program, guardian};
}

LONG SwitchShared(Display* display, const ScreenReading& reading, const Configuration& target) {
    OwnSwitch next;
    next.desktop = ownSwitch ? ownSwitch->desktop : TakeOverDesktop(display, reading.configuration);
    next.mode = target;
    // The guardian learns what to put back before anything changes, so that no
    // moment exists in which the program could die with the mode switched and
    // nobody to undo it; a switch nobody could undo is refused.
    if (!ArmGuardian(next)) {
        return DISP_CHANGE_FAILED;
    }
    if (const std::optional<RecordOwner> owner = ThisOwner()) KeepRecordOwner(display, *owner);
    ownSwitch = next;
    const LONG result = ApplyConfiguration(display, reading.configuration, target);
    if (result != DISP_CHANGE_SUCCESSFUL) {
        ownSwitch->mode = reading.configuration;  // what the failed switch went back to
        ArmGuardian(*ownSwitch);
    }
    return result;
}

LONG SwitchEmulated(Display* display, const ScreenReading& reading, const Configuration& target,
                    const ModeRequest& request) {
    if (!emulationDesktop) {
        emulationDesktop = reading.configuration;
    }
    const LONG result = ApplyConfiguration(display, reading.configuration, target);
    if (result == DISP_CHANGE_SUCCESSFUL) {
        emulatedSize = AskedSize(request, reading.output);
    }
    return result;
}

// What a request comes to on the screen as it is now.
struct SwitchPlan {
    ScreenReading reading;
    ModeRequest request;
    Verdict verdict = Verdict::BadMode;
    Configuration target;
};

SwitchPlan PlanSwitch(Display* display, const DEVMODEW& mode) {
    SwitchPlan plan;
    plan.reading = ReadScreen(display, ProgramMonitor());
    plan.request = RequestFrom(mode);
    const ModeChoice choice = ChooseMode(plan.request, plan.reading.output);
    plan.verdict = choice.verdict;
    if (plan.verdict == Verdict::Switch && !plan.reading.switchable) {
        plan.verdict = Verdict::BadMode;
    }
    if (plan.verdict == Verdict::Switch) {
        plan.target = TargetOf(plan.reading, choice.mode, plan.request);
        if (!Fits(plan.target.screen, plan.reading.largestScreen)) plan.verdict = Verdict::BadMode;
    }
    return plan;
}

LONG SwitchTo(Display* display, const DEVMODEW& mode) {
    // The guardian starts before the server is held: its start waits for it to
    // answer, and other clients should not wait with it.
    if (!GuardianStarted()) {
        const SwitchPlan plan = PlanSwitch(display, mode);
        if (plan.verdict == Verdict::Switch && !plan.reading.emulated && !StartGuardian()) {
            return DISP_CHANGE_FAILED;
        }
    }
    ServerGrab grab(display);
    const SwitchPlan plan = PlanSwitch(display, mode);
    if (plan.verdict == Verdict::AlreadyInEffect) {
        return DISP_CHANGE_SUCCESSFUL;
    }
    if (plan.verdict == Verdict::BadMode) {
        return DISP_CHANGE_BADMODE;
    }
    return plan.reading.emulated ? SwitchEmulated(display, plan.reading, plan.target, plan.request)
                                 : SwitchShared(display, plan.reading, plan.target);
}

bool RestoreDesktop(Display* display) {
    ServerGrab grab(display);
    if (emulationDesktop) {
        if (!RestoreConfiguration(display, *emulationDesktop)) {
            return false;
        }
        emulationDesktop.reset();
        emulatedSize.reset();
        return true;
    }
    // Win32 puts the desktop's mode back for everyone, whichever program asks.
    if (!PutBackDesktop(display, ownSwitch ? &*ownSwitch : nullptr)) {
        return false;
    }
    if (ownSwitch) {
        ownSwitch.reset();
        DisarmGuardian();
    }
    return true;
}

}  // namespace

void PutBackDesktopLeftSwitched(Display* display) {
    if (InGuardian() || !HasDesktopRecord(display)) return;
    ServerGrab grab(display);
    PutBackLeftBehindDesktop(display, ThisHost());
}

LONG ChangeDisplaySettingsW(DEVMODEW* mode, DWORD) {
    Display* display = Connection();
    if (display == nullptr) {
        return mode == nullptr ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
    }
    if (mode == nullptr) {
        return RestoreDesktop(display) ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
    }
    // Win32 reads the record from its ICM fields on (188 bytes) and refuses a shorter one.
    constexpr WORD smallestModeRecord = 188;
    if (mode->dmSize < smallestModeRecord) {
        return DISP_CHANGE_BADMODE;
    }
    return SwitchTo(display, *mode);
}

MonitorChoice ProgramMonitor() {
    MonitorChoice choice;
    if (ownSwitch) choice.switched = ownSwitch->mode.crtc.crtc;
    if (lastWindowPoint) {
        choice.hasPoint = true;
        choice.x = lastWindowPoint->first;
        choice.y = lastWindowPoint->second;
    }
    return choice;
}

void CurrentScreenSize(int* width, int* height) {
    if (emulatedSize && Connection() != nullptr) {
        // Under XWayland the screen this program sees is its emulated mode.
        *width = emulatedSize->width;
        *height = emulatedSize->height;
        return;
    }
    Display* display = Connection();
    Rectangle monitor;
    if (display != nullptr && ChosenMonitorArea(display, ProgramMonitor(), &monitor)) {
        *width = monitor.width;
        *height = monitor.height;
        return;
    }
    RootSize(width, height);
}

void MonitorOrigin(int* x, int* y) {
    *x = 0;
    *y = 0;
    Display* display = Connection();
    Rectangle monitor;
    if (display != nullptr && !emulatedSize && ChosenMonitorArea(display, ProgramMonitor(), &monitor)) {
        *x = monitor.x;
        *y = monitor.y;
    }
}

int ProgramMonitorIndex() {
    Display* display = Connection();
    Rectangle monitor;
    if (display == nullptr || !ChosenMonitorArea(display, ProgramMonitor(), &monitor)) return -1;
    return MonitorIndexOf(display, monitor);
}

void NoteProgramWindowAt(int x, int y) { lastWindowPoint = std::make_pair(x, y); }

void RootSize(int* width, int* height) {
    Display* display = Connection();
    *width = 0;
    *height = 0;
    if (display == nullptr) {
        return;
    }
    // The root window's geometry is the size now, whoever changed it last; Xlib's
    // own record follows only the switches made here.
    RootWindowSize(display, width, height);
}

}  // namespace x11
