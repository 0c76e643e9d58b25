#pragma once
// The application surface's state as the window code reads it: whether it is on, whether the
// window shows it with its aspect kept, and its size with the room draw's screen scales.
#include <cstdint>

struct ApplicationSurfaceState
{
    int32_t id;
    uint8_t enabledRequested;
    uint8_t enabled;
    uint8_t drawToWindow;
    uint8_t keepAspect;
    int32_t width, height;
    int32_t rememberedWidth, rememberedHeight;
    float screenScaleX, screenScaleY; // set by the room draw; 1 by default
};

extern ApplicationSurfaceState g_ApplicationSurface;
