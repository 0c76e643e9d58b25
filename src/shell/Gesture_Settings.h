#pragma once
// The thresholds of gesture recognition: process-wide, set by the gesture built-ins and never
// reset during a run.
#include <cstdint>

struct GestureSettings
{
    int64_t dragTime = 160000;     // microseconds a still press waits before it becomes a drag
    float dragDistance = 0.1f;     // inches moved in one frame that make a press a drag
    float flickSpeed = 2.0f;       // inches per second at release that make a drag a flick
    int64_t doubleTapTime = 100000;
    float doubleTapDistance = 0.1f;
    float pinchDistance = 0.1f;
    float pinchAngleTowards = 45.0f; // degrees
    float pinchAngleAway = 45.0f;
    float pinchOppositionAngle = 45.0f; // no built-in sets it
    int64_t rotateTime = 160000;
    float rotateAngle = 5.0f;
    bool tapCount = true;
};
extern GestureSettings g_GestureSettings;
