// A running program seen from outside: its resident memory and, with the preloaded
// counter library, how many frames it has drawn. Its X resources and open files are
// counted in client_resources.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "harness/x_session.h"

namespace vorntest {

// The processes whose parent is pid now, found by reading every /proc/N/stat.
std::vector<int> ChildProcessesOf(int pid);
// Whether a process of this id exists (a zombie counts).
bool ProcessExists(int pid);

// The share of one core the process used, all its threads together, over a span
// waited here; negative when it could not be read.
double CoresUsedOver(int pid, Milliseconds span);

// VmRSS from /proc/pid/status, in kilobytes; -1 when the process is gone.
long ResidentKilobytes(int pid);

// Whether the process runs with AddressSanitizer's runtime loaded.
bool RunsUnderAddressSanitizer(int pid);

// The system call the process's main thread waits in now (from /proc/pid/syscall);
// -1 while it runs, or when that cannot be read.
long SystemCallWaitedIn(int pid);

// The counts the preloaded counter library (harness/gl_call_counter.c) keeps in a
// small shared file: glClear and glXSwapBuffers calls.
class GlCallCounts {
public:
    GlCallCounts();
    ~GlCallCounts();
    GlCallCounts(const GlCallCounts&) = delete;
    GlCallCounts& operator=(const GlCallCounts&) = delete;
    const std::string& Path() const { return path_; }
    std::uint64_t Clears() const { return Read(0); }
    std::uint64_t Swaps() const { return Read(1); }
    // The last glViewport's size (the program's last WM_SIZE); 0 before any.
    std::uint64_t ViewportWidth() const { return Read(2); }
    std::uint64_t ViewportHeight() const { return Read(3); }
    // The environment that preloads the counter library at `library` into a child.
    std::vector<std::string> Environment(const std::string& library) const;

private:
    std::uint64_t Read(int index) const;
    std::string path_;
};

// ASAN_OPTIONS as given, with the sanitizer's check that its runtime comes first
// among the libraries turned off: a preloaded library does it no harm.
std::string SanitizerOptionsWithPreload();

}  // namespace vorntest
