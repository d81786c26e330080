/* For a library preloaded into the program under test: a few 64-bit counters in a
   small file that the test (or benchmark) maps too, named by an environment
   variable. Null when the variable is unset or the file cannot be mapped; the
   preload then counts nothing and the program runs as without it. */
#ifndef VORNGL_HARNESS_SHARED_COUNTERS_H
#define VORNGL_HARNESS_SHARED_COUNTERS_H

#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

static inline volatile uint64_t* MapSharedCounters(const char* variable, size_t count) {
    const char* path = getenv(variable);
    if (path == NULL) return NULL;
    int fd = open(path, O_RDWR | O_CREAT, 0644);
    if (fd < 0) return NULL;
    volatile uint64_t* counters = NULL;
    if (ftruncate(fd, (off_t)(count * sizeof(uint64_t))) == 0) {
        void* mapped = mmap(NULL, count * sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapped != MAP_FAILED) counters = (volatile uint64_t*)mapped;
    }
    close(fd);
    return counters;
}

#endif
