// The guardian: a small process that outlives the program just long enough to put
// the desktop's display mode back when the program ends without doing so itself
// (exit without teardown, a fatal signal, SIGKILL), as Win32 does for a
// CDS_FULLSCREEN change. It puts back the desktop the program took over, as the
// program itself would (desktop_record.h), so that it never restores another
// program's temporary mode, and keeps its own copy of it in case another client
// deletes or rewrites the record on the screen.
//
// It is the program's own binary started again (fork, fork, exec) under its own
// name, with a random token as its one argument and one end of a socket pair as
// fd 3; it becomes the guardian before main only when the program on the other end
// sends that token back, so no environment or open file of a user's run can make a
// program start one. It leaves the program's session and ignores the signals that
// end a terminal's or a service's processes together (HUP, INT, QUIT, TERM): it
// acts when the program's end of the socket closes, which the kernel does however
// the program ends, and then ends on its own.
#pragma once

namespace decisions {
struct ProcessStamp;  // desktop_record_format.h
}  // namespace decisions

namespace x11 {

struct OwnSwitch;  // desktop_record.h; the tests read this header for the name alone

// Whether a guardian has been started and has not been seen to end.
bool GuardianStarted();

// Starts a guardian and waits for it to answer. False when none could be started
// (no /proc to start the binary from, say): a switch is then refused.
bool StartGuardian();

// Tells the guardian (starting one if there is none) what to put back should the
// program end now. False when no guardian could be started or told.
bool ArmGuardian(const OwnSwitch& own);

// Tells the guardian that the desktop's configuration is back: nothing to do.
void DisarmGuardian();

// The running guardian's process, for the desktop record; a zero stamp when none runs.
decisions::ProcessStamp GuardianStamp();

// Whether this process is a guardian (it then never checks the record at its start:
// its own program's end is what it is there for).
bool InGuardian();

// The guardian process's one name: its argv[0] and the name ps and top show (at
// most 15 characters, the most the kernel keeps). The tests find the guardian by it.
inline constexpr char guardianProcessName[] = "vorngl-guardian";

}  // namespace x11
