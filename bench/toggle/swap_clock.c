/* Preloaded into the program by the toggle benchmark: notes the monotonic time of
   the first buffer swap of every new drawable (a toggle's new window), in a small
   file that the benchmark maps too (VORNGL_SWAP_CLOCK names it).
   Layout: [0] new drawables seen, [1] time of the latest one's first swap (ns). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <time.h>

#include "harness/shared_counters.h"

typedef void (*SwapFunction)(void*, unsigned long);

static volatile uint64_t* slots;
static unsigned long lastDrawable;

static void MapSlots(void) {
    if (slots == NULL) slots = MapSharedCounters("VORNGL_SWAP_CLOCK", 2);
}

void glXSwapBuffers(void* display, unsigned long drawable) {
    static SwapFunction next;
    if (next == NULL) next = (SwapFunction)dlsym(RTLD_NEXT, "glXSwapBuffers");
    next(display, drawable);
    if (drawable == lastDrawable) return;
    lastDrawable = drawable;
    MapSlots();
    if (slots == NULL) return;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    slots[1] = (uint64_t)now.tv_sec * 1000000000u + (uint64_t)now.tv_nsec;
    __atomic_add_fetch(&slots[0], 1, __ATOMIC_RELEASE);
}
