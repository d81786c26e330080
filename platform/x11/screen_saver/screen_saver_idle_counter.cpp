/*
 * Finds the server's IDLETIME counter by name among SYNC's system counters, and reads its value by
 * the id found.
 */
#include "platform/x11/screen_saver/screen_saver_idle_counter.h"

#include <X11/extensions/sync.h>

#include <cstring>

namespace x11 {

unsigned long FindIdleCounter(Display* display) {
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // SYNC requires XSyncInitialize before its other requests, so it comes before the listing.
    if (!XSyncQueryExtension(display, &eventBase, &errorBase) || !XSyncInitialize(display, &major, &minor)) {
        return 0;
    }
    int count = 0;
    XSyncSystemCounter* counters = XSyncListSystemCounters(display, &count);
    // Stays 0 if no name matches, which callers take as no counter.
    XSyncCounter idleCounter = 0;
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(counters[i].name, "IDLETIME") == 0) {
            idleCounter = counters[i].counter;
        }
    }
    if (counters != nullptr) {
        XSyncFreeSystemCounterList(counters);
    }
    return idleCounter;
}

bool ReadIdleCounter(Display* display, unsigned long counter, long* idleMs) {
    XSyncValue value;
    // The 64-bit value arrives in two halves: high 1 and low 5 join to 4294967301.
    if (!XSyncQueryCounter(display, counter, &value)) {
        return false;
    }
    *idleMs = static_cast<long>((static_cast<unsigned long long>(XSyncValueHigh32(value)) << 32) |
                                static_cast<unsigned int>(XSyncValueLow32(value)));
    return true;
}

}  // namespace x11
