#pragma once
#include <cstdint>

// The monotonic clock and plain sleeps.

// Microseconds of the monotonic clock (an arbitrary origin that never steps).
int64_t PlatformTimer_NowMicroseconds();
// Sleeps at least the given time; returns at once for 0 or less. Signals do not cut it short.
void PlatformTimer_SleepMicroseconds(int64_t microseconds);
