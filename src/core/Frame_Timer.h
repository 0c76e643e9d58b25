#pragma once
#include <cstdint>

// Game time in microseconds. With a target frame rate every Advance moves the time on by
// exactly one frame period, however long the frame really took; without one it follows the
// runner's clock (Timing_Time).
struct FrameTimer
{
    // Target rate above 0: that rate; else 1,000,000 / delta when delta is above 0; else 30.
    double GetFPS() const;
    // Counters to 0, not paused; the last time is the clock now with a target rate, else 0.
    void Reset();
    // Stores the target rate (0 or less: none) and resets.
    void SetFPS(double rate);
    // One frame: the new time, delta from the last one, total grows by delta unless paused.
    void Advance();

    int64_t total = 0;          // microseconds accumulated while not paused
    int64_t lastTime = 0;       // clock value of the last advance
    uint8_t paused = 0;
    double targetFPS = 0.0;     // frames per second; 0 or less means none
    int64_t delta = 0;          // microseconds between the last two advances
};

extern FrameTimer g_FrameTimer;
