/*
 * Reads the monotonic clock and sleeps against it, so changes to the wall clock affect neither.
 */
#include "platform/timer/Platform_Timer.h"

#include <cerrno>
#include <ctime>

namespace {

constexpr int64_t kMicrosecondsPerSecond = 1000000;

int64_t ToMicroseconds(const timespec& ts)
{
    return static_cast<int64_t>(ts.tv_sec) * kMicrosecondsPerSecond + ts.tv_nsec / 1000;
}

} // namespace

int64_t PlatformTimer_NowMicroseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ToMicroseconds(ts);
}

void PlatformTimer_SleepMicroseconds(int64_t microseconds)
{
    if (microseconds <= 0)
        return;
    // An absolute deadline, so a signal that wakes the sleep does not stretch or shorten it.
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    // Carries whole seconds: from 10.9 s, a sleep of 2300000 gives 1200000000 ns here, so the
    // deadline becomes 13 s and 200000000 ns.
    int64_t nanoseconds = deadline.tv_nsec + (microseconds % kMicrosecondsPerSecond) * 1000;
    deadline.tv_sec += static_cast<time_t>(microseconds / kMicrosecondsPerSecond + nanoseconds / 1000000000);
    deadline.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    // The error is the return value, not errno; anything but EINTR ends the loop.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR)
    {
    }
}
