// dpms_proxy DISPLAY FD: a display of its own in front of the X server DISPLAY, that
// passes every client's requests and the server's answers through and adds the DPMS
// extension, which neither Xvfb nor Xorg's dummy driver has. Its display number is
// written on FD, as an X server's -displayfd does, once it listens.
//
// The extension behaves as Xorg's does on a screen that can power down: enabled at
// the start with ten-minute timers, and the monitor's level follows the server's
// idle time (MIT-SCREEN-SAVER's, which input and XResetScreenSaver restart, as they
// restart Xorg's DPMS timers): on, then standby, suspend and off as the idle time
// passes each non-zero timer; a level forced by DPMSForceLevel holds until the idle
// time restarts. A ForceLevel while DPMS is disabled is dropped (Xorg answers
// BadMatch). Only clients of the server's own byte order (the host's, little-endian)
// are looked into; others pass through untouched.
//
// The proxy answers the extension's requests itself. So that the server's sequence
// numbers stay the client's, each is sent on in another form: one with a reply as
// GetInputFocus, whose reply the proxy then replaces with the extension's, in its
// place in the stream; one without as NoOperation.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::uint8_t queryExtensionOpcode = 98;
constexpr std::uint8_t getInputFocusOpcode = 43;
constexpr std::uint8_t noOperationOpcode = 127;
constexpr std::uint8_t replyType = 1;
constexpr std::uint8_t genericEventType = 35;

// The extension's minor requests (dpmsproto.h).
enum DpmsRequest : std::uint8_t { GetVersion, Capable, GetTimeouts, SetTimeouts, Enable, Disable, ForceLevel, Info };
enum PowerLevel : std::uint16_t { On, Standby, Suspend, Off };

std::uint16_t Read16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                      static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}
std::uint32_t Read32(const std::string& bytes, std::size_t at) {
    return Read16(bytes, at) | static_cast<std::uint32_t>(Read16(bytes, at + 2)) << 16;
}
void Write16(std::string& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<char>(value & 0xff);
    bytes[at + 1] = static_cast<char>(value >> 8);
}
std::size_t Padded(std::size_t length) { return (length + 3) & ~std::size_t{3}; }

// The screen's power management, shared by every client as the server's is.
struct Dpms {
    bool enabled = true;
    std::uint16_t standby = 600, suspend = 600, off = 600;  // seconds; 0: never
    bool forced = false;
    PowerLevel forcedLevel = On;
    unsigned long idleWhenForced = 0;
    Display* server = nullptr;  // the proxy's own connection, for the idle time

    unsigned long IdleMs() {
        XScreenSaverInfo info{};
        return XScreenSaverQueryInfo(server, DefaultRootWindow(server), &info) ? info.idle : 0;
    }

    PowerLevel Level() {
        if (!enabled) return On;
        const unsigned long idle = IdleMs();
        if (forced && idle >= idleWhenForced) return forcedLevel;
        forced = false;
        if (off != 0 && idle >= off * 1000UL) return Off;
        if (suspend != 0 && idle >= suspend * 1000UL) return Suspend;
        if (standby != 0 && idle >= standby * 1000UL) return Standby;
        return On;
    }

    void Force(std::uint16_t level) {
        if (!enabled || level > Off) return;
        forced = true;
        forcedLevel = static_cast<PowerLevel>(level);
        idleWhenForced = IdleMs();
    }
};

Dpms dpms;
std::uint8_t dpmsOpcode = 0;

// One client's two streams, with what the proxy must change in the server's answers.
struct Link {
    int client = -1, server = -1;
    std::string fromClient, fromServer;
    bool clientSetUp = false, serverSetUp = false;
    bool raw = false;  // another byte order: passed through untouched
    std::uint16_t sequence = 0;
    std::map<std::uint16_t, std::string> replacedReplies;  // the extension's reply for a GetInputFocus
    std::map<std::uint16_t, bool> dpmsQueries;              // QueryExtension("DPMS"), to answer present
};

bool SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t count = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) return false;
        sent += static_cast<std::size_t>(count);
    }
    return true;
}

std::string Reply(std::uint16_t sequence) {
    std::string reply(32, '\0');
    reply[0] = static_cast<char>(replyType);
    Write16(reply, 2, sequence);
    return reply;
}

// The request sent on in place of one of the extension's.
std::string AnswerDpms(Link& link, const std::string& request) {
    const std::uint8_t minor = static_cast<std::uint8_t>(request[1]);
    std::string reply = Reply(link.sequence);
    switch (minor) {
        case GetVersion:
            Write16(reply, 8, 1);
            Write16(reply, 10, 1);
            break;
        case Capable: reply[8] = 1; break;
        case GetTimeouts:
            Write16(reply, 8, dpms.standby);
            Write16(reply, 10, dpms.suspend);
            Write16(reply, 12, dpms.off);
            break;
        case Info:
            Write16(reply, 8, dpms.Level());
            reply[10] = dpms.enabled ? 1 : 0;
            break;
        case SetTimeouts:
            if (request.size() >= 10) {
                dpms.standby = Read16(request, 4);
                dpms.suspend = Read16(request, 6);
                dpms.off = Read16(request, 8);
            }
            reply.clear();
            break;
        case Enable: dpms.enabled = true; reply.clear(); break;
        case Disable: dpms.enabled = false; reply.clear(); break;
        case ForceLevel:
            if (request.size() >= 6) dpms.Force(Read16(request, 4));
            reply.clear();
            break;
        default: reply.clear(); break;
    }
    std::string substitute(4, '\0');
    substitute[0] = static_cast<char>(reply.empty() ? noOperationOpcode : getInputFocusOpcode);
    Write16(substitute, 2, 1);
    if (!reply.empty()) link.replacedReplies[link.sequence] = reply;
    return substitute;
}

// What of the client's bytes goes on to the server, one whole request at a time.
bool PassClientBytes(Link& link) {
    std::string out;
    std::string& in = link.fromClient;
    while (!in.empty()) {
        if (!link.clientSetUp && in[0] != 'l') link.raw = true;  // its lengths read otherwise
        if (link.raw) {
            out += in;
            in.clear();
            break;
        }
        if (!link.clientSetUp) {
            if (in.size() < 12) break;
            const std::size_t length = 12 + Padded(Read16(in, 6)) + Padded(Read16(in, 8));
            if (in.size() < length) break;
            out += in.substr(0, length);
            in.erase(0, length);
            link.clientSetUp = true;
            continue;
        }
        if (in.size() < 4) break;
        std::size_t length = Read16(in, 2) * 4u;
        if (length == 0) {  // BIG-REQUESTS: the length follows
            if (in.size() < 8) break;
            length = Read32(in, 4) * 4u;
        }
        if (length < 4 || in.size() < length) break;
        const std::string request = in.substr(0, length);
        in.erase(0, length);
        ++link.sequence;
        const std::uint8_t opcode = static_cast<std::uint8_t>(request[0]);
        if (opcode == dpmsOpcode) {
            out += AnswerDpms(link, request);
            continue;
        }
        if (opcode == queryExtensionOpcode && request.size() >= 8 && request.compare(8, 4, "DPMS") == 0 &&
            Read16(request, 4) == 4) {
            link.dpmsQueries[link.sequence] = true;
        }
        out += request;
    }
    return out.empty() || SendAll(link.server, out);
}

// What of the server's bytes goes on to the client, with the proxy's answers in place.
bool PassServerBytes(Link& link) {
    std::string out;
    std::string& in = link.fromServer;
    while (!in.empty()) {
        if (link.raw) {
            out += in;
            in.clear();
            break;
        }
        if (!link.serverSetUp) {
            if (in.size() < 8) break;
            const std::size_t length = 8 + Read16(in, 6) * 4u;
            if (in.size() < length) break;
            out += in.substr(0, length);
            in.erase(0, length);
            link.serverSetUp = true;
            continue;
        }
        if (in.size() < 32) break;
        const std::uint8_t type = static_cast<std::uint8_t>(in[0]) & 0x7f;
        const std::size_t length = type == replyType || type == genericEventType ? 32 + Read32(in, 4) * 4u : 32;
        if (in.size() < length) break;
        std::string unit = in.substr(0, length);
        in.erase(0, length);
        if (type == replyType) {
            const std::uint16_t sequence = Read16(unit, 2);
            if (const auto replaced = link.replacedReplies.find(sequence); replaced != link.replacedReplies.end()) {
                unit = replaced->second;
                link.replacedReplies.erase(replaced);
            } else if (link.dpmsQueries.erase(sequence) != 0) {
                unit[8] = 1;  // present
                unit[9] = static_cast<char>(dpmsOpcode);
                unit[10] = 0;  // no events
                unit[11] = 0;  // no errors
            }
        }
        out += unit;
    }
    return out.empty() || SendAll(link.client, out);
}

// Reads what each side sent and passes it on; false once either side has closed.
bool Serve(Link& link, const pollfd& client, const pollfd& server) {
    char buffer[65536];
    for (const pollfd* ready : {&client, &server}) {
        if ((ready->revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        const ssize_t count = read(ready->fd, buffer, sizeof buffer);
        if (count <= 0) return false;
        std::string& pending = ready == &client ? link.fromClient : link.fromServer;
        pending.append(buffer, static_cast<std::size_t>(count));
        if (!(ready == &client ? PassClientBytes(link) : PassServerBytes(link))) return false;
    }
    return true;
}

int ConnectTo(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string socketPath, lockPath;

void RemoveDisplay(int) {
    unlink(socketPath.c_str());
    unlink(lockPath.c_str());
    _exit(0);
}

// The first free display number from 200 on, claimed by its lock file as X servers
// claim theirs; the listening socket, or -1.
int ListenOnFreeDisplay(int* number) {
    for (int candidate = 200; candidate < 1000; ++candidate) {
        const std::string lock = "/tmp/.X" + std::to_string(candidate) + "-lock";
        const int lockFd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
        if (lockFd < 0) continue;
        const std::string pid = std::to_string(getpid()) + "\n";
        (void)!write(lockFd, pid.data(), pid.size());
        close(lockFd);
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(candidate);
        const int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listening, 16) == 0) {
            socketPath = path;
            lockPath = lock;
            *number = candidate;
            return listening;
        }
        close(listening);
        unlink(lock.c_str());
    }
    return -1;
}

// The highest major opcode the server has given no extension.
std::uint8_t FreeMajorOpcode(Display* display) {
    bool used[256] = {};
    int count = 0;
    char** names = XListExtensions(display, &count);
    for (int i = 0; i < count; ++i) {
        int opcode = 0, event = 0, error = 0;
        if (XQueryExtension(display, names[i], &opcode, &event, &error)) used[opcode & 0xff] = true;
    }
    if (names != nullptr) XFreeExtensionList(names);
    for (int opcode = 255; opcode >= 128; --opcode) {
        if (!used[opcode]) return static_cast<std::uint8_t>(opcode);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: dpms_proxy DISPLAY FD\n", stderr);
        return 2;
    }
    const std::string upstream = argv[1];
    dpms.server = XOpenDisplay(upstream.c_str());
    if (dpms.server == nullptr || (dpmsOpcode = FreeMajorOpcode(dpms.server)) == 0) {
        std::fprintf(stderr, "dpms_proxy: cannot use the display %s\n", upstream.c_str());
        return 1;
    }
    const std::string upstreamPath = "/tmp/.X11-unix/X" + upstream.substr(upstream.find(':') + 1);
    int number = 0;
    const int listening = ListenOnFreeDisplay(&number);
    if (listening < 0) {
        std::fputs("dpms_proxy: no free display number\n", stderr);
        return 1;
    }
    signal(SIGTERM, RemoveDisplay);
    signal(SIGINT, RemoveDisplay);
    const std::string said = std::to_string(number) + "\n";
    const int readyFd = std::atoi(argv[2]);
    (void)!write(readyFd, said.data(), said.size());
    close(readyFd);

    std::vector<std::unique_ptr<Link>> links;
    for (;;) {
        std::vector<pollfd> watched;
        for (const auto& link : links) {
            watched.push_back({link->client, POLLIN, 0});
            watched.push_back({link->server, POLLIN, 0});
        }
        watched.push_back({listening, POLLIN, 0});
        if (poll(watched.data(), watched.size(), -1) < 0) continue;
        std::vector<std::unique_ptr<Link>> kept;
        for (std::size_t i = 0; i < links.size(); ++i) {
            if (Serve(*links[i], watched[2 * i], watched[2 * i + 1])) {
                kept.push_back(std::move(links[i]));
            } else {
                close(links[i]->client);
                close(links[i]->server);
            }
        }
        links = std::move(kept);
        if (watched.back().revents & POLLIN) {
            const int client = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
            const int server = client >= 0 ? ConnectTo(upstreamPath) : -1;
            if (server >= 0) {
                auto link = std::make_unique<Link>();
                link->client = client;
                link->server = server;
                links.push_back(std::move(link));
            } else if (client >= 0) {
                close(client);
            }
        }
    }
}
