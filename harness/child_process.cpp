#include "harness/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace vorntest {

namespace {

using Clock = std::chrono::steady_clock;

std::vector<char*> PointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(&s[0]);
    pointers.push_back(nullptr);
    return pointers;
}

std::string NameOfAssignment(const std::string& assignment) {
    return assignment.substr(0, assignment.find('='));
}

// This process's environment with the assignments applied as putenv applies them:
// "NAME=value" replaces NAME or is added at the end, a bare "NAME" removes it.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& assignments) {
    std::vector<std::string> merged;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) merged.emplace_back(*entry);
    for (const std::string& assignment : assignments) {
        const std::string name = NameOfAssignment(assignment);
        bool replaced = false;
        for (auto entry = merged.begin(); entry != merged.end();) {
            if (NameOfAssignment(*entry) != name) {
                ++entry;
            } else if (assignment.find('=') == std::string::npos) {
                entry = merged.erase(entry);
            } else {
                *entry = assignment;
                replaced = true;
                ++entry;
            }
        }
        if (!replaced && assignment.find('=') != std::string::npos) merged.push_back(assignment);
    }
    return merged;
}

// The files execvp would try for this name, in its order: the name itself when it
// has a slash, else the name in each folder of the child's PATH.
std::vector<std::string> ExecutableCandidates(const std::string& name, const std::vector<std::string>& environment) {
    if (name.find('/') != std::string::npos) return {name};
    std::string path = "/bin:/usr/bin";  // execvp's own when there is no PATH
    for (const std::string& entry : environment) {
        if (entry.compare(0, 5, "PATH=") == 0) path = entry.substr(5);
    }
    std::vector<std::string> candidates;
    for (std::size_t start = 0;;) {
        const std::size_t end = path.find(':', start);
        const std::string folder = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        candidates.push_back((folder.empty() ? std::string(".") : folder) + "/" + name);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return candidates;
}

// Everything the child needs between fork and exec, made before the fork: a test
// may have threads, and in the child of a process with threads only
// async-signal-safe calls are allowed until exec.
struct ChildLaunch {
    std::vector<std::string> arguments;
    std::vector<char*> argumentPointers;
    std::vector<std::string> environment;
    std::vector<char*> environmentPointers;
    std::vector<std::string> candidates;
    std::string logPath;
    std::string failurePrefix;
    int stderrPipe = -1;  // the write end, when standard error is captured

    ChildLaunch(const std::vector<std::string>& argv, const std::vector<std::string>& assignments,
                const std::string& log)
        : arguments(argv),
          environment(MergedEnvironment(assignments)),
          candidates(ExecutableCandidates(argv.empty() ? std::string() : argv[0], environment)),
          logPath(log),
          failurePrefix("cannot run " + (argv.empty() ? std::string() : argv[0]) + ": ") {
        argumentPointers = PointersTo(arguments);
        environmentPointers = PointersTo(environment);
    }
};

void WriteAll(const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = write(STDERR_FILENO, text, left);
        if (written <= 0) return;
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

// Runs in the child: async-signal-safe calls only (strerrordesc_np reads a fixed
// table, with no locale and no allocation).
[[noreturn]] void BecomeChild(const ChildLaunch& launch) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // a crashed test leaves nothing behind
    if (!launch.logPath.empty()) {
        const int log = open(launch.logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (log >= 0) {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
        }
    }
    if (launch.stderrPipe >= 0) dup2(launch.stderrPipe, STDERR_FILENO);
    const int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, STDIN_FILENO);
    int failure = ENOENT;
    bool denied = false;
    for (const std::string& candidate : launch.candidates) {
        execve(candidate.c_str(), launch.argumentPointers.data(), launch.environmentPointers.data());
        if (errno == EACCES) {
            denied = true;
        } else if (errno != ENOENT && errno != ENOTDIR) {
            failure = errno;  // as execvp, stop at a file that is there but cannot run
            break;
        }
    }
    if (denied && failure == ENOENT) failure = EACCES;
    WriteAll(launch.failurePrefix.c_str());
    const char* description = strerrordesc_np(failure);
    WriteAll(description != nullptr ? description : "unknown error");
    WriteAll("\n");
    _exit(127);
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::vector<std::string>& argv,
                                                  const std::vector<std::string>& environment, bool captureStderr,
                                                  const std::string& logPath) {
    int pipeFds[2] = {-1, -1};
    if (captureStderr && pipe2(pipeFds, O_CLOEXEC) != 0) return nullptr;
    ChildLaunch launch(argv, environment, logPath);
    launch.stderrPipe = pipeFds[1];
    const pid_t pid = fork();
    if (pid < 0) return nullptr;
    if (pid == 0) BecomeChild(launch);
    auto child = std::unique_ptr<ChildProcess>(new ChildProcess());
    child->pid_ = pid;
    if (captureStderr) {
        close(pipeFds[1]);
        child->stderrPipe_ = pipeFds[0];
        fcntl(child->stderrPipe_, F_SETFL, O_NONBLOCK);
    }
    return child;
}

ChildProcess::~ChildProcess() {
    if (Running()) {
        kill(pid_, SIGKILL);
        WaitForExit(Milliseconds(5000));
    }
    if (stderrPipe_ >= 0) close(stderrPipe_);
}

bool ChildProcess::Running() {
    if (status_) return false;
    int raw = 0;
    const pid_t result = waitpid(pid_, &raw, WNOHANG);
    if (result == pid_) {
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return false;
    }
    return result == 0;
}

std::optional<int> ChildProcess::WaitForExit(Milliseconds timeout) {
    WaitUntil([this] { return !Running(); }, timeout, Milliseconds(5));
    return status_;
}

void ChildProcess::Signal(int signalNumber) {
    if (Running()) kill(pid_, signalNumber);
}

std::string ChildProcess::Stderr() {
    if (stderrPipe_ >= 0) {
        char buffer[4096];
        ssize_t count;
        while ((count = read(stderrPipe_, buffer, sizeof(buffer))) > 0) stderrText_.append(buffer, static_cast<size_t>(count));
    }
    return stderrText_;
}

bool WaitUntil(const std::function<bool()>& predicate, Milliseconds timeout, Milliseconds step) {
    const auto deadline = Clock::now() + timeout;
    while (true) {
        if (predicate()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(step);
    }
}

}  // namespace vorntest
