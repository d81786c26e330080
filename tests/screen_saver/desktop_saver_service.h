// The desktop's screen saver for tests: a private session bus with xscreensaver's
// xscreensaver-systemd on it, which offers org.freedesktop.ScreenSaver. Without
// systemd it needs logind, so a second private bus stands in for the system bus
// with a stand-in owning org.freedesktop.login1. Everything is stopped (by pid)
// when the object goes.
//
// What is inhibited is read from the service's own log, and who holds it from the
// bus: the process behind the inhibiting connection.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "harness/x_session.h"

namespace vorntest {

// A dbus-daemon with the session configuration, listening on a socket in `dir`.
class PrivateBus {
public:
    static std::unique_ptr<PrivateBus> Start(const std::string& dir, const std::string& name, std::string* why);
    const std::string& Address() const { return address_; }
    // The process id of the connection with this unique name; -1 when it is not on the bus.
    int ProcessOf(const std::string& uniqueName) const;

private:
    std::unique_ptr<ChildProcess> daemon_;
    std::string address_;
};

// One inhibition the service holds, as its log tells it.
struct HeldInhibition {
    std::string application;
    std::string connection;  // the inhibitor's unique name on the bus, ":1.N"
    std::string cookie;
};

class DesktopSaverService {
public:
    // Null, with the reason, when a piece cannot be started.
    static std::unique_ptr<DesktopSaverService> Start(const XServer& server, std::string* why);
    ~DesktopSaverService();
    // The environment entry that puts a program on this session bus.
    std::string SessionBusEnv() const { return "DBUS_SESSION_BUS_ADDRESS=" + session_->Address(); }
    const PrivateBus& SessionBus() const { return *session_; }
    // The inhibitions in force now.
    std::vector<HeldInhibition> Held();
    // The process ids behind the inhibitions in force (-1 for a connection gone from the bus).
    std::vector<int> InhibitorProcesses();
    std::string Log();
    // Ends xscreensaver-systemd alone, the buses staying up; and starts it again,
    // with a log of its own, as a desktop's service that comes late or comes back.
    void StopService();
    bool StartService(std::string* why);

private:
    std::string dir_;
    std::string displayEnv_;
    std::unique_ptr<PrivateBus> session_;
    std::unique_ptr<PrivateBus> system_;
    std::unique_ptr<ChildProcess> login1_;
    std::unique_ptr<ChildProcess> service_;
};

// A bus address at which something listens but never answers: a client that waits
// for the bus there waits for ever. Closed when the object goes.
class SilentBus {
public:
    SilentBus();
    ~SilentBus();
    std::string Address() const { return "unix:path=" + path_; }

private:
    std::string dir_;
    std::string path_;
    int socket_ = -1;
};

}  // namespace vorntest
