// The screen saver: the program's window is asked with WM_SYSCOMMAND SC_SCREENSAVE
// on the schedule the X11 layer keeps for a desktop's own saver, counted from the
// last input the layer saw (a Wayland client learns no other idle time), and while
// its window procedure swallows the command the compositor is asked not to idle
// while the window's surface shows (zwp_idle_inhibit_manager_v1), and the desktop's
// saver on the session bus is asked likewise (org.freedesktop.ScreenSaver's
// inhibition, as on X11). A compositor without the protocol, or a session without
// the service, idles as it would.
#include <wayland-client.h>

#include "platform/decisions/screen_saver_schedule.h"
#include "platform/linux/desktop_saver_bus.h"
#include "platform/wayland/wayland_state.h"
#include "idle-inhibit-unstable-v1-client-protocol.h"

namespace wayland {
namespace {

struct SaverState {
    decisions::IdleTimerSchedule schedule;
    Clock::time_point lastInput = Clock::now();
    Clock::time_point nextLook = Clock::now();
    bool commandPassedOn = false;
    wl_surface* inhibited = nullptr;
    zwp_idle_inhibitor_v1* inhibitor = nullptr;
};
SaverState saver;

void Release() {
    desktop_saver::KeepDesktopSaverAway(false);
    if (saver.inhibitor != nullptr) zwp_idle_inhibitor_v1_destroy(saver.inhibitor);
    saver.inhibitor = nullptr;
    saver.inhibited = nullptr;
}

void Inhibit(wl_surface* surface) {
    if (saver.inhibited == surface && surface != nullptr) return;
    Release();
    if (surface == nullptr) return;
    // The bus is looked for the first time a window keeps the saver away.
    desktop_saver::SessionBusConfigured();
    desktop_saver::KeepDesktopSaverAway(true);
    saver.inhibited = surface;
    zwp_idle_inhibit_manager_v1* manager = Connection().idleInhibit;
    if (manager == nullptr) return;
    saver.inhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(manager, surface);
}

// The window the question goes to: the active one, else the newest that shows.
HWND WindowToAsk() {
    if (WindowRecord* active = FindWindow(ActiveWindow())) {
        if (active->visible && active->surface != nullptr) return ActiveWindow();
    }
    HWND newest = nullptr;
    for (HWND handle : LiveWindows()) {
        const WindowRecord* window = FindWindow(handle);
        if (window != nullptr && window->visible && window->surface != nullptr) newest = handle;
    }
    return newest;
}

long Milliseconds(Clock::duration duration) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

}  // namespace

void NoteUserInput() { saver.lastInput = Clock::now(); }

void ScreenSaverCommandPassedOn() { saver.commandPassedOn = true; }

void ForgetSurfaceForSaver(wl_surface* surface) {
    if (surface != nullptr && saver.inhibited == surface) Release();
}

void PollScreenSaver(Clock::time_point now) {
    if (now < saver.nextLook || !Connected()) return;
    const HWND window = WindowToAsk();
    if (window == nullptr) {
        Release();
        saver.nextLook = now + std::chrono::milliseconds(decisions::IdleTimerSchedule::longestWaitMs);
        return;
    }
    decisions::IdleTimersReading reading;
    reading.idleKnown = true;
    reading.idleMs = Milliseconds(now - saver.lastInput);
    reading.desktopSaver = true;  // the compositor keeps its idle timeout to itself
    const decisions::IdleStep step = saver.schedule.Decide(reading);
    if (step.question.Asks()) {
        saver.commandPassedOn = false;
        SendToWindow(window, WM_SYSCOMMAND, step.question.command, step.question.lParam);
        if (saver.commandPassedOn) {
            saver.schedule.Allow(step.question);
            Release();
        } else if (const WindowRecord* asked = FindWindow(window)) {
            Inhibit(asked->surface);
        }
        wl_display_flush(Connection().display);
    }
    saver.nextLook = now + std::chrono::milliseconds(step.msUntilNextLook);
}

}  // namespace wayland
