// The atoms the layer uses, interned for its connection in one round trip when the
// connection opens. Only files in platform/x11 include this.
#pragma once

#include <X11/Xlib.h>

namespace x11 {

// Every atom the layer uses: its AtomName and the name the server knows it by. One
// list, so that the enum and the names interned for it cannot fall out of step.
#define X11_LAYER_ATOMS(ATOM) \
    ATOM(WmProtocols, "WM_PROTOCOLS") \
    ATOM(WmDeleteWindow, "WM_DELETE_WINDOW") \
    ATOM(NetWmPing, "_NET_WM_PING") \
    ATOM(NetWmName, "_NET_WM_NAME") \
    ATOM(NetWmIconName, "_NET_WM_ICON_NAME") \
    ATOM(NetWmIcon, "_NET_WM_ICON") \
    ATOM(Utf8String, "UTF8_STRING") \
    ATOM(NetWmWindowType, "_NET_WM_WINDOW_TYPE") \
    ATOM(NetWmWindowTypeNormal, "_NET_WM_WINDOW_TYPE_NORMAL") \
    ATOM(NetWmWindowTypeDialog, "_NET_WM_WINDOW_TYPE_DIALOG") \
    ATOM(NetWmState, "_NET_WM_STATE") \
    ATOM(NetWmStateAbove, "_NET_WM_STATE_ABOVE") \
    ATOM(NetWmStateFullScreen, "_NET_WM_STATE_FULLSCREEN") \
    ATOM(NetWmFullScreenMonitors, "_NET_WM_FULLSCREEN_MONITORS") \
    ATOM(NetWmPid, "_NET_WM_PID") \
    ATOM(NetSupportingWmCheck, "_NET_SUPPORTING_WM_CHECK") \
    ATOM(NetActiveWindow, "_NET_ACTIVE_WINDOW") \
    ATOM(MotifWmHints, "_MOTIF_WM_HINTS") \
    ATOM(NetRequestFrameExtents, "_NET_REQUEST_FRAME_EXTENTS") \
    ATOM(NetFrameExtents, "_NET_FRAME_EXTENTS") \
    ATOM(NetSupported, "_NET_SUPPORTED") \
    ATOM(NetWmStateHidden, "_NET_WM_STATE_HIDDEN") \
    ATOM(WmState, "WM_STATE") \
    ATOM(VornglTimestamp, "_VORNGL_TIMESTAMP") \
    ATOM(VornglDesktopConfiguration, "_VORNGL_DESKTOP_CONFIGURATION")

enum class AtomName {
#define X11_ATOM_ENUMERATOR(name, text) name,
    X11_LAYER_ATOMS(X11_ATOM_ENUMERATOR)
#undef X11_ATOM_ENUMERATOR
    Count
};

// The atom on `display`: from the table for the layer's connection, interned on the
// spot for any other (the guardian's and the tests' connections).
Atom AtomOf(Display* display, AtomName which);

// Interns the whole table; called once, when the layer's connection opens.
void InternAtoms(Display* display);
// The layer's connection is closing: the table is no longer its.
void ForgetAtoms();

}  // namespace x11
