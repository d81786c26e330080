// Win32's performance counter as a layer with a POSIX clock gives it: a fixed
// frequency and a count that never goes back, whatever the wall clock does.
#pragma once

#include "platform/win32.h"

namespace win32_model {

// QueryPerformanceFrequency: counts a second.
constexpr LONGLONG performanceFrequency = 1'000'000'000;

// QueryPerformanceCounter: the system's monotonic clock, in nanoseconds.
LONGLONG PerformanceCount();

}  // namespace win32_model
