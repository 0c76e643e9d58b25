#include "core/Timing.h"

#include <atomic>

#include "platform/timer/Platform_Timer.h"
#include "core/Message_Pump.h"

std::atomic<int32_t> g_SleepMargin{10};

namespace {

// Written once by Timing_Init before other threads start; the clock keeps counting across a
// restart of the runner inside the process.
std::atomic<int64_t> s_StartTime{0};

int64_t RealNow(void*)
{
    return Timing_Time();
}

void RealTimerSleep(void*, int64_t microseconds)
{
    PlatformTimer_SleepMicroseconds(microseconds);
}

void RealPump(void*)
{
    PumpMessages();
}

} // namespace

void Timing_Init()
{
    s_StartTime.store(PlatformTimer_NowMicroseconds());
}

int64_t Timing_Time()
{
    return PlatformTimer_NowMicroseconds() - s_StartTime.load(std::memory_order_relaxed);
}

void Timing_Sleep(int64_t microseconds, bool precise)
{
    Timing_SleepPrecise(microseconds, precise);
}

void Timing_SleepPrecise(int64_t microseconds, bool precise)
{
    static const TimingSleepOps s_RealOps = {RealNow, RealTimerSleep, RealPump, nullptr};
    Timing_SleepWith(microseconds, precise, g_SleepMargin.load(std::memory_order_relaxed), s_RealOps);
}

void Timing_SleepWith(int64_t microseconds, bool precise, int32_t sleepMarginMs, const TimingSleepOps& ops)
{
    if (microseconds < 1)
        return;
    if (microseconds > TIMING_MAX_SLEEP)
        microseconds = TIMING_MAX_SLEEP;
    if (!precise)
    {
        ops.timerSleep(ops.pContext, microseconds);
        return;
    }
    int64_t start = ops.now(ops.pContext);
    // A negative margin would sleep past the target (and past the 3 s cap): take it as none.
    int64_t margin = sleepMarginMs > 0 ? static_cast<int64_t>(sleepMarginMs) * 1000 : 0;
    int64_t milliseconds = (microseconds - margin) / 1000;
    if (milliseconds > 0)
        ops.timerSleep(ops.pContext, milliseconds * 1000);
    int64_t target = start + microseconds;
    for (;;)
    {
        ops.pumpMessages(ops.pContext);
        int64_t now = ops.now(ops.pContext);
        // A clock that stepped back ends the wait rather than stretching it.
        if (now >= target || now < start)
            break;
    }
}
