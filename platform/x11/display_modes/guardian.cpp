#include "platform/x11/display_modes/guardian.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/x11/connection/x11_connection.h"
#include "platform/x11/display_modes/desktop_record.h"
#include "platform/x11/display_modes/display_mode_xrandr.h"

extern char** environ;

namespace x11 {

namespace {

constexpr int guardianSocketFd = 3;  // where the guardian finds its end
const char armCommand[] = "arm";
const char disarmCommand[] = "disarm";

int programSocket = -1;

// Everything the forked children need is made before the fork: between fork and
// exec a process that has threads may only make async-signal-safe calls.
struct GuardianLaunch {
    std::vector<std::string> environment;
    std::vector<char*> environmentPointers;
    char* arguments[2] = {nullptr, nullptr};
    std::string name = guardianProcessName;
    int devNull = -1;

    GuardianLaunch() {
        const std::string prefix = std::string(guardianVariable) + "=";
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
            if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) {
                environment.emplace_back(*entry);
            }
        }
        environment.push_back(prefix + std::to_string(guardianSocketFd));
        for (std::string& entry : environment) {
            environmentPointers.push_back(&entry[0]);
        }
        environmentPointers.push_back(nullptr);
        arguments[0] = &name[0];
        devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    }
    ~GuardianLaunch() {
        if (devNull >= 0) close(devNull);
    }
};

// Runs in the grandchild: async-signal-safe calls only.
[[noreturn]] void BecomeGuardian(const GuardianLaunch& launch, int guardianEnd) {
    setsid();  // a signal to the program's process group must not take the guardian with it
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

// Double fork: the guardian is nobody's child here, so it leaves no zombie behind.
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
    if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        close(ends[0]);
        return false;
    }
    programSocket = ends[0];
    return true;
}

bool Tell(const std::string& line) {
    const std::string message = line + "\n";
    const ssize_t sent = send(programSocket, message.data(), message.size(), MSG_NOSIGNAL);
    if (sent == static_cast<ssize_t>(message.size())) {
        return true;
    }
    close(programSocket);  // the guardian has gone; the next switch starts another
    programSocket = -1;
    return false;
}

// The guardian's life: follow what the program says until its end closes, then
// put the desktop back if the program did not.
void RunGuardian(int programEnd) {
    bool armed = false;
    std::string pending;
    char buffer[512];
    for (;;) {
        const ssize_t count = read(programEnd, buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        pending.append(buffer, static_cast<std::size_t>(count));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            const std::string line = pending.substr(0, end);
            if (line == armCommand) {
                armed = true;
            } else if (line == disarmCommand) {
                armed = false;
            }
        }
    }
    if (armed) {
        if (Display* display = Connection()) {
            {
                ServerGrab grab(display);
                PutBackRecordedDesktop(display);
            }
            XCloseDisplay(display);
        }
    }
}

// Runs before main in every start of the binary; only a start made by
// StartGuardian carries the variable.
__attribute__((constructor)) void RunGuardianWhenAsked() {
    const char* value = std::getenv(guardianVariable);
    if (value == nullptr || std::strcmp(value, std::to_string(guardianSocketFd).c_str()) != 0) {
        return;
    }
    prctl(PR_SET_NAME, "vorngl-guardian");  // what ps and top show, instead of "exe"
    RunGuardian(guardianSocketFd);
    _exit(0);
}

}  // namespace

bool ArmGuardian() {
    if (programSocket < 0 && !StartGuardian()) {
        return false;
    }
    return Tell(armCommand);
}

void DisarmGuardian() {
    if (programSocket >= 0) {
        Tell(disarmCommand);
    }
}

}  // namespace x11
