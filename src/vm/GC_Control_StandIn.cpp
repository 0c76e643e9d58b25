#include "vm/GC_Control.h"

// STAND-IN: the collector does not record per-generation statistics in this form yet, so
// gc_get_stats reports no generation and no work time.
GCGenerationStats g_GCGenerationStats[5] = {};
uint64_t g_GCLastWorkTime = 0;
