#include "core/Frame_Timer.h"

#include "core/Timing.h"

FrameTimer g_FrameTimer;

namespace {

// A frame period of at most about 146 years keeps the conversion defined for any tiny rate.
constexpr double kLongestPeriod = 4.6e15;

// Game time wraps instead of overflowing when a script asks for absurdly slow rates.
int64_t WrappingAdd(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

} // namespace

double FrameTimer::GetFPS() const
{
    if (targetFPS > 0.0)
        return targetFPS;
    if (delta > 0)
        return 1000000.0 / static_cast<double>(delta);
    return 30.0;
}

void FrameTimer::Reset()
{
    total = 0;
    delta = 0;
    paused = 0;
    lastTime = targetFPS > 0.0 ? Timing_Time() : 0;
}

void FrameTimer::SetFPS(double rate)
{
    targetFPS = rate;
    Reset();
}

void FrameTimer::Advance()
{
    int64_t newTime;
    if (targetFPS > 0.0)
    {
        double period = 1000000.0 / targetFPS;
        newTime = WrappingAdd(lastTime, static_cast<int64_t>(period < kLongestPeriod ? period : kLongestPeriod));
    }
    else
    {
        newTime = Timing_Time();
    }
    delta = static_cast<int64_t>(static_cast<uint64_t>(newTime) - static_cast<uint64_t>(lastTime));
    if (paused == 0)
        total = WrappingAdd(total, delta);
    lastTime = newTime;
}
