#include "vm/GC_Thread.h"

#include "core/Memory_Mapped.h"
#include "core/Thread.h"
#include "core/Timing.h"
#include "vm/GC_Object.h"

#include <atomic>
#include <thread>

namespace {
constexpr int64_t MAX_INTERVAL = 40000;
constexpr double SLEEP_SHARE = 0.7;
constexpr double SLEEP_SMOOTHING = 0.02;

struct Handover {
    // Written by the main thread only while no pass is pending; read by the thread during one.
    ZqObjectBase** dead = nullptr;
    int32_t deadCount = 0;
    int32_t deadCapacity = 0;
    int32_t passCount = 0;
    // Written by the thread during a pass; read and emptied by the main thread after it.
    DeferredFreeList deferred;
    std::atomic<int32_t> requested{0};
    std::atomic<int32_t> done{0};
    std::atomic<int32_t> lastWorkTime{0};
    std::atomic<double> fps{30.0};
};

Handover& Shared()
{
    static Handover handover;
    return handover;
}

Thread* g_pGCThread = nullptr;

constexpr int32_t DEAD_LIST_MIN_CAPACITY = 4096;

// The dead list lives in reserved address space (see core/Memory_Mapped.h): a sweep spread over
// steps adds to it a little at a time, and growing it never copies hundreds of thousands of
// entries inside one step. Once touched, its pages stay for the next sweeps.
void GrowDeadList(Handover& h)
{
    MappedArray_Double(h.dead, h.deadCapacity, DEAD_LIST_MIN_CAPACITY);
}

void FinishDeadObject(ZqObjectBase* obj, DeferredFreeList* list)
{
    // Kinds 0, 2, 3 and 4 land on their kind's finished list; the rest delete themselves.
    GC_FreeObjectDeferred(obj, false, list);
}

int64_t FramePeriod(const Handover& h)
{
    const double fps = h.fps.load(std::memory_order_relaxed);
    // A game's speed comes from its file as any float: a rate of more than a frame a microsecond
    // (infinity too) has a period of 0, and is not made a whole number that it may not fit.
    if (fps > 1000000.0)
        return 0;
    int64_t rate = static_cast<int64_t>(fps);
    if (rate < 2)
        rate = 1;
    return 1000000 / rate;
}
}  // namespace

uint32_t GC_ThreadProc(Thread* thread)
{
    Handover& h = Shared();
    bool first = true;
    bool firstSleep = true;
    int64_t previousStart = 0;
    int64_t previousSleep = 0;
    int64_t deadline = 0;
    while (!thread->ShouldQuit()) {
        int64_t now = Timing_Time();
        bool pending = h.done.load(std::memory_order_relaxed) < h.requested.load(std::memory_order_acquire);
        if (!first) {
            int64_t period = FramePeriod(h);
            int64_t sinceLast = now - previousStart;
            int64_t interval = (!pending || sinceLast >= period) ? period : sinceLast;
            if (interval > MAX_INTERVAL)
                interval = MAX_INTERVAL;
            deadline = now + interval;
        }
        previousStart = now;
        if (pending) {
            for (int32_t i = 0; i < h.passCount; ++i)
                FinishDeadObject(h.dead[i], &h.deferred);
            h.done.fetch_add(1, std::memory_order_release);
        }
        if (!first) {
            int64_t clock = Timing_Time();
            h.lastWorkTime.store(static_cast<int32_t>(clock - now), std::memory_order_relaxed);
            double remaining = static_cast<double>(deadline - clock);
            int64_t sleep = 0;
            if (!firstSleep) {
                if (static_cast<double>(previousSleep) > remaining * SLEEP_SHARE)
                    sleep = static_cast<int64_t>(remaining * SLEEP_SHARE);
                else
                    sleep = previousSleep + static_cast<int64_t>((remaining - static_cast<double>(previousSleep)) * SLEEP_SMOOTHING);
            }
            if (sleep < 0)
                sleep = 0;
            firstSleep = false;
            Timing_Sleep(sleep, false);
            previousSleep = sleep;
        } else {
            // The first round has no period to pace by yet; give the processor back all the same.
            std::this_thread::yield();
        }
        first = false;
    }
    return 0;
}

void GC_StartThread()
{
    if (g_pGCThread)
        return;
    g_pGCThread = new Thread();
    if (!g_pGCThread->Start(GC_ThreadProc, nullptr, "GC Thread", 1)) {
        // Without the thread every dead object is released on the main thread.
        delete g_pGCThread;
        g_pGCThread = nullptr;
    }
}

void GC_StopThread()
{
    if (!g_pGCThread)
        return;
    GC_WaitForFreeingThread();
    g_pGCThread->Stop();
    delete g_pGCThread;
    g_pGCThread = nullptr;
}

bool GC_ThreadExists() { return g_pGCThread != nullptr; }

void GC_AddDeadObject(ZqObjectBase* obj)
{
    Handover& h = Shared();
    if (h.deadCount >= h.deadCapacity)
        GrowDeadList(h);
    h.dead[h.deadCount++] = obj;
}

int32_t GC_DeadObjectCount() { return Shared().deadCount; }

void GC_HandOverDeadObjects()
{
    Handover& h = Shared();
    if (h.deadCount == 0) {
        h.lastWorkTime.store(0, std::memory_order_relaxed);
        return;
    }
    if (!g_pGCThread) {
        // No thread to hand to: the pass runs here.
        for (int32_t i = 0; i < h.deadCount; ++i)
            FinishDeadObject(h.dead[i], &h.deferred);
        GC_ProcessFreeLists();
        return;
    }
    h.passCount = h.deadCount;
    h.requested.fetch_add(1, std::memory_order_release);
}

bool GC_FreeingPassPending()
{
    Handover& h = Shared();
    return h.done.load(std::memory_order_acquire) < h.requested.load(std::memory_order_relaxed);
}

void GC_WaitForFreeingThread()
{
    while (GC_FreeingPassPending())
        std::this_thread::yield();
}

void GC_ProcessFreeLists()
{
    Handover& h = Shared();
    ObjectPool_MovePending();
    h.deferred.Drain();
    h.deadCount = 0;
    h.passCount = 0;
}

void GC_FreeThreadLists()
{
    Handover& h = Shared();
    GC_ProcessFreeLists();
    h.deferred.Release();
    MappedArray_Free(h.dead);
    h.dead = nullptr;
    h.deadCapacity = 0;
}

int32_t GC_PassesRequested() { return Shared().requested.load(std::memory_order_relaxed); }
int32_t GC_PassesDone() { return Shared().done.load(std::memory_order_acquire); }
int32_t GC_LastWorkTime() { return Shared().lastWorkTime.load(std::memory_order_relaxed); }
void GC_PublishFrameRate(double fps) { Shared().fps.store(fps, std::memory_order_relaxed); }
