// The atoms the layer uses, interned for its connection in one round trip when the
// connection opens. Only files in platform/x11 include this.
#pragma once

#include <X11/Xlib.h>

namespace x11 {

enum class AtomName {
    WmProtocols,
    WmDeleteWindow,
    NetWmPing,
    NetWmName,
    NetWmIconName,
    NetWmIcon,
    Utf8String,
    NetWmWindowType,
    NetWmWindowTypeNormal,
    NetWmWindowTypeDialog,
    NetWmState,
    NetWmStateAbove,
    NetWmStateFullScreen,
    NetWmPid,
    NetSupportingWmCheck,
    NetActiveWindow,
    MotifWmHints,
    NetRequestFrameExtents,
    NetFrameExtents,
    NetSupported,
    NetWmStateHidden,
    WmState,
    VornglTimestamp,
    VornglDesktopConfiguration,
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
