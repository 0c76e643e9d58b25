#pragma once
// "GC Thread": finishes the dead objects that a sweep hands over (slots, property maps) while the
// main thread goes on, and leaves every release that touches main-thread state (strings, arrays,
// owned pointees, value cells, object pools) for GC_ProcessFreeLists. The two threads share only
// the dead-object list and the deferred-release record, published through the requested and done
// pass counters: the main thread touches neither while done < requested.

#include "vm/ZqObjectBase.h"

#include <cstdint>

struct Thread;

// Makes and starts the thread when none exists.
void GC_StartThread();
uint32_t GC_ThreadProc(Thread* thread);
// Asks the thread to quit and waits for it (shutdown).
void GC_StopThread();
bool GC_ThreadExists();

// Main thread: the sweep's dead objects, handed over with GC_HandOverDeadObjects.
void GC_AddDeadObject(ZqObjectBase* obj);
int32_t GC_DeadObjectCount();
// Publishes the list as one pass; an empty list only zeroes the last work time.
void GC_HandOverDeadObjects();
bool GC_FreeingPassPending();
// Busy-waits until the thread has finished every requested pass.
void GC_WaitForFreeingThread();
// Main thread, after waiting: finished objects to their kinds' pools, deferred values released,
// arrays deleted, cells given back; every shared list emptied.
void GC_ProcessFreeLists();
// Frees the shared lists' storage (shutdown, after the thread stopped).
void GC_FreeThreadLists();

int32_t GC_PassesRequested();
int32_t GC_PassesDone();
// Microseconds the thread's last loop iteration worked ("collection_time" of gc_get_stats).
int32_t GC_LastWorkTime();
// The frame rate the thread paces itself by; the main thread publishes it each step.
void GC_PublishFrameRate(double fps);
