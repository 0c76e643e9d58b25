#pragma once
// The collector's control values that scripts reach through the gc_* built-ins.
#include <cstdint>

extern uint8_t g_GCAutomatic;          // automatic collection (initially 1)
extern uint8_t g_GCCollectRequested;   // set by gc_collect; the next step collects even when not automatic
extern int32_t g_GCGenerationToCollect;
extern uint64_t g_GCTargetFrameTime;   // microseconds per step (initially 100)
extern uint8_t g_GCThreadedFreeingSetting; // copied into the threaded-freeing flag after each marking

// What the collector recorded about its work, for gc_get_stats.
struct GCGenerationStats
{
    bool recorded;          // set by the collector's last step
    int32_t objectsTouched;
    int32_t objectsCollected;
    int64_t traversalTime;  // microseconds
};
extern GCGenerationStats g_GCGenerationStats[5];
extern int32_t g_GCLastGeneration;   // the generation collected last (5: none)
extern uint64_t g_GCLastWorkTime;    // microseconds of the last collection
extern int64_t g_GCFrame;            // the collector's frame counter
