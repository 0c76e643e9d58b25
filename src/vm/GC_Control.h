#pragma once
// What the gc_* built-ins reach of the collector: its control state (vm/GC_Main.h; the
// automatic-collection flag is the command line's g_GarbageCollection) and its statistics.
#include "shell/CommandLine.h"
#include "vm/GC_Main.h"

#include <cstdint>

// What the collector recorded about its work, for gc_get_stats.
struct GCGenerationStats
{
    bool recorded;          // set by the collector's last step
    int32_t objectsTouched;
    int32_t objectsCollected;
    int64_t traversalTime;  // microseconds
};
extern GCGenerationStats g_GCGenerationStats[5];
extern uint64_t g_GCLastWorkTime;    // microseconds of the last collection
