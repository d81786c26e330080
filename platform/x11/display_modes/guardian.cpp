#include "platform/x11/display_modes/guardian.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/display_modes/desktop_record.h"
#include "platform/x11/display_modes/display_mode_xrandr.h"
#include "platform/x11/display_modes/process_stamps.h"

extern char** environ;

namespace x11 {

namespace {

static_assert(sizeof guardianProcessName <= 16, "the kernel keeps 15 characters of a process's name");

constexpr int guardianSocketFd = 3;  // where the guardian finds its end
constexpr std::size_t tokenBytes = 16;
const char readyLine[] = "ready";
const char armCommand[] = "arm";
const char disarmCommand[] = "disarm";

// How long the program waits for a new guardian's answer: an exec and a dynamic
// load, on a machine that may be busy.
constexpr std::chrono::milliseconds guardianStartLimit(10000);
// How long a guardian may take to put the desktop back once the program has ended:
// a server that never answers (frozen, or held by another client) must not keep it.
constexpr unsigned guardianEndLimitSeconds = 10;

// The signals that end a terminal's or a service's processes all together.
constexpr int groupSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

int programSocket = -1;
ProcessStamp guardianStamp;  // the running guardian's, for the desktop record
bool thisIsTheGuardian = false;

std::string NewToken() {
    unsigned char bytes[tokenBytes] = {};
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t count = getrandom(bytes + got, sizeof bytes - got, 0);
        if (count < 0 && errno != EINTR) break;
        if (count > 0) got += static_cast<std::size_t>(count);
    }
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
        token += digits[byte >> 4];
        token += digits[byte & 15];
    }
    return token;
}

bool IsToken(const char* text) {
    if (std::strlen(text) != 2 * tokenBytes) return false;
    return std::strspn(text, "0123456789abcdef") == 2 * tokenBytes;
}

// Everything the forked children need is made before the fork: between fork and
// exec a process that has threads may only make async-signal-safe calls.
struct GuardianLaunch {
    std::vector<std::string> environment;
    std::vector<char*> environmentPointers;
    std::string name = guardianProcessName;
    std::string token = NewToken();
    char* arguments[3] = {&name[0], &token[0], nullptr};
    sigset_t noSignals;
    int devNull = -1;

    GuardianLaunch() {
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
            environment.emplace_back(*entry);
        }
        for (std::string& entry : environment) {
            environmentPointers.push_back(&entry[0]);
        }
        environmentPointers.push_back(nullptr);
        sigemptyset(&noSignals);
        devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    }
    ~GuardianLaunch() {
        if (devNull >= 0) close(devNull);
    }
    GuardianLaunch(const GuardianLaunch&) = delete;
    GuardianLaunch& operator=(const GuardianLaunch&) = delete;
};

// Dispositions set to ignore survive the exec, so the guardian is never without
// them; the alarm that bounds its end must work whatever the program did with it.
void SetGuardianSignals(const GuardianLaunch& launch) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    for (int signalNumber : groupSignals) {
        sigaction(signalNumber, &ignore, nullptr);
    }
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigaction(SIGALRM, &byDefault, nullptr);
    sigprocmask(SIG_SETMASK, &launch.noSignals, nullptr);
}

// Runs in the grandchild: async-signal-safe calls only.
[[noreturn]] void BecomeGuardian(const GuardianLaunch& launch, int guardianEnd) {
    setsid();  // out of the program's session and process group: a terminal's hang-up is not for it
    SetGuardianSignals(launch);
    if (launch.devNull >= 0) {
        dup2(launch.devNull, STDIN_FILENO);
        dup2(launch.devNull, STDOUT_FILENO);
    }
    if (guardianEnd == guardianSocketFd) {
        fcntl(guardianEnd, F_SETFD, 0);
    } else {
        dup2(guardianEnd, guardianSocketFd);  // the copy does not close on exec
    }
    // Nothing else of the program's may stay open: an inherited X connection would
    // keep the program's windows alive in the server after the program has gone.
    close_range(guardianSocketFd + 1, ~0U, 0);
    execve("/proc/self/exe", launch.arguments, launch.environmentPointers.data());
    _exit(127);
}

bool SendLine(int fd, const std::string& line) {
    const std::string message = line + "\n";
    return send(fd, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size());
}

// One line from the socket, waiting at most `limit` for all of it; none at its end,
// at a read error or when the time is up. Reads a byte at a time, so that nothing
// after the line is taken from the socket.
std::optional<std::string> ReceiveLine(int fd, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string line;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{fd, POLLIN, 0};
        const int ready = poll(&readable, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char byte = 0;
        const ssize_t count = read(fd, &byte, 1);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return std::nullopt;
        if (byte == '\n') return line;
        line += byte;
        constexpr std::size_t longestLine = 4096;
        if (line.size() > longestLine) return std::nullopt;
    }
}

bool Tell(const std::string& line) {
    if (SendLine(programSocket, line)) {
        return true;
    }
    close(programSocket);  // the guardian has gone
    programSocket = -1;
    return false;
}

std::string ArmLine(const OwnSwitch& own) {
    return std::string(armCommand) + " " + FormatConfiguration(own.desktop) + "|" + FormatConfiguration(own.mode);
}

std::optional<OwnSwitch> ParseArmLine(const std::string& line) {
    const std::string prefix = std::string(armCommand) + " ";
    const std::size_t bar = line.find('|');
    if (line.compare(0, prefix.size(), prefix) != 0 || bar == std::string::npos) return std::nullopt;
    const std::optional<Configuration> desktop = ParseConfiguration(line.substr(prefix.size(), bar - prefix.size()));
    const std::optional<Configuration> mode = ParseConfiguration(line.substr(bar + 1));
    if (!desktop || !mode) return std::nullopt;
    return OwnSwitch{*desktop, *mode};
}

// The guardian's life: follow what the program says until its end closes; what
// the program's switch left to put back then, if anything.
std::optional<OwnSwitch> FollowProgram(int programEnd) {
    std::optional<OwnSwitch> armed;
    std::string pending;
    char buffer[512];
    for (;;) {
        const ssize_t count = read(programEnd, buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return armed;
        pending.append(buffer, static_cast<std::size_t>(count));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            const std::string line = pending.substr(0, end);
            if (line == disarmCommand) {
                armed.reset();
            } else if (const std::optional<OwnSwitch> own = ParseArmLine(line)) {
                armed = own;
            }
        }
    }
}

void RunGuardian(int programEnd) {
    const std::optional<OwnSwitch> own = FollowProgram(programEnd);
    // The program has ended: whatever goes wrong now (the server gone with it, say)
    // is nobody's to read on what was the program's standard error.
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull >= 0) dup2(devNull, STDERR_FILENO);
    if (!own) return;
    alarm(guardianEndLimitSeconds);
    if (Display* display = Connection()) {
        {
            ServerGrab grab(display);
            PutBackDesktop(display, &*own);
        }
        XCloseDisplay(display);
    }
}

// "ready PID" from a guardian that is waiting for the program: its stamp.
std::optional<ProcessStamp> StampOfReadyGuardian(const std::string& answer) {
    const std::string prefix = std::string(readyLine) + " ";
    if (answer.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    char* end = nullptr;
    const long pid = std::strtol(answer.c_str() + prefix.size(), &end, 10);
    if (end == nullptr || *end != '\0') return std::nullopt;
    return StampOf(pid);
}

bool IsSocket(int fd) {
    struct stat status = {};
    return fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

// Runs before main in every start of the binary (glibc gives a constructor of the
// program the arguments of main). Only a start made by StartGuardian has the
// guardian's name, a token and a socket, and only its starter knows the token.
__attribute__((constructor)) void RunGuardianWhenStartedAsOne(int argc, char** argv, char**) {
    if (argc != 2 || argv == nullptr || std::strcmp(argv[0], guardianProcessName) != 0 || !IsToken(argv[1]) ||
        !IsSocket(guardianSocketFd)) {
        return;
    }
    const std::optional<std::string> token = ReceiveLine(guardianSocketFd, guardianStartLimit);
    if (!token || *token != argv[1]) {
        return;
    }
    prctl(PR_SET_NAME, guardianProcessName);  // what ps and top show, instead of "exe"
    thisIsTheGuardian = true;
    // Its id, which the program cannot learn otherwise through the double fork.
    if (!SendLine(guardianSocketFd, std::string(readyLine) + " " + std::to_string(getpid()))) {
        _exit(0);
    }
    RunGuardian(guardianSocketFd);
    _exit(0);
}

}  // namespace

bool GuardianStarted() { return programSocket >= 0; }

// Double fork: the guardian is nobody's child here, so it leaves no zombie behind.
// It counts as started once it has answered the token: an exec that failed closes
// its end at once.
bool StartGuardian() {
    GuardianLaunch launch;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return false;
    }
    const pid_t child = fork();
    if (child == 0) {
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            BecomeGuardian(launch, ends[1]);
        }
        _exit(grandchild < 0 ? 1 : 0);
    }
    close(ends[1]);
    int status = 0;
    while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const bool forked = child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const std::optional<std::string> answer =
        forked && SendLine(ends[0], launch.token) ? ReceiveLine(ends[0], guardianStartLimit) : std::nullopt;
    const std::optional<ProcessStamp> stamp = answer ? StampOfReadyGuardian(*answer) : std::nullopt;
    if (!stamp) {
        close(ends[0]);
        return false;
    }
    programSocket = ends[0];
    guardianStamp = *stamp;
    return true;
}

ProcessStamp GuardianStamp() { return GuardianStarted() ? guardianStamp : ProcessStamp{}; }

bool InGuardian() { return thisIsTheGuardian; }

bool ArmGuardian(const OwnSwitch& own) {
    const std::string line = ArmLine(own);
    if (GuardianStarted() && Tell(line)) {
        return true;
    }
    return StartGuardian() && Tell(line);  // the guardian was killed: another takes its place
}

void DisarmGuardian() {
    if (GuardianStarted()) {
        Tell(disarmCommand);
    }
}

}  // namespace x11
