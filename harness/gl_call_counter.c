/* Preloaded into the program under test: counts glClear and glXSwapBuffers calls in
   a small file the test maps too (VORNGL_GL_COUNTS names it), so a test can watch
   drawing stop and start while the program runs, and keeps the size of the last
   glViewport, which the program sets from each WM_SIZE. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>

#include "harness/shared_counters.h"

typedef void (*ClearFunction)(unsigned int);
typedef void (*SwapFunction)(void*, unsigned long);
typedef void (*ViewportFunction)(int, int, int, int);

/* [0] glClear calls, [1] glXSwapBuffers calls, [2] and [3] the last viewport's
   width and height */
static volatile uint64_t* counts;

static void MapCounts(void) {
    if (counts == NULL) counts = MapSharedCounters("VORNGL_GL_COUNTS", 4);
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

void glViewport(int x, int y, int width, int height) {
    static ViewportFunction next;
    if (next == NULL) next = (ViewportFunction)dlsym(RTLD_NEXT, "glViewport");
    MapCounts();
    if (counts != NULL) {
        __atomic_store_n(&counts[2], (uint64_t)width, __ATOMIC_RELAXED);
        __atomic_store_n(&counts[3], (uint64_t)height, __ATOMIC_RELAXED);
    }
    next(x, y, width, height);
}
