// Child processes of a test (servers, window managers, the program) and waiting
// for something to hold.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness/x_names.h"

namespace vorntest {

// A child process (killed with SIGKILL when the owner goes and reaped).
class ChildProcess {
public:
    // Starts argv[0] (a path, or a name looked up in PATH) with the given extra
    // environment ("NAME=value"). Its output goes to logPath when one is given.
    static std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& argv,
                                               const std::vector<std::string>& environment = {},
                                               bool captureStderr = false, const std::string& logPath = "");
    ~ChildProcess();
    int Pid() const { return pid_; }
    bool Running();
    // The exit status (0-255), or 128 + signal; nullopt when still running after timeout.
    std::optional<int> WaitForExit(Milliseconds timeout);
    void Signal(int signalNumber);
    // What the child wrote to standard error so far (when captured).
    std::string Stderr();

private:
    int pid_ = -1;
    int stderrPipe_ = -1;
    std::string stderrText_;
    std::optional<int> status_;
};

// Polls until the predicate holds or the time is up.
bool WaitUntil(const std::function<bool()>& predicate, Milliseconds timeout, Milliseconds step = Milliseconds(20));

}  // namespace vorntest
