// The desktop's own configuration, shared by every program on the screen that
// switches the display mode. Win32 keeps the desktop's mode in one place for the
// whole system, so that ChangeDisplaySettingsW(NULL, 0) puts back that mode and
// never another program's temporary one. X has no such place: the first program
// that switches records the configuration in force on the root window, every
// later one finds it there, and whoever puts it back removes it. So the record
// exists exactly while a temporary mode may be in force.
//
// Any client can delete or rewrite a root property, so the record is never the
// only copy: each program keeps the desktop it took over (and its guardian a copy
// of it), and a record that the server could not show is not taken over at all.
//
// Every call here expects the caller to hold the server (ServerGrab), so that no
// other program reads the screen or the record between two of them.
#pragma once

#include <X11/Xlib.h>

#include <optional>

#include "platform/decisions/desktop_record_format.h"
#include "platform/decisions/display_mode_plan.h"

namespace x11 {
using namespace decisions;

// One program's switch: the desktop it took over and the configuration it set last.
struct OwnSwitch {
    Configuration desktop;
    Configuration mode;
};

// Before a program's first switch: the desktop recorded on the screen, or, when
// none is, the configuration in force, which is then recorded. A record that does
// not parse or that the server could not show is dropped (VORNGL_DEBUG_X11=1 says
// so) and the configuration in force taken instead.
Configuration TakeOverDesktop(Display* display, const Configuration& inForce);

// The record names this owner (its program and the guardian it has now), so that a
// later program leaves it alone while either lives. Nothing when no true record is
// there.
void KeepRecordOwner(Display* display, const RecordOwner& owner);

// Puts the desktop back and removes the record. The record is put back when it is
// the desktop this program took over (or, with `own` null, whenever it is true);
// this program's own copy is put back when the record is gone or another, and the
// screen still shows the program's mode. True when nothing was to be done; false
// when the server refused, and the record stays for the next attempt.
bool PutBackDesktop(Display* display, const OwnSwitch* own);

// Whether a record is on the root, true or not; needs no ServerGrab.
bool HasDesktopRecord(Display* display);

// At a program's start: a record whose owners were all on this host and have all
// gone with their guardians (killed together, say) means that the desktop was left
// switched. It is put back and the record removed, and one line on standard error
// says so (or that the server refused, the record then staying for the next start).
// A record a live owner relies on, one from another host, or one that names no
// owner is left alone.
void PutBackLeftBehindDesktop(Display* display, const std::string& host);

}  // namespace x11
