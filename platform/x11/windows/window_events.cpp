// What the X server says of the program's windows, as Win32 would tell their
// procedures: size changes, minimising and restoring, and the focus.
//
// Minimised is what the window manager says: WM_STATE Iconic or _NET_WM_STATE_HIDDEN.
// Most window managers also unmap the client when they iconify it, but some
// (Enlightenment) unmap only their frame: the client stays mapped, unviewable, and
// hears of nothing but those properties. Where a window manager sets neither, the map
// state alone tells, and a VisibilityNotify (the server sends one only for a viewable
// window) says that the window can be seen again.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/x11/connection/x11_atoms.h"
#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/connection/x11_properties.h"
#include "platform/x11/display_modes/display_mode.h"
#include "platform/x11/windows/window_manager.h"
#include "platform/x11/windows/window_record.h"

namespace x11 {

namespace {

// A window larger than the bound keeps a surface of the bound's size in its
// top-left corner, and the window procedure hears of the bound.
void OnConfigure(WindowRecord* record, const XConfigureEvent& event) {
    const Size size = BoundedClientArea(event.width, event.height);
    if (size.width == record->width && size.height == record->height) return;
    record->width = size.width;
    record->height = size.height;
    XResizeWindow(Connection(), record->surface, static_cast<unsigned>(std::max(size.width, 1)),
                  static_cast<unsigned>(std::max(size.height, 1)));
    if (!record->visibility.minimized) {
        SendMessage(record->handle, WM_SIZE, SIZE_RESTORED,
                    MAKELPARAM(static_cast<WORD>(size.width), static_cast<WORD>(size.height)));
    }
}

enum class ManagerSays { Nothing, Normal, Iconic };

ManagerSays WhatManagerSays(const WindowRecord* record) {
    Display* display = Connection();
    const Atom wmState = AtomOf(display, AtomName::WmState);
    const std::optional<std::vector<long>> state = ReadLongProperty(display, record->xid, wmState, wmState, 1);
    const std::optional<std::vector<long>> netState =
        ReadLongProperty(display, record->xid, AtomOf(display, AtomName::NetWmState), XA_ATOM, 64);
    const Atom hidden = AtomOf(display, AtomName::NetWmStateHidden);
    const bool iconic = state && !state->empty() && state->front() == IconicState;
    const bool isHidden =
        netState && std::find(netState->begin(), netState->end(), static_cast<long>(hidden)) != netState->end();
    if (iconic || isHidden) return ManagerSays::Iconic;
    if (state && !state->empty() && state->front() == NormalState) return ManagerSays::Normal;
    return ManagerSays::Nothing;
}

void OnManagerState(WindowRecord* record, const XPropertyEvent& event) {
    Display* display = Connection();
    if (event.atom != AtomOf(display, AtomName::WmState) && event.atom != AtomOf(display, AtomName::NetWmState)) {
        return;
    }
    if (!record->visibility.shown) return;  // hidden by the program: withdrawn, not minimised
    const ManagerSays says = WhatManagerSays(record);
    if (says == ManagerSays::Iconic) {
        SetMinimized(record, true);
    } else if (says == ManagerSays::Normal && record->viewable) {
        SetMinimized(record, false);  // a client that is unmapped too waits for its MapNotify
    }
}

void OnVisibility(WindowRecord* record) {
    if (record->visibility.minimized && WhatManagerSays(record) == ManagerSays::Nothing) SetMinimized(record, false);
}

void OnMap(WindowRecord* record) {
    record->viewable = true;
    if (record->fullScreenToAsk) {
        record->fullScreenToAsk = false;
        RequestFullScreen(Connection(), record->xid, ProgramMonitorIndex());
    }
    // The window manager may map the client before it says Normal: that change restores it.
    if (record->visibility.minimized && WhatManagerSays(record) != ManagerSays::Iconic &&
        !SetMinimized(record, false)) {
        return;  // destroyed on its restore
    }
    // Without a window manager, or outside its management, nobody else gives a newly
    // shown window the focus.
    if (record->unmanaged) NoteFocusBefore(Connection(), record);
    if (record->focusWanted || record->unmanaged || !WindowManagerRuns()) TakeFocus(record);
}

void OnUnmap(WindowRecord* record) {
    record->viewable = false;
    if (record->pendingOwnUnmaps > 0) {
        record->pendingOwnUnmaps--;
    } else if (record->visibility.shown) {
        SetMinimized(record, true);  // nobody but the window manager unmaps a shown window: iconified
    }
}

void OnFocus(WindowRecord* record, const XFocusChangeEvent& event) {
    // Grabs (a window manager's key bindings, a drag) move the focus only for a moment.
    if (event.mode == NotifyGrab || event.mode == NotifyUngrab || event.detail == NotifyPointer ||
        event.detail == NotifyInferior) {
        return;
    }
    if (event.type == FocusIn) {
        ReleaseKeyboardAfterHandover();
        if (!record->visibility.minimized && !ModalBoxUp()) SetActive(record, true);
    } else {
        SetActive(record, false);
    }
}

}  // namespace

void OnWindowEvent(HWND window, const XEvent& event) {
    WindowRecord* record = FindWindow(window);
    if (record == nullptr) return;
    switch (event.type) {
        case ConfigureNotify:
            OnConfigure(record, event.xconfigure);
            break;
        case MapNotify:
            OnMap(record);
            break;
        case UnmapNotify:
            OnUnmap(record);
            break;
        case PropertyNotify:
            OnManagerState(record, event.xproperty);
            break;
        case VisibilityNotify:
            OnVisibility(record);
            break;
        case FocusIn:
        case FocusOut:
            OnFocus(record, event.xfocus);
            break;
        default:
            break;
    }
}

// Only another client destroys a window of ours behind our back (our own
// DestroyWindow forgets the record first). The record stays until the program's own
// DestroyWindow.
bool OnWindowDestroyedByOthers(HWND window, Window destroyed) {
    WindowRecord* record = FindWindow(window);
    if (record == nullptr || destroyed != record->xid) return false;
    record->destroyedByOthers = true;
    record->viewable = false;
    return true;
}

}  // namespace x11
