// Frame timing markers and the measured frame rate.
#include "game/Debug_Timing.h"

#include <gtest/gtest.h>

TEST(DebugTiming, MarkersNestUnderTotalAndTheOverlayMeasuresTheFrame)
{
    // The reset alone leaves "Total" at index 0, so two Begin calls give a count of 3: "Update"
    // lands at index 1 and "Inner" at index 2.
    DebugTiming_Reset();
    DebugTiming_Begin(0xff0000ffu, "Update");
    DebugTiming_Begin(0xff00ffffu, "Inner");
    DebugTiming_End();
    DebugTiming_End();
    ASSERT_EQ(DebugTiming_Count(), 3);
    const DebugTimingMarker* m = DebugTiming_Markers();
    EXPECT_STREQ(m[0].name, "Total");
    EXPECT_EQ(m[0].colour, 0xff000080u);
    EXPECT_STREQ(m[2].name, "Inner");
    EXPECT_GE(m[2].start, m[1].start);
    EXPECT_LE(m[2].end, m[1].end);

    const int32_t drawn = g_DrawnFrameCount;
    DebugOverlay_Draw();
    EXPECT_EQ(g_DrawnFrameCount, drawn + 1);
    EXPECT_GT(g_FpsReal, 0.0f);
    // Total's end is compared only after the draw, since no End call above matches it.
    EXPECT_GE(m[0].end, m[1].end);
    DebugTiming_End(); // nothing open: nothing happens
}

TEST(DebugTiming, MarkersBeyondTheStoreAreNotRecorded)
{
    DebugTiming_Reset();
    // Total already takes one slot, so this loop asks for eleven markers more than the store
    // holds.
    for (int i = 0; i < DEBUG_TIMING_MAX_MARKERS + 10; ++i) {
        DebugTiming_Begin(0, "m");
        DebugTiming_End();
    }
    EXPECT_EQ(DebugTiming_Count(), DEBUG_TIMING_MAX_MARKERS);
    DebugOverlay_Draw();
}
