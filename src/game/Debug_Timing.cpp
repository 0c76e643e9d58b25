// Frame timing markers and the measured frame rate.
#include "game/Debug_Timing.h"

#include "game/Debug_Overlay.h"
#include "gfx/Textures.h"
#include "gfx/Vertex_Builder.h"
#include "core/Timing.h"

float g_FpsReal = 0.0f;
int32_t g_DrawnFrameCount = 0;

namespace {

DebugTimingMarker s_markers[DEBUG_TIMING_MAX_MARKERS];
int s_count = 0;
int s_open[DEBUG_TIMING_MAX_MARKERS];
int s_openCount = 0;
bool s_active = false;
int64_t s_frameStart = 0;

} // namespace

void DebugTiming_Reset()
{
    s_count = 0;
    s_openCount = 0;
    s_active = true;
    s_frameStart = Timing_Time();
    g_TextureBindCount = 0;
    g_BatchCount = 0;
    g_AllocVertsCount = 0;
    DebugTiming_Begin(0xff000080u, "Total");
}

void DebugTiming_Begin(uint32_t colour, const char* name)
{
    if (!s_active) {
        DebugTiming_Reset(); // begins Total, then this marker
    }
    if (s_count >= DEBUG_TIMING_MAX_MARKERS)
        return;
    const int64_t now = Timing_Time();
    s_markers[s_count] = DebugTimingMarker{now, now, colour, name};
    s_open[s_openCount++] = s_count;
    ++s_count;
}

void DebugTiming_End()
{
    if (s_openCount == 0)
        return;
    s_markers[s_open[--s_openCount]].end = Timing_Time();
}

void DebugOverlay_Draw()
{
    if (!s_active)
        DebugTiming_Reset();
    if (s_openCount > 0)
        DebugTiming_End();
    // The frame-rate line shows the previous frame's measurement.
    const float previousFps = g_FpsReal;
    const int64_t frameTime = s_markers[0].end - s_markers[0].start;
    // A frame too short for the clock to see counts as one microsecond, not as a division by 0.
    g_FpsReal = 1000000.0f / float(frameTime > 0 ? frameTime : 1);
    s_openCount = 0;
    ++g_DrawnFrameCount;
    DebugOverlay_DrawScreen(previousFps);
    s_active = false;
}

void DebugTiming_Clear()
{
    s_openCount = 0;
    s_active = false;
}

int DebugTiming_Count()
{
    return s_count;
}

const DebugTimingMarker* DebugTiming_Markers()
{
    return s_markers;
}

int64_t DebugTiming_FrameStart()
{
    return s_frameStart;
}
