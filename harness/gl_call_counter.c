/* Preloaded into the program under test: counts glClear and glXSwapBuffers calls in
   a small file the test maps too (VORNGL_GL_COUNTS names it), so a test can watch
   drawing stop and start while the program runs. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

typedef void (*ClearFunction)(unsigned int);
typedef void (*SwapFunction)(void*, unsigned long);

/* [0] glClear calls, [1] glXSwapBuffers calls */
static volatile uint64_t* counts;

static void MapCounts(void) {
    if (counts != NULL) return;
    const char* path = getenv("VORNGL_GL_COUNTS");
    if (path == NULL) return;
    int fd = open(path, O_RDWR | O_CREAT, 0644);
    if (fd < 0) return;
    if (ftruncate(fd, 2 * sizeof(uint64_t)) == 0) {
        void* mapped = mmap(NULL, 2 * sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapped != MAP_FAILED) counts = (volatile uint64_t*)mapped;
    }
    close(fd);
}

void glClear(unsigned int mask) {
    static ClearFunction next;
    if (next == NULL) next = (ClearFunction)dlsym(RTLD_NEXT, "glClear");
    MapCounts();
    if (counts != NULL) __atomic_add_fetch(&counts[0], 1, __ATOMIC_RELAXED);
    next(mask);
}

void glXSwapBuffers(void* display, unsigned long drawable) {
    static SwapFunction next;
    if (next == NULL) next = (SwapFunction)dlsym(RTLD_NEXT, "glXSwapBuffers");
    MapCounts();
    if (counts != NULL) __atomic_add_fetch(&counts[1], 1, __ATOMIC_RELAXED);
    next(display, drawable);
}
