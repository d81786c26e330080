#include "platform/win32_model/performance_counter.h"

#include <time.h>

namespace win32_model {

LONGLONG PerformanceCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<LONGLONG>(now.tv_sec) * performanceFrequency + now.tv_nsec;
}

}  // namespace win32_model
