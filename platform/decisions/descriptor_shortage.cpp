/*
 * Tells whether descriptors have run out by trying to open one, and can name the shortage on
 * standard error. Both public functions rest on the same probe, which keeps nothing between calls,
 * so an answer holds only for the moment it was taken.
 */
#include "platform/decisions/descriptor_shortage.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace decisions {
namespace {

// 0 when a descriptor can be had, else why not: EMFILE (the process's limit) or
// ENFILE (the system's).
int DescriptorShortage() {
    const int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (probe >= 0) {
        close(probe);
        return 0;
    }
    // A probe that fails for another reason, such as a missing /dev/null, counts as no shortage.
    return errno == EMFILE || errno == ENFILE ? errno : 0;
}

}  // namespace

bool OutOfDescriptors() { return DescriptorShortage() != 0; }

bool SayWhenOutOfDescriptors(const char* what) {
    const int shortage = DescriptorShortage();
    if (shortage == 0) return false;
    if (shortage == ENFILE) {
        std::fprintf(stderr, "vorngl: %s failed: the system is out of file descriptors\n", what);
    } else {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        std::fprintf(stderr, "vorngl: %s failed: out of file descriptors (the limit is %llu)\n", what,
                     static_cast<unsigned long long>(limit.rlim_cur));
    }
    std::fflush(stderr);
    return true;
}

}  // namespace decisions
