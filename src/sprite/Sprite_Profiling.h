#pragma once
// The profiler samples that sprite drawing and the per-pixel tests run inside (category 6).
#include "core/Message_Box.h"
#include "gfx/Profiler.h"

enum : int {
    SAMPLE_SPRITE_DRAW = 40,
    SAMPLE_SPRITE_DRAW_SIMPLE = 41,
    SAMPLE_PRECISE_COLLISION = 42,
    SAMPLE_CATEGORY_DRAW = 6,
};

struct SpriteProfilerSample
{
    explicit SpriteProfilerSample(int name) { ProfilerBeginSample(name, SAMPLE_CATEGORY_DRAW); }
    ~SpriteProfilerSample() { ProfilerEndSample(); }
    SpriteProfilerSample(const SpriteProfilerSample&) = delete;
    SpriteProfilerSample& operator=(const SpriteProfilerSample&) = delete;
};
