// A small reparenting window manager for the tests, standing in for those that
// iconify a window by unmapping only their frame (Enlightenment): the client stays
// mapped, unviewable, and learns of it only from WM_STATE (Iconic) and
// _NET_WM_STATE (_NET_WM_STATE_HIDDEN). With --unmap-client it unmaps the client too,
// as openbox and most others do, so that a test can hold both ways side by side.
//
// What it does: frames each window that asks to be mapped (a title strip above it),
// gives it the focus, iconifies on WM_CHANGE_STATE (what XIconifyWindow and
// `xdotool windowminimize` send), restores and activates on _NET_ACTIVE_WINDOW (what
// `xdotool windowactivate` sends), passes configure requests through, and forgets a
// window that is withdrawn or destroyed. It announces itself through
// _NET_SUPPORTING_WM_CHECK with what it supports in _NET_SUPPORTED.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace {

constexpr int titleHeight = 20;

// main fills the fields by position, so their order here and the order of the Intern calls must
// change together.
struct Atoms {
    Atom wmState, wmChangeState, netSupported, netSupportingWmCheck, netWmName, utf8String, netActiveWindow,
        netWmState, netWmStateHidden, netClientList;
};

struct Client {
    Window frame = 0;
    bool iconic = false;
    int ownUnmaps = 0;  // UnmapNotify events of the client that this manager caused
};

Display* display = nullptr;
Window root = 0;
Atoms atoms;
std::map<Window, Client> clients;
bool unmapClientToo = false;

// Xlib's default handler ends the process on an error such as BadWindow, which a client that
// vanishes before its request is handled would cause.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }  // clients come and go as they like

Atom Intern(const char* name) { return XInternAtom(display, name, False); }

// To Xlib, format 32 means an array of C longs, even where long has 64 bits; Atom is an unsigned
// long, so the vector's storage can be passed as it is.
void SetAtoms(Window window, Atom property, const std::vector<Atom>& values) {
    XChangeProperty(display, window, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
}

void SetWindowProperty(Window window, Atom property, Window value) {
    XChangeProperty(display, window, property, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
}

void Announce() {
    const Window check = XCreateSimpleWindow(display, root, -10, -10, 1, 1, 0, 0, 0);
    SetWindowProperty(check, atoms.netSupportingWmCheck, check);
    const char name[] = "frame-only-window-manager";
    XChangeProperty(display, check, atoms.netWmName, atoms.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(name), static_cast<int>(std::strlen(name)));
    SetAtoms(root, atoms.netSupported,
             {atoms.netSupportingWmCheck, atoms.netActiveWindow, atoms.netWmState, atoms.netWmStateHidden,
              atoms.netClientList});
    // The root property comes last: whoever finds it can follow it to a check window that already
    // carries its own id and name.
    SetWindowProperty(root, atoms.netSupportingWmCheck, check);
}

void SetWmState(Window client, long state) {
    const long value[2] = {state, None};
    XChangeProperty(display, client, atoms.wmState, atoms.wmState, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value), 2);
}

// _NET_WM_STATE with or without _NET_WM_STATE_HIDDEN, the client's other entries kept.
void SetHidden(Window client, bool hidden) {
    std::vector<Atom> states;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, client, atoms.netWmState, 0, 64, False, XA_ATOM, &type, &format, &count,
                           &remaining, &data) == Success &&
        data != nullptr && format == 32) {
        const long* items = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            // The hidden entry is dropped here and added back below if wanted, so it occurs at
            // most once: {A, hidden} becomes {A} for false and {A, hidden} for true.
            if (static_cast<Atom>(items[i]) != atoms.netWmStateHidden) states.push_back(static_cast<Atom>(items[i]));
        }
    }
    if (data != nullptr) XFree(data);
    if (hidden) states.push_back(atoms.netWmStateHidden);
    SetAtoms(client, atoms.netWmState, states);
}

void UpdateClientList() {
    std::vector<Window> list;
    for (const auto& entry : clients) list.push_back(entry.first);
    XChangeProperty(display, root, atoms.netClientList, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
}

void Activate(Window client) {
    // operator[] would add an empty record for an unknown window, so callers must pass a managed
    // client. Its frame must be mapped by now, since the server refuses the focus to a window that
    // is not viewable.
    XRaiseWindow(display, clients[client].frame);
    XSetInputFocus(display, client, RevertToPointerRoot, CurrentTime);
    SetWindowProperty(root, atoms.netActiveWindow, client);
}

void Manage(Window client) {
    XWindowAttributes attributes;
    // The client may have been destroyed since it asked; returning before clients[client] keeps a
    // dead window out of the map.
    if (XGetWindowAttributes(display, client, &attributes) == 0) return;
    if (attributes.override_redirect) {
        XMapWindow(display, client);
        return;
    }
    Client& record = clients[client];
    record.frame = XCreateSimpleWindow(display, root, attributes.x, attributes.y,
                                       static_cast<unsigned>(attributes.width),
                                       static_cast<unsigned>(attributes.height + titleHeight), 0, 0, 0x404040);
    // Once reparented, the client is a child of the frame and the root's selection no longer
    // covers it. This one keeps its later map, configure, unmap and destroy events coming.
    XSelectInput(display, record.frame, SubstructureRedirectMask | SubstructureNotifyMask);
    // If this manager ends, the server puts save-set windows back under the root; otherwise the
    // client would be destroyed along with its frame.
    XAddToSaveSet(display, client);
    XReparentWindow(display, client, record.frame, 0, titleHeight);
    // Mapped inside a still unmapped frame, the client shows only when the frame does. The
    // redirect does not apply to the connection that selected it, so this causes no new
    // MapRequest.
    XMapWindow(display, client);
    XMapWindow(display, record.frame);
    SetWmState(client, NormalState);
    UpdateClientList();
    Activate(client);
}

void Iconify(Window client) {
    Client& record = clients[client];
    // Unmapping an unmapped window gives no event, so a second pass with --unmap-client would
    // raise ownUnmaps with nothing to lower it, and a later real withdrawal would be taken for the
    // manager's own.
    if (record.iconic) return;
    record.iconic = true;
    XUnmapWindow(display, record.frame);
    if (unmapClientToo) {
        record.ownUnmaps++;
        XUnmapWindow(display, client);
    }
    SetWmState(client, IconicState);
    SetHidden(client, true);
    XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
}

// Also reached for a client that is not iconic, which is then just raised and focused.
void Restore(Window client) {
    Client& record = clients[client];
    if (record.iconic) {
        record.iconic = false;
        if (unmapClientToo) XMapWindow(display, client);
        XMapWindow(display, record.frame);
        SetWmState(client, NormalState);
        SetHidden(client, false);
    }
    Activate(client);
}

void Forget(Window client, bool destroyed) {
    auto found = clients.find(client);
    if (found == clients.end()) return;
    if (!destroyed) {
        XDeleteProperty(display, client, atoms.wmState);
        // Moved out before the frame is destroyed, because destroying a window destroys its
        // children too. A destroyed client has nothing left to move.
        XReparentWindow(display, client, root, 0, 0);
        XRemoveFromSaveSet(display, client);
    }
    XDestroyWindow(display, found->second.frame);
    clients.erase(found);
    UpdateClientList();
}

void OnConfigureRequest(const XConfigureRequestEvent& request) {
    XWindowChanges changes{};
    changes.x = request.x;
    changes.y = request.y;
    changes.width = request.width;
    changes.height = request.height;
    changes.border_width = request.border_width;
    changes.sibling = request.above;
    changes.stack_mode = request.detail;
    auto found = clients.find(request.window);
    if (found == clients.end()) {
        XConfigureWindow(display, request.window, static_cast<unsigned>(request.value_mask), &changes);
        return;
    }
    // The frame takes position and size, the client only the size, so it stays below the title
    // strip. A request for 640x480 at (100, 50) gives a 640x500 frame at (100, 50) around a
    // 640x480 client. Border and stacking requests of a framed client are dropped.
    XWindowChanges frame = changes;
    frame.height = changes.height + titleHeight;
    XConfigureWindow(display, found->second.frame,
                     static_cast<unsigned>(request.value_mask & (CWX | CWY | CWWidth | CWHeight)), &frame);
    changes.x = 0;
    changes.y = titleHeight;
    XConfigureWindow(display, request.window, static_cast<unsigned>(request.value_mask & (CWWidth | CWHeight)),
                     &changes);
}

void OnClientMessage(const XClientMessageEvent& message) {
    // Unknown windows must stop here, as Iconify and Restore would create a record without a frame
    // for them.
    if (clients.count(message.window) == 0) return;
    if (message.message_type == atoms.wmChangeState && message.data.l[0] == IconicState) {
        Iconify(message.window);
    } else if (message.message_type == atoms.netActiveWindow) {
        Restore(message.window);
    }
}

void OnUnmap(const XUnmapEvent& event) {
    auto found = clients.find(event.window);
    // A framed client's real unmap is reported through its frame. One reported for the root is
    // skipped, such as the synthetic event XWithdrawWindow sends, so that it does not use up a
    // count in ownUnmaps.
    if (found == clients.end() || event.event == root) return;
    // With --unmap-client, Iconify raises the count to 1 and the event it caused lowers it to 0
    // here, leaving the client managed.
    if (found->second.ownUnmaps > 0) {
        found->second.ownUnmaps--;
        return;
    }
    Forget(event.window, false);  // the client withdrew it
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--unmap-client") == 0) unmapClientToo = true;
    }
    display = XOpenDisplay(nullptr);
    if (display == nullptr) return 1;
    root = DefaultRootWindow(display);
    atoms = {Intern("WM_STATE"),          Intern("WM_CHANGE_STATE"),      Intern("_NET_SUPPORTED"),
             Intern("_NET_SUPPORTING_WM_CHECK"), Intern("_NET_WM_NAME"), Intern("UTF8_STRING"),
             Intern("_NET_ACTIVE_WINDOW"), Intern("_NET_WM_STATE"),       Intern("_NET_WM_STATE_HIDDEN"),
             Intern("_NET_CLIENT_LIST")};
    XSetErrorHandler(IgnoreErrors);
    XSelectInput(display, root, SubstructureRedirectMask | SubstructureNotifyMask);
    // The redirect is in force at the server before the announcement, so a client that waits for
    // the announcement has its map request intercepted.
    XSync(display, False);
    Announce();
    XSync(display, False);
    while (true) {
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
            case MapRequest:
                if (clients.count(event.xmaprequest.window) == 0) {
                    Manage(event.xmaprequest.window);
                } else {
                    Restore(event.xmaprequest.window);
                }
                break;
            case ConfigureRequest:
                OnConfigureRequest(event.xconfigurerequest);
                break;
            case ClientMessage:
                OnClientMessage(event.xclient);
                break;
            case UnmapNotify:
                OnUnmap(event.xunmap);
                break;
            case DestroyNotify:
                Forget(event.xdestroywindow.window, true);
                break;
            default:
                break;
        }
        XFlush(display);
    }
}
