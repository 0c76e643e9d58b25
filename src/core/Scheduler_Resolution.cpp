// The system timer period. Linux timers are already fine-grained, so requesting a period changes
// nothing in the system; the bookkeeping and the sleep-margin interplay stay as the frame pacing
// expects them.
#include "core/Scheduler_Resolution.h"

#include "core/Timing.h"
#include "core/Console.h"

namespace {

struct TimerCaps
{
    unsigned periodMin = 1;
    unsigned periodMax = 1000000;
};

constexpr TimerCaps kTimerCaps;
bool s_periodSet = false;
int s_period = 0;
int s_savedSleepMargin = 0;

} // namespace

void ReleaseSchedulerResolution()
{
    if (!s_periodSet)
        return;
    s_periodSet = false;
    g_pDebugConsole->Printf("Unsetting previous scheduler resolution of %d\n", s_period);
    g_SleepMargin = s_savedSleepMargin;
}

void SetSchedulerResolution(int periodMs)
{
    ReleaseSchedulerResolution();
    if (periodMs < 1)
        return;
    unsigned period = static_cast<unsigned>(periodMs);
    if (period > kTimerCaps.periodMax)
        period = kTimerCaps.periodMax;
    if (period < kTimerCaps.periodMin)
        period = kTimerCaps.periodMin;
    s_period = static_cast<int>(period);
    s_periodSet = true;
    g_pDebugConsole->Printf("Setting scheduler resolution to %d\n", s_period);
    s_savedSleepMargin = g_SleepMargin;
    if (g_SleepMargin > s_period)
        g_SleepMargin = s_period;
}

int GetSchedulerResolution()
{
    return s_periodSet ? s_period : -1;
}

int GetSchedulerMinimumPeriod()
{
    return static_cast<int>(kTimerCaps.periodMin);
}
