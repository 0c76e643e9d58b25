#pragma once
// Scene begin and end, the present pass that puts the finished frame on the window, and the
// frame pacing against the display's vertical blank or by sleeping.
#include <cstdint>

extern uint8_t g_SceneBegun;
extern float g_RefreshRate;
extern float g_DwmRefreshRate;
extern int32_t g_PacingFps;
extern int32_t g_VsyncInterval;
extern uint8_t g_SleepTimingSelected;
extern uint8_t g_SleepTimingFallback;
extern int32_t g_DisplayResetCountdown;
extern int64_t g_LastWaitEnd;
extern int64_t g_PacingDebt;
extern int32_t g_VsyncWaitCount;
extern int64_t g_VsyncWaitTime;

int GraphicsBeginScene();
void GraphicsEndScene();
bool GraphicsPresent();
bool GraphicsWaitForFrame();

// Takes a refresh rate reported for the window's display; keeps the lower of the two sources
// unless they differ by more than 1 %.
void GraphicsUpdateRefreshRate(bool compositorKnown, float compositorRate, int modeFrequency);

// The vertical-blank wait ring: records one wait of the given length in microseconds and
// answers true when the waits have proved too slow (and pacing fell back to sleeping).
bool GraphicsRecordVblankWait(int64_t waitMicroseconds);
void GraphicsResetVblankRing();
