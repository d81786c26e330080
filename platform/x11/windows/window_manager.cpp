#include "platform/x11/windows/window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "platform/decisions/utf16_text.h"
#include "platform/x11/connection/x11_atoms.h"
#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/connection/x11_properties.h"

namespace x11 {

namespace {

constexpr long sourceIsApplication = 1;  // EWMH source indication: the program itself asks
constexpr long netWmStateAdd = 1;

Window PropertyWindow(Display* display, Window window, Atom property) {
    const std::optional<std::vector<long>> items = ReadLongProperty(display, window, property, XA_WINDOW, 1);
    return items && items->size() == 1 ? static_cast<Window>(items->front()) : 0;
}

// The window manager's identity, found once and read again when it may have changed:
// the root's _NET_SUPPORTING_WM_CHECK or _NET_SUPPORTED changed, or the window it
// named is gone.
struct Identity {
    bool known = false;
    bool runs = false;
    bool doesFullScreen = false;  // the root's _NET_SUPPORTED lists _NET_WM_STATE_FULLSCREEN
    bool placesFullScreen = false;  // ... and _NET_WM_FULLSCREEN_MONITORS
    Window checkWindow = 0;     // the window both ends of the check name
    bool listening = false;     // to the root's property changes
};
Identity manager;

bool IsManagerChange(const XEvent& event) {
    Display* display = Connection();
    if (event.type == PropertyNotify) {
        return event.xproperty.window == DefaultRootWindow(display) &&
               (event.xproperty.atom == AtomOf(display, AtomName::NetSupportingWmCheck) ||
                event.xproperty.atom == AtomOf(display, AtomName::NetSupported));
    }
    return event.type == DestroyNotify && manager.checkWindow != 0 &&
           event.xdestroywindow.window == manager.checkWindow;
}

Bool IsManagerChangeEvent(Display*, XEvent* event, XPointer found) {
    if (IsManagerChange(*event)) *reinterpret_cast<bool*>(found) = true;
    return False;  // only looks: the event stays queued for its delivery
}

// A change the server has sent but the program has not yet read: the queue is
// looked through as it is, without a round trip.
bool ManagerChangePending(Display* display) {
    if (XEventsQueued(display, QueuedAfterReading) == 0) return false;
    bool found = false;
    XEvent event;
    XCheckIfEvent(display, &event, IsManagerChangeEvent, reinterpret_cast<XPointer>(&found));
    return found;
}

void ListenForManagerChanges(Display* display) {
    if (manager.listening) return;
    manager.listening = true;
    XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
}

Time lastInputTime = CurrentTime;

// Only the server stamps real input; a time another client wrote into a sent event
// could be anything.
Time InputTimeOf(const XEvent& event) {
    if (event.xany.send_event) return CurrentTime;
    switch (event.type) {
        case KeyPress:
        case KeyRelease:
            return event.xkey.time;
        case ButtonPress:
        case ButtonRelease:
            return event.xbutton.time;
        case MotionNotify:
            return event.xmotion.time;
        case EnterNotify:
        case LeaveNotify:
            return event.xcrossing.time;
        default:
            return CurrentTime;
    }
}

Bool IsPropertyChange(Display*, XEvent* event, XPointer wanted) {
    const auto* windowAndAtom = reinterpret_cast<const std::pair<Window, Atom>*>(wanted);
    return event->type == PropertyNotify && event->xproperty.window == windowAndAtom->first &&
           event->xproperty.atom == windowAndAtom->second;
}

// The server stamps every PropertyNotify with its time, and a zero-length append
// changes nothing but still makes one. The window hears of it only while it selects
// PropertyChangeMask; the mask is put back as it was right after the change.
Time ServerTimeNow(Display* display, Window window) {
    const Atom stamp = AtomOf(display, AtomName::VornglTimestamp);
    ErrorTrap trap(display);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0) return CurrentTime;
    const long mask = attributes.your_event_mask;
    const bool selected = (mask & PropertyChangeMask) != 0;
    if (!selected) XSelectInput(display, window, mask | PropertyChangeMask);
    const unsigned char nothing = 0;
    XChangeProperty(display, window, stamp, XA_STRING, 8, PropModeAppend, &nothing, 0);
    if (!selected) XSelectInput(display, window, mask);
    if (trap.Failed()) return CurrentTime;  // waited for the server: the event is in the queue
    std::pair<Window, Atom> wanted{window, stamp};
    XEvent event;
    if (XCheckIfEvent(display, &event, IsPropertyChange, reinterpret_cast<XPointer>(&wanted)) == 0) {
        return CurrentTime;
    }
    return event.xproperty.time;
}

void SendToWindowManager(Display* display, Window window, AtomName messageType, long first, long second,
                         long third = 0, long fourth = 0, long fifth = 0) {
    XEvent request = {};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = AtomOf(display, messageType);
    request.xclient.format = 32;
    request.xclient.data.l[0] = first;
    request.xclient.data.l[1] = second;
    request.xclient.data.l[2] = third;
    request.xclient.data.l[3] = fourth;
    request.xclient.data.l[4] = fifth;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &request);
    XFlush(display);
}

// The time of the user's last input the program received; before any, the server's
// time now, read from a zero-length change of a property of `window`. CurrentTime
// only when the window is gone.
Time UserTime(Display* display, Window window) {
    return lastInputTime != CurrentTime ? lastInputTime : ServerTimeNow(display, window);
}

}  // namespace

void NoteEventTime(const XEvent& event) {
    const Time time = InputTimeOf(event);
    if (time != CurrentTime) lastInputTime = time;
}

void RequestActivation(Display* display, Window window) {
    SendToWindowManager(display, window, AtomName::NetActiveWindow, sourceIsApplication,
                        static_cast<long>(UserTime(display, window)));
}

// EWMH lets a client set _NET_WM_STATE itself before mapping, but i3 adds its own
// entry to what it finds there, and the window then listed the state twice. Asked
// once the window is mapped, every window manager keeps the property itself.
void RequestFullScreen(Display* display, Window window, int monitor) {
    // Without the monitors named, a window manager chooses the monitor itself (the
    // one the window lies on, for most); named, the state covers exactly that one.
    if (monitor >= 0 && WindowManagerDoesFullScreen() && manager.placesFullScreen) {
        SendToWindowManager(display, window, AtomName::NetWmFullScreenMonitors, monitor, monitor, monitor, monitor,
                            sourceIsApplication);
    }
    const Atom fullScreen = AtomOf(display, AtomName::NetWmStateFullScreen);
    SendToWindowManager(display, window, AtomName::NetWmState, netWmStateAdd, static_cast<long>(fullScreen), 0,
                        sourceIsApplication);
}

void SetProcessProperties(Display* display, Window window) {
    const long pid = static_cast<long>(getpid());
    XChangeProperty(display, window, AtomOf(display, AtomName::NetWmPid), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof(host) - 1) == 0) {
        XChangeProperty(display, window, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(host), static_cast<int>(std::strlen(host)));
    }
}

void SetMotifHints(Display* display, Window window, long flags, long functions, long decorations) {
    const long hints[5] = {flags, functions, decorations, 0, 0};  // then input mode and status, unused
    const Atom motifHints = AtomOf(display, AtomName::MotifWmHints);
    XChangeProperty(display, window, motifHints, motifHints, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hints), 5);
}

void SetTitle(Display* display, Window window, const std::string& utf8, bool alsoIconName) {
    char* textList[] = {const_cast<char*>(utf8.c_str())};
    XTextProperty name{};
    if (Xutf8TextListToTextProperty(display, textList, 1, XStdICCTextStyle, &name) >= Success) {
        XSetWMName(display, window, &name);
        if (alsoIconName) XSetWMIconName(display, window, &name);
        XFree(name.value);
    } else {
        // The conversion loads the locale's converters, which a process out of
        // descriptors or memory cannot: Latin-1 alone still names the window.
        const std::string latin1 = decisions::Utf8ToLatin1(utf8);
        const auto* latin1Bytes = reinterpret_cast<const unsigned char*>(latin1.data());
        XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace, latin1Bytes,
                        static_cast<int>(latin1.size()));
        if (alsoIconName) {
            XChangeProperty(display, window, XA_WM_ICON_NAME, XA_STRING, 8, PropModeReplace, latin1Bytes,
                            static_cast<int>(latin1.size()));
        }
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    const Atom utf8String = AtomOf(display, AtomName::Utf8String);
    XChangeProperty(display, window, AtomOf(display, AtomName::NetWmName), utf8String, 8, PropModeReplace, bytes,
                    static_cast<int>(utf8.size()));
    if (alsoIconName) {
        XChangeProperty(display, window, AtomOf(display, AtomName::NetWmIconName), utf8String, 8, PropModeReplace,
                        bytes, static_cast<int>(utf8.size()));
    }
}

namespace {

// The window that both the root's _NET_SUPPORTING_WM_CHECK and its own name; 0 when
// there is none. A window manager that ended (SIGTERM, a crash) leaves the root's
// property naming a window that has gone with it: that is no window manager.
Window LiveCheckWindow(Display* display) {
    const Atom check = AtomOf(display, AtomName::NetSupportingWmCheck);
    const Window named = PropertyWindow(display, DefaultRootWindow(display), check);
    if (named == 0) return 0;
    ErrorTrap trap(display);  // the error of a window that has gone is this read's alone
    const bool answers = PropertyWindow(display, named, check) == named;
    // Its check window goes with the window manager, even one that dies without a word.
    if (answers) XSelectInput(display, named, StructureNotifyMask);
    return answers && !trap.Failed() ? named : 0;
}

bool Lists(const std::optional<std::vector<long>>& supported, Atom wanted) {
    if (!supported) return false;
    for (long atom : *supported) {
        if (static_cast<Atom>(atom) == wanted) return true;
    }
    return false;
}

}  // namespace

bool WindowManagerRuns() {
    Display* display = Connection();
    if (display == nullptr) return false;
    if (manager.known && !ManagerChangePending(display)) return manager.runs;
    ListenForManagerChanges(display);
    manager.checkWindow = LiveCheckWindow(display);
    manager.runs = manager.checkWindow != 0;
    const std::optional<std::vector<long>> supported =
        manager.runs ? ReadLongProperty(display, DefaultRootWindow(display), AtomOf(display, AtomName::NetSupported),
                                        XA_ATOM, 4096)
                     : std::nullopt;
    manager.doesFullScreen = Lists(supported, AtomOf(display, AtomName::NetWmStateFullScreen));
    manager.placesFullScreen = manager.doesFullScreen && Lists(supported, AtomOf(display, AtomName::NetWmFullScreenMonitors));
    manager.known = true;
    return manager.runs;
}

bool WindowManagerDoesFullScreen() { return WindowManagerRuns() && manager.doesFullScreen; }

void NoteWindowManagerEvent(const XEvent& event) {
    if (manager.known && IsManagerChange(event)) manager.known = false;
}

}  // namespace x11
