// Win32's performance counter, on the Win32 model's monotonic clock (the page's
// performance.now(), which Emscripten's CLOCK_MONOTONIC reads).
#include "platform/win32_model/performance_counter.h"

namespace web {

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    count->QuadPart = win32_model::PerformanceCount();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    frequency->QuadPart = win32_model::performanceFrequency;
    return TRUE;
}

}  // namespace web
