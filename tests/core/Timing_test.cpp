/*
 * Checks the clock and the sleep routine, mostly by driving Timing_SleepWith with a scripted
 * clock, so the split between timer sleep and polling can be compared exactly without real
 * waiting. The routine reads the time, sleeps and pumps through callbacks, and the fake records
 * each request while moving its own time. The tests on the real clock call Timing_Init first.
 */
#include "core/Timing.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

// A scripted clock: timer sleeps move it by their length, every pump by a fixed step.
struct FakeClock
{
    int64_t now = 1000000;
    int64_t pumpStep = 100;
    int pumps = 0;
    std::vector<int64_t> timerSleeps;

    // The lambdas capture nothing and reach the clock through the pointer in the last field, so
    // this FakeClock must outlive the returned ops.
    TimingSleepOps Ops()
    {
        return {[](void* p) { return static_cast<FakeClock*>(p)->now; },
                [](void* p, int64_t us) {
                    auto* clock = static_cast<FakeClock*>(p);
                    clock->timerSleeps.push_back(us);
                    clock->now += us;
                },
                [](void* p) {
                    auto* clock = static_cast<FakeClock*>(p);
                    ++clock->pumps;
                    clock->now += clock->pumpStep;
                },
                this};
    }
};

} // namespace

TEST(Timing, ClockStartsNearZeroAndNeverGoesBack)
{
    Timing_Init();
    int64_t previous = Timing_Time();
    EXPECT_GE(previous, 0);
    EXPECT_LT(previous, 1000000);
    for (int i = 0; i < 10000; ++i)
    {
        int64_t now = Timing_Time();
        ASSERT_GE(now, previous);
        previous = now;
    }
}

TEST(Timing, SleepMarginStartsAtTenMilliseconds)
{
    EXPECT_EQ(g_SleepMargin, 10);
}

TEST(Timing, SleepSplitsIntoTimerAndPolling)
{
    const struct
    {
        int64_t us;
        bool precise;
        int32_t marginMs;
        std::vector<int64_t> timerSleeps;
        // Worked case: 20500 us with a 2 ms margin leaves 18500, cut to 18000 for the timer; the
        // other 2500 take 25 pumps of 100 us.
        bool polls;
    } cases[] = {
        {0, true, 2, {}, false},
        {-5, false, 2, {}, false},
        {2500, false, 2, {2500}, false},
        {5000000, false, 2, {3000000}, false},     // cut to 3 s
        {2500, true, 2, {}, true},                 // inside the margin: polling only
        {20500, true, 2, {18000}, true},           // whole milliseconds up to the margin
        {5000000, true, 10, {2990000}, true},      // the cap applies before the margin
        {2500, true, -1000, {2000}, true},         // a negative margin never sleeps past the target
        {2500, true, 2000000000, {}, true},
    };
    for (const auto& c : cases)
    {
        FakeClock clock;
        int64_t start = clock.now;
        Timing_SleepWith(c.us, c.precise, c.marginMs, clock.Ops());
        EXPECT_EQ(clock.timerSleeps, c.timerSleeps) << c.us << " us, margin " << c.marginMs;
        EXPECT_EQ(clock.pumps > 0, c.polls) << c.us << " us, margin " << c.marginMs;
        if (c.polls)
        {
            int64_t wanted = std::min<int64_t>(c.us, TIMING_MAX_SLEEP);
            EXPECT_GE(clock.now - start, wanted);
            // Each pump adds 100 us, so stopping at the first reading on or past the target
            // overshoots by less than one step.
            EXPECT_LT(clock.now - start, wanted + clock.pumpStep) << "polling stops at the target";
        }
    }
}

TEST(Timing, ClockSteppingBackEndsAPreciseSleep)
{
    FakeClock clock;
    // After one pump the clock reads below the start. Waiting on for the target would never end,
    // so a backward step has to stop the polling.
    clock.pumpStep = -50;
    Timing_SleepWith(2500, true, 10, clock.Ops());
    EXPECT_EQ(clock.pumps, 1);
}

TEST(Timing, RealSleepLastsAtLeastItsTime)
{
    Timing_Init();
    for (bool precise : {false, true})
    {
        int64_t start = Timing_Time();
        Timing_Sleep(3000, precise);
        EXPECT_GE(Timing_Time() - start, 3000) << (precise ? "precise" : "plain");
    }
}
