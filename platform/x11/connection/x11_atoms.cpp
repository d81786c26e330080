#include "platform/x11/connection/x11_atoms.h"

#include <cstddef>

namespace x11 {

namespace {

constexpr std::size_t atomCount = static_cast<std::size_t>(AtomName::Count);

// In the order of AtomName.
const char* const atomNames[atomCount] = {
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "_NET_WM_PING",
    "_NET_WM_NAME",
    "_NET_WM_ICON_NAME",
    "_NET_WM_ICON",
    "UTF8_STRING",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_STATE",
    "_NET_WM_STATE_ABOVE",
    "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_PID",
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_ACTIVE_WINDOW",
    "_MOTIF_WM_HINTS",
    "_NET_REQUEST_FRAME_EXTENTS",
    "_NET_FRAME_EXTENTS",
    "_NET_SUPPORTED",
    "_NET_WM_STATE_HIDDEN",
    "WM_STATE",
    "_VORNGL_TIMESTAMP",
    "_VORNGL_DESKTOP_CONFIGURATION",
};

Display* internedFor = nullptr;
Atom atoms[atomCount] = {};

}  // namespace

void InternAtoms(Display* display) {
    if (XInternAtoms(display, const_cast<char**>(atomNames), static_cast<int>(atomCount), False, atoms) != 0) {
        internedFor = display;
    }
}

void ForgetAtoms() { internedFor = nullptr; }

Atom AtomOf(Display* display, AtomName which) {
    const std::size_t index = static_cast<std::size_t>(which);
    if (display == internedFor) return atoms[index];
    return XInternAtom(display, atomNames[index], False);
}

}  // namespace x11
