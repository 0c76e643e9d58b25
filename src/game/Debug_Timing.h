#pragma once
// Timing markers: named, coloured, nestable spans of a frame. "Total" spans the whole scene and
// gives the measured frame rate.
#include <cstdint>

struct DebugTimingMarker
{
    int64_t start;
    int64_t end;
    uint32_t colour;
    const char* name; // owned by the caller
};

constexpr int DEBUG_TIMING_MAX_MARKERS = 1024;

extern float g_FpsReal;
extern int32_t g_DrawnFrameCount;

void DebugTiming_Reset();
void DebugTiming_Begin(uint32_t colour, const char* name);
void DebugTiming_End();
// Ends the frame's markers, measures the frame, and draws the overlay (Debug_Overlay.h).
void DebugOverlay_Draw();
// No frame open and nothing on the open stack (graphics start-up).
void DebugTiming_Clear();
// The markers of the current frame, for the overlay's bars.
int DebugTiming_Count();
const DebugTimingMarker* DebugTiming_Markers();
// When the current frame's markers were reset.
int64_t DebugTiming_FrameStart();
