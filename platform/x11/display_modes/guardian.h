// The guardian: a small process that outlives the program just long enough to put
// the desktop's display mode back when the program ends without doing so itself
// (exit without teardown, a fatal signal, SIGKILL), as Win32 does for a
// CDS_FULLSCREEN change. What it puts back is the desktop recorded on the screen
// (desktop_record.h), so that it never restores another program's temporary mode.
//
// It is the program's own binary started again (fork, fork, exec) with a private
// environment variable that makes it run the guardian before main; it watches one
// end of a socket pair whose other end only the program holds, and acts when that
// end closes, which the kernel does however the program ends.
#pragma once

namespace x11 {

// Starts the guardian on first use and tells it that a switch of the program's
// may be in force. False when no guardian could be started or told.
bool ArmGuardian();

// Tells the guardian that the desktop's configuration is back: nothing to do.
void DisarmGuardian();

// The environment variable that turns a start of the binary into the guardian,
// and the name the guardian process shows (its argv[0]); the tests find the
// guardian by it.
inline constexpr char guardianVariable[] = "VORNGL_DISPLAY_GUARDIAN";
inline constexpr char guardianProcessName[] = "vorngl-display-guardian";

}  // namespace x11
