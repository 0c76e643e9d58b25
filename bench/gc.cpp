// The collector's pause per frame step with a million live script objects and 10,000 new ones
// per 60 Hz frame (100 of them stored into old objects), and the throughput of a full collection.
// Each step is timed on the wall clock and on the main thread's processor clock: on a machine
// shared with other work the first also counts the time the thread waited to be scheduled.
// The live object count at its peak over the last quarter of the frames, against the peak over
// the rest, shows whether collection keeps up with allocation (the long run makes the case).
// In the probed run the rest of each frame goes to a probe of the machine itself instead of
// sleep: a fixed piece of work, timed over and over on the same thread. Its longest run, less its
// median, is the longest the machine held the thread up while it did no collection; a step that
// overran by about that much was held up too. (A thread kept busy also runs its steps on a
// processor kept awake, so the two runs' step times differ somewhat.)
// The dropped-struct rows make and drop 1,000 to 30,000 structs a frame with nothing else live:
// the pause of a step at a steady rate of garbage, and whether the sweeps keep up with it.

#include "Bench_Support.h"

#include "core/Memory_Manager.h"
#include "core/Frame_Timer.h"
#include "core/Timing.h"
#include "vm/GCObjectContainer.h"
#include "vm/GC_Main.h"
#include "vm/GC_Thread.h"
#include "vm/Object_Property.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <sys/resource.h>
#include <string>
#include <vector>

namespace
{
constexpr int kLiveObjects = 1000000;
constexpr int kNewPerFrame = 10000;
constexpr int kKeptPerFrame = 100;
constexpr int kFrameRate = 60;

ZqObjectBase* NewStruct()
{
    RValue v;
    RValue_NewStruct(&v);
    Struct_InitPrototype(&v);
    return v.pObj;
}

void Store(ZqObjectBase* owner, const char* name, ZqObjectBase* value)
{
    RValue v;
    v.pObj = value;
    v.flags = 0;
    v.kind = VALUE_OBJECT;
    SetVarRValue(owner, name, &v, RVF_DEFAULT_MEMBER);
}

// The global object with its container, then liveObjects live objects: a wide tree of structs
// under one global, promoted to the old generations as a running game's would be.
std::vector<ZqObjectBase*> MakeWorld(int liveObjects = kLiveObjects)
{
    GC_BeginGameDataLoad();
    g_pGlobalObject = AllocObject(0, static_cast<int32_t>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    GlobalObject_AddContainer(g_pGlobalObject);
    Struct_GetObjectPrototype();
    GC_EndGameDataLoad();
    std::vector<ZqObjectBase*> live;
    live.reserve(static_cast<size_t>(liveObjects));
    ZqObjectBase* root = NewStruct();
    Store(g_pGlobalObject, "world", root);
    live.push_back(root);
    static const char* kNames[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
    for (size_t parent = 0; live.size() < static_cast<size_t>(liveObjects); ++parent) {
        for (const char* name : kNames) {
            ZqObjectBase* child = NewStruct();
            Store(live[parent], name, child);
            live.push_back(child);
            if (live.size() >= static_cast<size_t>(liveObjects))
                break;
        }
    }
    for (int i = 0; i < 3; ++i)
        GC_Step(4);
    GC_WaitForFreeingThread();
    GC_ProcessFreeLists();
    return live;
}

void EndWorld()
{
    GC_Finish();
    GC_Collect();
    GC_Teardown();
}

int64_t ThreadCpuMicros()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// Page faults the calling thread has taken so far (a huge page counts as one).
long ThreadPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

double Largest(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

double Mean(const std::vector<double>& values)
{
    double sum = 0.0;
    for (double v : values)
        sum += v;
    return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    size_t index = static_cast<size_t>(p * static_cast<double>(values.size() - 1));
    return values[index];
}

// A fixed piece of work, a walk around a ring small enough to stay in the processor's caches
// (under a tenth of a millisecond here), run over and over until a time and timed each run.
class HoldUpProbe
{
public:
    HoldUpProbe() : m_next(kRingSize)
    {
        uint32_t seed = 777;
        std::vector<uint32_t> order(kRingSize);
        for (uint32_t i = 0; i < kRingSize; ++i)
            order[i] = i;
        for (uint32_t i = kRingSize - 1; i > 0; --i) {
            seed = seed * 1664525u + 1013904223u;
            std::swap(order[i], order[seed % (i + 1)]);
        }
        for (uint32_t i = 0; i < kRingSize; ++i)
            m_next[order[i]] = order[(i + 1) % kRingSize];
    }

    void RunUntil(int64_t end)
    {
        for (int64_t start = Timing_Time(); start < end;) {
            for (int k = 0; k < kStepsPerRun; ++k)
                m_at = m_next[m_at];
            int64_t now = Timing_Time();
            m_runs.push_back(static_cast<double>(now - start));
            start = now;
        }
    }

    double MedianRun() const { return Percentile(m_runs, 0.5); }
    double LongestHoldUp() const { return Largest(m_runs) - Percentile(m_runs, 0.5); }
    int HoldUpsOver(double micros) const
    {
        double median = Percentile(m_runs, 0.5);
        return static_cast<int>(std::count_if(m_runs.begin(), m_runs.end(), [&](double run) { return run - median > micros; }));
    }
    uint32_t Position() const { return m_at; }

private:
    static constexpr uint32_t kRingSize = 64 * 1024;
    static constexpr int kStepsPerRun = 20000;
    std::vector<uint32_t> m_next;
    std::vector<double> m_runs;
    uint32_t m_at = 0;
};

void BM_GC_FrameStep(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    const bool probed = state.range(1) != 0;
    std::vector<ZqObjectBase*> live = MakeWorld();
    int32_t peakLive = 0;
    int32_t lastQuarterPeakLive = 0;
    g_FrameTimer.SetFPS(kFrameRate);
    std::vector<double> young;
    std::vector<double> old;
    std::vector<double> youngCpu;
    std::vector<double> oldCpu;
    // The longest step of each generation's collections, and how many steps each took.
    double generationMax[GC_GENERATION_COUNT] = {};
    int generationSteps[GC_GENERATION_COUNT] = {};
    int stepsOver2ms = 0;
    // Steps in which the thread took a page fault: where a fault lands in a step, the step pays
    // for the system's clearing of the page (up to milliseconds for a huge page of fresh memory).
    int stepsFaulted = 0;
    HoldUpProbe probe;
    uint32_t seed = 12345;
    for (auto _ : state) {
        for (int frame = 0; frame < frames; ++frame) {
            int64_t frameStart = Timing_Time();
            for (int i = 0; i < kNewPerFrame; ++i) {
                ZqObjectBase* obj = NewStruct();
                if (i < kKeptPerFrame) {
                    seed = seed * 1664525u + 1013904223u;
                    Store(live[seed % live.size()], "fresh", obj);
                }
            }
            long faultsBefore = ThreadPageFaults();
            int64_t cpuStart = ThreadCpuMicros();
            int64_t start = Timing_Time();
            GC_Step(-1);
            int64_t end = Timing_Time();
            double cpu = static_cast<double>(ThreadCpuMicros() - cpuStart);
            if (ThreadPageFaults() != faultsBefore)
                ++stepsFaulted;
            double us = static_cast<double>(end - start);
            int32_t generation = GC_CollectionInProgress() ? GC_CollectionGeneration() : g_GCLastCollectedGeneration;
            (generation <= 1 ? young : old).push_back(us);
            (generation <= 1 ? youngCpu : oldCpu).push_back(cpu);
            if (us > 2000)
                ++stepsOver2ms;
            if (generation >= 0 && generation < GC_GENERATION_COUNT) {
                generationMax[generation] = std::max(generationMax[generation], us);
                ++generationSteps[generation];
            }
            int32_t& peak = frame < frames * 3 / 4 ? peakLive : lastQuarterPeakLive;
            peak = std::max(peak, ObjectSlotTable_Count());
            // The rest of the frame: the freeing thread works while the game does.
            int64_t frameEnd = frameStart + 1000000 / kFrameRate;
            if (probed)
                probe.RunUntil(frameEnd);
            else if (frameEnd > end)
                Timing_Sleep(frameEnd - end, false);
        }
    }
    state.counters["gen01_steps"] = static_cast<double>(young.size());
    state.counters["gen01_median_us"] = Percentile(young, 0.5);
    state.counters["gen01_p99_us"] = Percentile(young, 0.99);
    state.counters["gen01_max_us"] = Largest(young);
    state.counters["gen01_cpu_median_us"] = Percentile(youngCpu, 0.5);
    state.counters["gen01_cpu_p99_us"] = Percentile(youngCpu, 0.99);
    state.counters["gen01_cpu_max_us"] = Largest(youngCpu);
    state.counters["gen23_steps"] = static_cast<double>(old.size());
    state.counters["gen23_max_us"] = Largest(old);
    state.counters["gen23_cpu_max_us"] = Largest(oldCpu);
    for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) {
        if (generationSteps[g] == 0)
            continue;
        state.counters["gen" + std::to_string(g) + "_max_us"] = generationMax[g];
        state.counters["gen" + std::to_string(g) + "_steps"] = generationSteps[g];
    }
    state.counters["steps_over_2ms"] = stepsOver2ms;
    state.counters["steps_faulted"] = stepsFaulted;
    if (probed) {
        state.counters["machine_probe_run_us"] = probe.MedianRun();
        state.counters["machine_holdup_max_us"] = probe.LongestHoldUp();
        state.counters["machine_holdups_over_1ms"] = probe.HoldUpsOver(1000);
        benchmark::DoNotOptimize(probe.Position());
    }
    state.counters["peak_live"] = peakLive;
    state.counters["last_quarter_peak_live"] = lastQuarterPeakLive;
    EndWorld();
}

// The given number of structs made and dropped each 60 Hz frame, with no world but the global
// object and one struct: the mean and longest step, and the live count's peak over the last
// quarter of the frames against the rest (flat where the sweeps keep up with the garbage).
void BM_GC_DroppedStructs(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    const int perFrame = static_cast<int>(state.range(1));
    std::vector<ZqObjectBase*> live = MakeWorld(1);
    g_FrameTimer.SetFPS(kFrameRate);
    std::vector<double> steps;
    std::vector<double> stepsCpu;
    int32_t peakLive = 0;
    int32_t lastQuarterPeakLive = 0;
    for (auto _ : state) {
        for (int frame = 0; frame < frames; ++frame) {
            int64_t frameStart = Timing_Time();
            for (int i = 0; i < perFrame; ++i)
                NewStruct();
            int64_t cpuStart = ThreadCpuMicros();
            int64_t start = Timing_Time();
            GC_Step(-1);
            int64_t end = Timing_Time();
            steps.push_back(static_cast<double>(end - start));
            stepsCpu.push_back(static_cast<double>(ThreadCpuMicros() - cpuStart));
            int32_t& peak = frame < frames * 3 / 4 ? peakLive : lastQuarterPeakLive;
            peak = std::max(peak, ObjectSlotTable_Count());
            int64_t frameEnd = frameStart + 1000000 / kFrameRate;
            if (frameEnd > end)
                Timing_Sleep(frameEnd - end, false);
        }
    }
    state.counters["step_mean_us"] = Mean(steps);
    state.counters["step_median_us"] = Percentile(steps, 0.5);
    state.counters["step_p99_us"] = Percentile(steps, 0.99);
    state.counters["step_max_us"] = Largest(steps);
    state.counters["step_cpu_mean_us"] = Mean(stepsCpu);
    state.counters["step_cpu_max_us"] = Largest(stepsCpu);
    state.counters["peak_live"] = peakLive;
    state.counters["last_quarter_peak_live"] = lastQuarterPeakLive;
    EndWorld();
}

// The longest steps where a collection has far more to do than a frame's objects: heap structs
// live (a wide tree, old), perFrame structs made and dropped each 60 Hz frame, and at frame 60 a
// burst of structs made in one frame and kept (a room that makes its instances as it starts), or,
// with no burst, a collection of generation 3 asked for at frame 60 (the whole heap marked, swept
// and packed while the frames go on). Counters: the longest step before frame 60 and from it on,
// the steps from frame 60 on over 10 ms, the frames from frame 60 until the live count is back
// within three frames' objects of the heap and the burst (-1: not within the run), and the live
// count's peak from frame 60 on.
void BM_GC_LargeWork(benchmark::State& state)
{
    const int heap = static_cast<int>(state.range(0));
    const int perFrame = static_cast<int>(state.range(1));
    const int burst = static_cast<int>(state.range(2));
    const int frames = static_cast<int>(state.range(3));
    constexpr int kEventFrame = 60;
    std::vector<ZqObjectBase*> live = MakeWorld(heap);
    g_FrameTimer.SetFPS(kFrameRate);
    double longestBefore = 0, longestAfter = 0;
    int stepsOver10ms = 0, settledAt = -1;
    int32_t peakAfter = 0;
    ZqObjectBase* kept = nullptr;
    for (auto _ : state) {
        for (int frame = 0; frame < frames; ++frame) {
            const int64_t frameStart = Timing_Time();
            for (int i = 0; i < perFrame; ++i)
                NewStruct();
            if (frame == kEventFrame && burst > 0) {
                // A chain from one of the world's structs: every one of them stays.
                kept = NewStruct();
                Store(live[0], "burst", kept);
                for (int i = 1; i < burst; ++i) {
                    ZqObjectBase* next = NewStruct();
                    Store(kept, "next", next);
                    kept = next;
                }
            }
            if (frame == kEventFrame && burst == 0)
                g_GCNextGeneration = 3;
            const int64_t start = Timing_Time();
            GC_Step(-1);
            const double us = static_cast<double>(Timing_Time() - start);
            if (frame < kEventFrame) {
                longestBefore = std::max(longestBefore, us);
            } else {
                longestAfter = std::max(longestAfter, us);
                stepsOver10ms += us > 10000 ? 1 : 0;
                peakAfter = std::max(peakAfter, ObjectSlotTable_Count());
                if (settledAt < 0 && frame > kEventFrame && ObjectSlotTable_Count() < heap + burst + 3 * perFrame)
                    settledAt = frame - kEventFrame;
            }
            const int64_t frameEnd = frameStart + 1000000 / kFrameRate;
            const int64_t end = Timing_Time();
            if (frameEnd > end)
                Timing_Sleep(frameEnd - end, false);
        }
    }
    state.counters["longest_before_us"] = longestBefore;
    state.counters["longest_after_us"] = longestAfter;
    state.counters["steps_over_10ms"] = stepsOver10ms;
    state.counters["frames_to_settle"] = settledAt;
    state.counters["peak_live"] = peakAfter;
    EndWorld();
}

void BM_GC_FullCollection(benchmark::State& state)
{
    std::vector<ZqObjectBase*> live = MakeWorld();
    int64_t objects = 0;
    for (auto _ : state) {
        GC_Step(4);
        objects += ObjectSlotTable_Count();
    }
    state.counters["objects_per_second"] = benchmark::Counter(static_cast<double>(objects), benchmark::Counter::kIsRate);
    EndWorld();
}
}  // namespace

BENCHMARK(BM_GC_FrameStep)->Args({300, 0})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GC_FrameStep)->Name("BM_GC_FrameStep_LongRun")->Args({1800, 0})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GC_FrameStep)->Name("BM_GC_FrameStep_LongRunProbed")->Args({1800, 1})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GC_DroppedStructs)->ArgNames({"frames", "dropped"})->Args({600, 1000})->Args({600, 3000})->Args({600, 10000})->Args({600, 30000})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GC_LargeWork)->Name("BM_GC_BurstBesideAHeap")->ArgNames({"heap", "per_frame", "burst", "frames"})->Args({1000000, 1000, 1000000, 600})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GC_LargeWork)->Name("BM_GC_LargeHeapCollected")->ArgNames({"heap", "per_frame", "burst", "frames"})->Args({5000000, 20000, 0, 600})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GC_FullCollection)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
