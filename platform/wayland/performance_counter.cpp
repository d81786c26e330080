// Win32's performance counter on the system's monotonic clock, in nanoseconds:
// a count that no change of the wall clock moves.
#include <time.h>

#include "platform/win32.h"

namespace wayland {

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    count->QuadPart = static_cast<LONGLONG>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    frequency->QuadPart = 1'000'000'000;
    return TRUE;
}

}  // namespace wayland
