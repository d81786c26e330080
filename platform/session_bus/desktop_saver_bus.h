// The desktop's own screen saver, reached through org.freedesktop.ScreenSaver on the
// session bus: while the program's window keeps the saver away, the program holds
// one inhibition there. The bus is talked to on a thread of its own, started the
// first time it is needed, so the frame loop never waits for the bus: these calls
// read or set a flag and return. Without a session bus, or with no such service on
// it, nothing happens and nothing is reported.
//
// The bus ends an inhibition whose owner's connection closes, so however the
// program ends (exit, a signal, a crash, SIGKILL) nothing stays inhibited.
#pragma once

namespace desktop_saver {

// Whether the service is on the bus now, as far as the bus thread has seen; the
// first call starts the thread when the session has a bus. Never waits.
bool DesktopSaverOffered();

// Whether a session bus can exist at all; false means the thread is never started.
bool SessionBusConfigured();

// Holds (true) or releases (false) the inhibition; kept as the wish if the service
// comes later, or comes back after a restart. Never waits.
void KeepDesktopSaverAway(bool keepAway);

}  // namespace desktop_saver
