// Win32's performance counter, on the Win32 model's monotonic clock.
#include "platform/win32_model/performance_counter.h"

namespace x11 {

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    count->QuadPart = win32_model::PerformanceCount();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    frequency->QuadPart = win32_model::performanceFrequency;
    return TRUE;
}

}  // namespace x11
