/*
 * Answers questions about another process from the text Linux keeps under /proc, where a file that
 * cannot be opened gives -1, false or an empty list. CoresUsedOver subtracts two samples taken by
 * CpuTicks. GlCallCounts instead chooses a file path, hands it to a child through the environment
 * and reads four 64-bit values back from that file. It has to exist before the child starts and
 * live until the last read, because its constructor and destructor both unlink the file.
 */
#include "harness/process_watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace vorntest {

std::vector<int> ChildProcessesOf(int pid) {
    std::vector<int> children;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return children;
    while (dirent* entry = readdir(proc)) {
        // Names that are not numbers, such as "self" or "..", become 0 here and are skipped.
        const int candidate = std::atoi(entry->d_name);
        if (candidate <= 0) continue;
        std::ifstream in("/proc/" + std::to_string(candidate) + "/stat");
        std::string text;
        // A process can end between the listing and this read; it is then left out.
        if (!std::getline(in, text)) continue;
        const std::size_t afterName = text.rfind(')');  // the name may hold spaces and brackets
        if (afterName == std::string::npos) continue;
        // For "12 (a) b) S 7 ..." the last bracket is the one before S, so skipping two characters
        // leaves "S 7 ...": state S, parent 7.
        std::istringstream fields(text.substr(afterName + 2));
        std::string state;
        int parent = 0;
        if (fields >> state >> parent && parent == pid) children.push_back(candidate);
    }
    closedir(proc);
    return children;
}

// Signal 0 delivers nothing and only checks the target. The pid must be positive, since kill takes
// 0 and negative numbers for groups of processes.
bool ProcessExists(int pid) { return kill(pid, 0) == 0; }

namespace {

// The CPU time the process has used so far, user and system, in clock ticks.
long long CpuTicks(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text)) return -1;
    const std::size_t afterName = text.rfind(')');
    if (afterName == std::string::npos) return -1;
    std::istringstream fields(text.substr(afterName + 2));
    std::string field;
    long long ticks = 0;
    for (int index = 3; fields >> field && index <= 15; ++index) {  // the state is field 3; utime 14, stime 15
        if (index >= 14) ticks += std::stoll(field);
    }
    return ticks;
}

}  // namespace

// Blocks the caller for the whole span, which must not be zero. With 100 ticks a second, 150 ticks
// over 500 ms are 1.5 s of CPU in 0.5 s, so the result is 3 cores.
double CoresUsedOver(int pid, Milliseconds span) {
    const long long before = CpuTicks(pid);
    std::this_thread::sleep_for(span);
    const long long after = CpuTicks(pid);
    if (before < 0 || after < 0) return -1;
    return static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK)) /
           (static_cast<double>(span.count()) / 1000.0);
}

long ResidentKilobytes(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kilobytes = -1;
            status >> kilobytes;
            return kilobytes;
        }
        status.ignore(1 << 16, '\n');
    }
    // Reached when the file cannot be opened and also when it has no VmRSS line, as for a zombie.
    return -1;
}

bool RunsUnderAddressSanitizer(int pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("libasan") != std::string::npos) return true;
    }
    return false;
}

long SystemCallWaitedIn(int pid) {
    std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    return syscall >> number ? number : -1;  // "running" reads as no number
}

GlCallCounts::GlCallCounts() : path_(ArtifactDirectory() + "/gl-counts-" + std::to_string(getpid())) {
    static std::atomic<int> made{0};
    path_ += "-" + std::to_string(made++);  // two counters in one test do not share a file
    // A file left by an earlier process with the same pid would otherwise be read as this run's
    // counts.
    unlink(path_.c_str());
}

GlCallCounts::~GlCallCounts() { unlink(path_.c_str()); }

std::vector<std::string> GlCallCounts::Environment(const std::string& library) const {
    return {"LD_PRELOAD=" + library, "VORNGL_GL_COUNTS=" + path_, SanitizerOptionsWithPreload()};
}

// The index must be 0 to 3 and is not checked. Until the child has made the file, every count
// reads as 0.
std::uint64_t GlCallCounts::Read(int index) const {
    std::uint64_t values[4] = {0, 0, 0, 0};
    const int fd = open(path_.c_str(), O_RDONLY);
    if (fd >= 0) {
        if (pread(fd, values, sizeof(values), 0) != static_cast<ssize_t>(sizeof(values))) {
            // A short read may have filled some of the values, so all are cleared: the counts are
            // whole or zero.
            std::fill(std::begin(values), std::end(values), 0);
        }
        close(fd);
    }
    return values[index];
}

// With ASAN_OPTIONS set to "detect_leaks=0" this gives
// "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0"; the colon appears only when the variable
// was set.
std::string SanitizerOptionsWithPreload() {
    const char* current = std::getenv("ASAN_OPTIONS");
    return std::string("ASAN_OPTIONS=") + (current != nullptr ? std::string(current) + ":" : "") +
           "verify_asan_link_order=0";
}

}  // namespace vorntest
