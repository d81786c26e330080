/*
 * Runs a private desktop screen-saver service for tests and tells who holds inhibitions on it.
 * Start builds a chain in which each link needs the one before: scratch folder, session and system
 * bus, login1 process on the system bus, then xscreensaver-systemd with both bus addresses.
 * Inhibitions are worked out by replaying the service's log, and the session bus turns the
 * connection names found there into process ids. SilentBus is separate: a socket that takes
 * connections but never answers.
 */
#include "tests/screen_saver/desktop_saver_service.h"

#include <dbus/dbus.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>

namespace vorntest {
namespace {

// mkdtemp replaces the X's in the local array and returns a pointer into it, so the name must be
// copied into the string before the array goes. An empty result means that no folder was made.
std::string MakeScratchDir() {
    char pattern[] = "/tmp/vorngl-bus-XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir != nullptr ? dir : "";
}

void RemoveScratchDir(const std::string& dir) {
    if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
}

// A private connection to the bus at this address; null when none can be had.
DBusConnection* Connect(const std::string& address) {
    DBusError error;
    dbus_error_init(&error);
    // A private connection belongs to the caller alone, who must close it before dropping the last
    // reference; libdbus forbids closing a shared one that way.
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
    // Registering sends the bus its Hello, without which it accepts no other call. This also makes
    // Connect a real test of a bus, since a socket that merely exists does not pass.
    if (connection != nullptr && !dbus_bus_register(connection, &error)) {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
        connection = nullptr;
    }
    dbus_error_free(&error);
    return connection;
}

}  // namespace

// The folder must exist already and gets both socket and log: name "session" in /tmp/d gives the
// address unix:path=/tmp/d/session and the log /tmp/d/session.log. On failure the result is null
// and the reason is in why.
std::unique_ptr<PrivateBus> PrivateBus::Start(const std::string& dir, const std::string& name, std::string* why) {
    const std::string socketPath = dir + "/" + name;
    auto bus = std::unique_ptr<PrivateBus>(new PrivateBus());
    bus->address_ = "unix:path=" + socketPath;
    // With --nofork the daemon stays the very process started here, so daemon_ keeps hold of it
    // instead of a parent that exits at once.
    bus->daemon_ = ChildProcess::Start({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                        "--address=" + bus->address_},
                                       {}, false, dir + "/" + name + ".log");
    const bool up = bus->daemon_ && WaitUntil(
                                        [&] {
                                            DBusConnection* probe = Connect(bus->address_);
                                            if (probe == nullptr) return false;
                                            dbus_connection_close(probe);
                                            dbus_connection_unref(probe);
                                            return true;
                                        },
                                        Milliseconds(10000), Milliseconds(50));
    if (!up) {
        *why = "dbus-daemon did not start (log in " + dir + ")";
        return nullptr;
    }
    return bus;
}

// Asks the bus itself which process owns a connection name such as :1.7. An unreachable bus, a
// name that has gone and no reply within 5000 ms all give -1.
int PrivateBus::ProcessOf(const std::string& uniqueName) const {
    DBusConnection* connection = Connect(address_);
    if (connection == nullptr) return -1;
    DBusMessage* call = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS,
                                                     "GetConnectionUnixProcessID");
    const char* name = uniqueName.c_str();
    dbus_message_append_args(call, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, call, 5000, &error);
    dbus_message_unref(call);
    dbus_uint32_t pid = 0;
    int result = -1;
    if (reply != nullptr && dbus_message_get_args(reply, &error, DBUS_TYPE_UINT32, &pid, DBUS_TYPE_INVALID)) {
        result = static_cast<int>(pid);
    }
    if (reply != nullptr) dbus_message_unref(reply);
    dbus_error_free(&error);
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return result;
}

std::unique_ptr<DesktopSaverService> DesktopSaverService::Start(const XServer& server, std::string* why) {
    auto service = std::unique_ptr<DesktopSaverService>(new DesktopSaverService());
    service->dir_ = MakeScratchDir();
    if (service->dir_.empty()) {
        *why = "no scratch folder";
        return nullptr;
    }
    service->session_ = PrivateBus::Start(service->dir_, "session", why);
    if (!service->session_) return nullptr;
    service->system_ = PrivateBus::Start(service->dir_, "system", why);
    if (!service->system_) return nullptr;
    const std::string systemBus = "DBUS_SYSTEM_BUS_ADDRESS=" + service->system_->Address();
    service->login1_ = ChildProcess::Start({LOGIN1_STAND_IN}, {systemBus}, false, service->dir_ + "/login1.log");
    const std::string login1Log = service->dir_ + "/login1.log";
    // Reads at most the first 4095 bytes, enough for a word logged at start-up. A file that is not
    // there yet counts as not ready, so the wait goes on.
    auto fileHas = [](const std::string& path, const std::string& text) {
        FILE* file = std::fopen(path.c_str(), "r");
        if (file == nullptr) return false;
        char buffer[4096];
        const size_t count = std::fread(buffer, 1, sizeof buffer - 1, file);
        std::fclose(file);
        return std::string(buffer, count).find(text) != std::string::npos;
    };
    if (!service->login1_ || !WaitUntil([&] { return fileHas(login1Log, "ready"); }, Milliseconds(10000))) {
        *why = "the login1 stand-in did not start";
        return nullptr;
    }
    // Kept as a member so that StartService can be called again after StopService without the
    // server at hand.
    service->displayEnv_ = server.DisplayEnv();
    if (!service->StartService(why)) return nullptr;
    return service;
}

// Used for the first start and for restarts on the same buses. Log reads from the child just
// assigned, so the registration line of an earlier run cannot end the wait early.
bool DesktopSaverService::StartService(std::string* why) {
    service_ = ChildProcess::Start({XSCREENSAVER_SYSTEMD, "-verbose"},
                                   {displayEnv_, SessionBusEnv(), "DBUS_SYSTEM_BUS_ADDRESS=" + system_->Address()},
                                   true);
    if (!service_ ||
        !WaitUntil([&] { return Log().find("registered as \"org.freedesktop.ScreenSaver\"") != std::string::npos; },
                   Milliseconds(10000))) {
        *why = "xscreensaver-systemd did not offer org.freedesktop.ScreenSaver: " +
               (service_ ? Log() : std::string("not started"));
        return false;
    }
    return true;
}

void DesktopSaverService::StopService() {
    if (!service_) return;
    // Signal 15 is SIGTERM. The handle is kept after the exit, so Log and Held still read from the
    // stopped process until the next start replaces it.
    service_->Signal(15);
    service_->WaitForExit(Milliseconds(5000));
}

DesktopSaverService::~DesktopSaverService() {
    // Reverse order of starting: the clients go before their buses, and the folder last, because
    // the sockets and logs lie in it.
    service_.reset();
    login1_.reset();
    system_.reset();
    session_.reset();
    RemoveScratchDir(dir_);
}

std::string DesktopSaverService::Log() { return service_ ? service_->Stderr() : std::string(); }

namespace {

// The text from `from` up to `end`, moving `from` past `end`; nothing if `end` is not there.
std::optional<std::string> TakeUntil(const std::string& line, std::size_t& from, const std::string& end) {
    // When the end mark is missing, from stays where it was.
    const std::size_t found = line.find(end, from);
    if (found == std::string::npos) return std::nullopt;
    std::string text = line.substr(from, found - from);
    from = found + end.size();
    return text;
}

// `: inhibited by "APP" (:1.N) with "REASON" cookie "C"`, the same with "uninhibited".
std::optional<HeldInhibition> ParseChange(const std::string& line, const std::string& verb) {
    // The leading colon and space keep the verbs apart: "inhibited by" also occurs inside
    // "uninhibited by", but ": inhibited by" does not.
    const std::string start = ": " + verb + " by \"";
    std::size_t at = line.find(start);
    if (at == std::string::npos) return std::nullopt;
    at += start.size();
    // Each step runs only if the one before found its mark, so a line cut short gives nothing
    // rather than a half-filled entry. `: inhibited by "app" (:1.7) with "film" cookie "42"` gives
    // app, :1.7 and 42; the reason is read only to get past it.
    auto application = TakeUntil(line, at, "\" (");
    auto connection = application ? TakeUntil(line, at, ") with \"") : std::nullopt;
    auto reason = connection ? TakeUntil(line, at, "\" cookie \"") : std::nullopt;
    auto cookie = reason ? TakeUntil(line, at, "\"") : std::nullopt;
    if (!cookie) return std::nullopt;
    return HeldInhibition{*application, *connection, *cookie};
}

}  // namespace

// The log's lines: `inhibited by ...` and `uninhibited by ...` (ParseChange), and
// `peer :1.N for inhibiting app "APP" has died: uninhibiting C`.
std::vector<HeldInhibition> DesktopSaverService::Held() {
    const std::string died = "has died: uninhibiting ";
    // Keyed by cookie, since a release is matched to its inhibition by that alone. After taking 1,
    // taking 2 and releasing 1, only 2 is left. The result comes out in the text order of the
    // cookies, not by time.
    std::map<std::string, HeldInhibition> held;
    std::istringstream lines(Log());
    std::string line;
    while (std::getline(lines, line)) {
        if (auto taken = ParseChange(line, "inhibited")) {
            held[taken->cookie] = *taken;
        } else if (auto given = ParseChange(line, "uninhibited")) {
            held.erase(given->cookie);
        } else if (std::size_t at = line.find(died); at != std::string::npos) {
            // Here the cookie stands without quotes, so reading one word gives the same text as
            // the quoted form and finds the same key.
            std::istringstream rest(line.substr(at + died.size()));
            std::string cookie;
            rest >> cookie;
            held.erase(cookie);
        }
    }
    std::vector<HeldInhibition> result;
    for (const auto& entry : held) result.push_back(entry.second);
    return result;
}

// One entry for each inhibition held, so a process holding two appears twice, and a connection the
// bus no longer knows appears as -1.
std::vector<int> DesktopSaverService::InhibitorProcesses() {
    std::vector<int> processes;
    for (const HeldInhibition& inhibition : Held()) processes.push_back(session_->ProcessOf(inhibition.connection));
    return processes;
}

SilentBus::SilentBus() {
    dir_ = MakeScratchDir();
    path_ = dir_ + "/silent";
    // Nothing ever accepts on this socket. The kernel completes connections into the listen queue
    // by itself, so a client gets through and then waits for a reply that does not come.
    socket_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The struct starts zeroed and one byte is held back, so the path stays terminated.
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(socket_, 16) != 0) {
        path_ = dir_ + "/not-listening";
    }
}

SilentBus::~SilentBus() {
    // Closing the socket leaves its file behind; that goes with the folder.
    if (socket_ >= 0) close(socket_);
    RemoveScratchDir(dir_);
}

}  // namespace vorntest
