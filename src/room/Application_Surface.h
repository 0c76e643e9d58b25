#pragma once
// The application surface's switches as the room draw keeps them and the window code reads them:
// whether it is on, whether this frame draws through it, whether the window shows it with its
// aspect kept, and the room draw's screen scales. Its id and size are the run state's
// (game/Run_State.h).
#include <cstdint>

struct ApplicationSurfaceState
{
    uint8_t enabledRequested; // on unless the game turned it off
    uint8_t enabled;          // the switch as the current frame's draw took it
    uint8_t keepAspect;
    float screenScaleX, screenScaleY; // application-surface pixels per port unit; 1 by default
    int32_t savedWidth, savedHeight;  // the size it returns to when turned on again; -1 none
};

extern ApplicationSurfaceState g_ApplicationSurfaceState;
