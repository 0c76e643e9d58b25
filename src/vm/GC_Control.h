#pragma once
// The collector's control values that scripts reach through the gc_* built-ins.
#include <cstdint>

extern uint8_t g_GCAutomatic;          // automatic collection (initially 1)
extern uint8_t g_GCCollectRequested;   // set by gc_collect; the next step collects even when not automatic
extern int32_t g_GCGenerationToCollect;
extern uint64_t g_GCTargetFrameTime;   // microseconds per step (initially 100)
extern uint8_t g_GCThreadedFreeingSetting; // copied into the threaded-freeing flag after each marking
