#pragma once
#include <atomic>
#include <cstdint>

// The runner's clock: microseconds since start-up, and sleeps that frame pacing can trust.

// Milliseconds before a precise sleep's target at which the timer stops and polling takes
// over (10 at load; the command line, "options.ini" and display_set_sleep_margin change it).
// The collector's freeing thread reads it for its own sleeps while the game may change it.
extern std::atomic<int32_t> g_SleepMargin;

// The longest single sleep, in microseconds.
constexpr int64_t TIMING_MAX_SLEEP = 3000000;

// Takes the clock's origin; called once per process by start-up.
void Timing_Init();
// Microseconds since Timing_Init; never goes backwards.
int64_t Timing_Time();
void Timing_Sleep(int64_t microseconds, bool precise);
// Nothing for less than 1 us; at most TIMING_MAX_SLEEP. Plain: one timer sleep. Precise: a
// timer sleep to g_SleepMargin before the target, then polling the clock while pumping window
// messages (core/Message_Pump.h) until the target (main thread only).
void Timing_SleepPrecise(int64_t microseconds, bool precise);

// What a sleep is built from: the real clock, timer and message pump for the runner;
// tests put a scripted clock in their place.
struct TimingSleepOps
{
    int64_t (*now)(void* pContext);
    void (*timerSleep)(void* pContext, int64_t microseconds);
    void (*pumpMessages)(void* pContext);
    void* pContext;
};

void Timing_SleepWith(int64_t microseconds, bool precise, int32_t sleepMarginMs, const TimingSleepOps& ops);
