// The performance counter: a clock that only the test moves.
#include <cmath>

#include "platform/scripted/scripted_state.h"

namespace scripted {

void AdvanceClock(double seconds) {
    State().clockCount += static_cast<LONGLONG>(std::llround(seconds * static_cast<double>(clockFrequency)));
}

LONGLONG ClockCount() { return State().clockCount; }

}  // namespace scripted

using namespace scripted;

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    count->QuadPart = State().clockCount;
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    frequency->QuadPart = clockFrequency;
    return TRUE;
}
