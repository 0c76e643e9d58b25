/*
 * Checks the frame timer in both of its modes: with a target rate each Advance adds a fixed period
 * in microseconds, without one it follows the measured clock. SetFPS selects the mode and clears
 * the counters, and a paused timer leaves its total alone.
 */
#include "core/Frame_Timer.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

// Holds only while nothing else in the test program has set or advanced the global timer.
TEST(FrameTimer, GlobalTimerStartsResetWithoutTargetRate)
{
    EXPECT_EQ(g_FrameTimer.targetFPS, 0.0);
    EXPECT_EQ(g_FrameTimer.total, 0);
    EXPECT_EQ(g_FrameTimer.delta, 0);
    EXPECT_EQ(g_FrameTimer.lastTime, 0);
    EXPECT_EQ(g_FrameTimer.paused, 0);
    EXPECT_EQ(g_FrameTimer.GetFPS(), 30.0) << "never advanced and no target rate";
}

TEST(FrameTimer, TargetRateAdvancesByExactlyOnePeriodPerFrame)
{
    FrameTimer timer;
    timer.SetFPS(60.0);
    int64_t start = timer.lastTime;
    for (int i = 0; i < 10; ++i)
        timer.Advance();
    // The period 1000000 / 60 is cut to 16666, so ten frames give 166660, not 166666.
    EXPECT_EQ(timer.total, 166660);
    EXPECT_EQ(timer.delta, 16666);
    EXPECT_EQ(timer.lastTime, start + 166660);
    EXPECT_EQ(timer.GetFPS(), 60.0);
}

TEST(FrameTimer, PausedTimerKeepsItsTotalButMovesOn)
{
    FrameTimer timer;
    timer.SetFPS(50.0);
    timer.Advance();
    timer.paused = 1;
    timer.Advance();
    EXPECT_EQ(timer.total, 20000);
    EXPECT_EQ(timer.delta, 20000);
    timer.paused = 0;
    timer.Advance();
    EXPECT_EQ(timer.total, 40000);
}

TEST(FrameTimer, SetFPSRestartsTheCounters)
{
    FrameTimer timer;
    timer.SetFPS(30.0);
    timer.Advance();
    timer.paused = 1;
    timer.SetFPS(0.0);
    EXPECT_EQ(timer.total, 0);
    EXPECT_EQ(timer.delta, 0);
    EXPECT_EQ(timer.paused, 0);
    EXPECT_EQ(timer.lastTime, 0) << "without a target rate the last time starts at 0";
    EXPECT_EQ(timer.GetFPS(), 30.0);
}

TEST(FrameTimer, WithoutTargetRateFollowsTheMeasuredInterval)
{
    FrameTimer timer;
    timer.Advance();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    timer.Advance();
    // The sleep lasts at least 2000 microseconds, which also keeps the division below away from
    // zero.
    ASSERT_GE(timer.delta, 2000);
    EXPECT_DOUBLE_EQ(timer.GetFPS(), 1000000.0 / static_cast<double>(timer.delta));
}

TEST(FrameTimer, AbsurdlySlowRatesStayDefined)
{
    FrameTimer timer;
    // The period would be 1e36 microseconds, far beyond int64_t, so it has to be limited for delta
    // to stay positive.
    timer.SetFPS(1e-30);
    for (int i = 0; i < 4; ++i)
        timer.Advance();
    EXPECT_GT(timer.delta, 0);
    EXPECT_EQ(timer.GetFPS(), 1e-30);
}
