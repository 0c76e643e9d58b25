#pragma once
// The application surface's state as the window code reads it: whether it is on, whether the
// window shows it with its aspect kept, and the room draw's screen scales. Its id and size are
// the run state's (game/Run_State.h).
#include <cstdint>

struct ApplicationSurfaceState
{
    uint8_t enabledRequested;
    uint8_t enabled;
    uint8_t drawToWindow;
    uint8_t keepAspect;
    float screenScaleX, screenScaleY; // set by the room draw; 1 by default
};

extern ApplicationSurfaceState g_ApplicationSurfaceState;
