#pragma once
// The profiler sections that sprite drawing and the per-pixel tests run inside.
#include "core/Message_Box.h"
#include "vm/Profiler.h"

enum : uint32_t {
    SAMPLE_SPRITE_DRAW = PROFILE_SPRITE_DRAW,
    SAMPLE_SPRITE_DRAW_SIMPLE = PROFILE_SPRITE_DRAW_SIMPLE,
    SAMPLE_PRECISE_COLLISION = PROFILE_PRECISE_COLLISION,
};

struct SpriteProfilerSample : ProfilerScope
{
    explicit SpriteProfilerSample(uint32_t section) : ProfilerScope(PROFILE_SECTION, section) {}
};
