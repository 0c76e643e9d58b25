// With vertical-blank timing, a game rate that divides the display's refresh rate is paced by
// presenting every N blanks instead of sleeping.
#include "game/Run_Loop.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_Present.h"

#include <gtest/gtest.h>

TEST(FramePacing, SmallWholeRatiosPresentEveryFewBlanksInsteadOfSleeping)
{
    const struct
    {
        float refresh;
        int32_t rate;
        uint8_t vsync;
        int32_t interval; // g_SwapInterval afterwards
        bool sleeps;      // the wait is kept
    } cases[] = {
        {60.0f, 30, 0, 2, false},   // N = 2
        {60.0f, 60, 1, 1, false},   // N = 1
        {60.0f, 25, 0, 0, true},    // R = 2.4: too far from a whole number
        {60.0f, 25, 1, 1, true},    // the vsync value stays
        {60.0f, 1000, 0, 0, false}, // N = 0: no sleep, the vsync value
        {60.0f, 1000, 1, 1, false},
        {60.0f, 12, 0, 0, true},    // N = 5: not below 5
        {144.0f, 60, 0, 0, true},   // R = 2.4
        {59.95f, 30, 0, 2, false},  // close enough to 2
    };
    const float savedRefresh = g_RefreshRate;
    const uint8_t savedVsync = g_VsyncEnabled;
    for (const auto& c : cases) {
        g_RefreshRate = c.refresh;
        g_VsyncEnabled = c.vsync;
        g_SwapInterval = -7;
        int64_t wait = 12345;
        Run_ChooseSwapInterval(c.rate, wait);
        EXPECT_EQ(g_SwapInterval, c.interval) << c.refresh << " Hz at " << c.rate;
        EXPECT_EQ(wait, c.sleeps ? 12345 : 0) << c.refresh << " Hz at " << c.rate;
    }
    g_RefreshRate = savedRefresh;
    g_VsyncEnabled = savedVsync;
    g_SwapInterval = 0;
}
