// The screen saver: the program's window is asked with WM_SYSCOMMAND SC_SCREENSAVE
// on the schedule the X11 layer keeps for a desktop's own saver, counted from the
// last input the layer saw (a Wayland client learns no other idle time), and while
// its window procedure swallows the command the compositor is asked not to idle
// while the window's surface shows (zwp_idle_inhibit_manager_v1), and the desktop's
// saver on the session bus is asked likewise (org.freedesktop.ScreenSaver's
// inhibition, as on X11). A compositor without the protocol, or a session without
// the service, idles as it would.
#include <wayland-client.h>

#include <algorithm>

#include "platform/decisions/screen_saver_schedule.h"
#include "platform/session_bus/desktop_saver_bus.h"
#include "platform/wayland/connection/connection.h"
#include "platform/wayland/screen_saver/screen_saver.h"
#include "platform/wayland/windows/windows.h"
#include "ext-idle-notify-v1-client-protocol.h"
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
    ext_idle_notification_v1* notification = nullptr;
    bool compositorIdle = false;  // the notification's idled, until resumed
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

constexpr auto questionIdle = std::chrono::milliseconds(decisions::IdleTimerSchedule::desktopQuestionIdleMs);

// The seat's last input was the notification's timeout ago: the layer's own count
// starts there too, so that it goes on from the compositor's.
void Idled(void*, ext_idle_notification_v1*) {
    saver.compositorIdle = true;
    saver.lastInput = std::min(saver.lastInput, Clock::now() - questionIdle);
    saver.nextLook = Clock::now();  // the question is due now
}
void Resumed(void*, ext_idle_notification_v1*) {
    saver.compositorIdle = false;
    saver.lastInput = Clock::now();
}
const ext_idle_notification_v1_listener idleListener = {Idled, Resumed};

// The compositor's idle time where it tells it, asked for once a window can be asked.
bool WatchCompositorIdle() {
    Globals& connection = Connection();
    if (connection.idleNotifier == nullptr || connection.seat == nullptr) return false;
    if (saver.notification == nullptr) {
        saver.notification = ext_idle_notifier_v1_get_idle_notification(
            connection.idleNotifier, static_cast<std::uint32_t>(questionIdle.count()), connection.seat);
        ext_idle_notification_v1_add_listener(saver.notification, &idleListener, nullptr);
    }
    return true;
}

// The compositor's count, which sees the input every client gets, stands below the
// question's idle time until it says idle; while the layer's own inhibition keeps
// it from idling, or where it tells nothing, the layer counts from its own input.
long IdleMs(Clock::time_point now) {
    const long ownCount = Milliseconds(now - saver.lastInput);
    if (!WatchCompositorIdle() || saver.inhibited != nullptr || saver.compositorIdle) return ownCount;
    return std::min(ownCount, decisions::IdleTimerSchedule::desktopQuestionIdleMs - 1);
}

}  // namespace

void NoteUserInput() { saver.lastInput = Clock::now(); }

void ScreenSaverCommandPassedOn() { saver.commandPassedOn = true; }

void ForgetWindowForSaver(HWND window) {
    const WindowRecord* record = FindWindow(window);
    if (record != nullptr && record->surface != nullptr && saver.inhibited == record->surface) Release();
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
    reading.idleMs = IdleMs(now);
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
