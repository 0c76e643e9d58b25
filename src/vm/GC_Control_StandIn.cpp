#include "vm/GC_Control.h"

// STAND-IN: the collector owns these values and its per-frame step reads them: a request
// collects generation 3 in one forced step, the target frame time bounds each step, and the
// threaded-freeing setting takes effect when a marking finishes.
uint8_t g_GCAutomatic = 1;
uint8_t g_GCCollectRequested = 0;
int32_t g_GCGenerationToCollect = 0;
uint64_t g_GCTargetFrameTime = 100;
uint8_t g_GCThreadedFreeingSetting = 1;

// STAND-IN: the collector fills these as it steps; until it records anything they stay empty.
GCGenerationStats g_GCGenerationStats[5] = {};
int32_t g_GCLastGeneration = 5;
uint64_t g_GCLastWorkTime = 0;
int64_t g_GCFrame = 0;
