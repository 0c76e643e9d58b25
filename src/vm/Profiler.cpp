// The profiler's call tree: samples opened and closed around built-ins, code entries and engine
// sections, summed per tree node, and handed to the debugger in each status reply.
#include "vm/Profiler.h"
#include "vm/Profiler_State.h"

#include "vm/Code_Entry.h"
#include "vm/Code_Function.h"
#include "vm/Debug_Reply.h"

#include "core/Game_Data_Reader.h"
#include "core/Timing.h"

uint8_t g_ProfilerEnabled = 0;
Profiler g_Profiler;
ProfilerDumpHooks g_ProfilerDumpHooks;

namespace {

constexpr size_t kStackStep = 10;
constexpr size_t kFirstNodeCapacity = 128;
constexpr size_t kFirstRecordCapacity = 32768;

// The main loop's frame wait gives back what the profiler spent in the last profiled frame.
int64_t s_lastFrameOverhead = 0;

// Microseconds: Profiler_FrameEnd multiplies seconds by 1000000 to compare with it.
uint64_t Now()
{
    return uint64_t(Timing_Time());
}

// Node 0 is the root and must exist before a sample begins, since FindOrAddChild reads the current
// node without a check.
void ResetTree()
{
    g_Profiler.nodes.clear();
    if (g_Profiler.nodes.capacity() < kFirstNodeCapacity)
        g_Profiler.nodes.reserve(kFirstNodeCapacity);
    g_Profiler.nodes.push_back(ProfileNode{});
    g_Profiler.stack.clear();
    g_Profiler.currentNode = 0;
}

// Finds the child of the current node for this category and id, or appends it, so siblings stay in
// order of first use. Links are indices, because growing the vector moves the nodes; a negative
// index ends a list.
int32_t FindOrAddChild(uint32_t category, uint32_t id)
{
    // Category in the top four bits, id in the lower 28: category 6 with id 21 gives 0x60000015.
    const uint32_t key = (category << 28) | (id & 0x0FFFFFFFu);
    auto& nodes = g_Profiler.nodes;
    const int32_t parent = g_Profiler.currentNode;
    int32_t last = -1;
    for (int32_t at = nodes[size_t(parent)].firstChild; at >= 0; at = nodes[size_t(at)].nextSibling) {
        if (nodes[size_t(at)].key == key)
            return at;
        last = at;
    }
    if (nodes.size() + 1 >= nodes.capacity())
        nodes.reserve(nodes.capacity() * 2);
    ProfileNode node;
    node.key = key;
    nodes.push_back(node);
    const int32_t added = int32_t(nodes.size() - 1);
    if (last < 0)
        nodes[size_t(parent)].firstChild = added;
    else
        nodes[size_t(last)].nextSibling = added;
    return added;
}

void AppendFrameRecord(uint64_t frameTime)
{
    auto& records = g_Profiler.frameRecords;
    const size_t n = g_Profiler.nodes.size();
    // Three header values and three per node, so a tree of 4 nodes needs 15.
    const size_t need = 3 * n + 3;
    if (records.capacity() - records.size() < need) {
        size_t capacity = records.capacity() * 2;
        // Doubling relies on the capacity reserved by Profiler_Init; from zero it would never
        // grow.
        while (capacity - records.size() < need)
            capacity *= 2;
        records.reserve(capacity);
    }
    records.push_back(int32_t(frameTime));
    records.push_back(int32_t(g_Profiler.stepTime));
    records.push_back(int32_t(n));
    // With the root alone, the record is just its header.
    if (n <= 1)
        return;
    for (ProfileNode& node : g_Profiler.nodes) {
        records.push_back(int32_t(node.Category() * 100000u + node.Id()));
        records.push_back(node.frameTime);
        // Cleared so that each record covers one frame, while totalTime runs on until the tree is
        // reset.
        node.frameTime = 0;
        // Two 16-bit links in one value: sibling 5 and child 2 give 0x00050002, and a link of -1
        // becomes 0xFFFF.
        records.push_back(int32_t((uint32_t(node.nextSibling) << 16) | (uint32_t(node.firstChild) & 0xFFFFu)));
    }
}

} // namespace

// Starts from a blank state, so earlier results are lost. With a dump file profiling is requested
// at once; without one it waits for Profiler_SetEnabled. Either way it begins at the next
// Profiler_FrameBegin.
void Profiler_Init(const char* dumpFile, int32_t dumpSeconds)
{
    Profiler& p = g_Profiler;
    p = Profiler{};
    p.dumpMode = dumpFile != nullptr;
    p.frameRecordsOn = dumpFile == nullptr && !g_IsVersion2Data;
    p.initialised = true;
    p.dumpInterval = dumpSeconds;
    p.stack.reserve(kStackStep);
    p.builtinCount = g_BuiltinCount;
    p.codeCount = g_CodeCount;
    g_ProfilerEnabled = 0;
    ResetTree();
    if (p.frameRecordsOn)
        p.frameRecords.reserve(kFirstRecordCapacity);
    if (p.dumpMode) {
        p.enabledRequest = true;
        p.dumpFile = dumpFile;
        // A bare name lands in the save area, where a sandboxed game may write.
        if (p.dumpFile.find('/') == std::string::npos && g_ProfilerDumpHooks.resolveSavePath)
            p.dumpFile = g_ProfilerDumpHooks.resolveSavePath(dumpFile);
    }
}

void Profiler_FrameBegin()
{
    Profiler& p = g_Profiler;
    if (!p.initialised || !p.enabledRequest || p.paused) {
        g_ProfilerEnabled = 0;
        // Zero marks that no earlier frame was timed, so the gap while profiling was off is not
        // added to wallTotal.
        p.frameStart = 0;
        s_lastFrameOverhead = 0;
        return;
    }
    g_ProfilerEnabled = 1;
    p.inFrame = true;
    // Saved before the reset below, as the frame wait reads it during the new frame.
    s_lastFrameOverhead = int64_t(p.overhead);
    p.overhead = 0;
    p.stack.clear();
    p.currentNode = 0;
    const uint64_t t = Now();
    if (p.frameStart != 0)
        p.wallTotal += t - p.frameStart;
    p.frameStart = t;
}

void ProfilerBeginSample(uint32_t category, uint32_t id)
{
    Profiler& p = g_Profiler;
    if (!p.initialised)
        return;
    const uint64_t t0 = Now();
    const int32_t node = FindOrAddChild(category, id);
    p.currentNode = node;
    if (p.stack.size() == p.stack.capacity())
        p.stack.reserve(p.stack.capacity() + kStackStep);
    p.stack.push_back(ProfileSample{category, id, node, 0});
    // Read after the push, so the bookkeeping counts as overhead. Taking the overhead off the
    // start puts it on a clock without profiler cost: from t0 100 to t1 103 with no earlier
    // overhead, start is 100. An end at 150 gives 150 - (3 + 100) = 47, or 45 if a nested begin
    // cost 2 more.
    const uint64_t t1 = Now();
    p.overhead += t1 - t0;
    p.stack.back().start = t1 - p.overhead;
}

void ProfilerEndSample()
{
    Profiler& p = g_Profiler;
    const uint32_t t = uint32_t(Now());
    if (p.stack.empty())
        return;
    const ProfileSample sample = p.stack.back();
    p.stack.pop_back();
    // Unsigned 32-bit arithmetic wraps, so the difference stays right for samples under about 71
    // minutes. A parent's time includes its children's.
    const uint32_t elapsed = t - (uint32_t(p.overhead) + uint32_t(sample.start));
    ProfileNode& node = p.nodes[size_t(sample.node)];
    node.calls += 1;
    node.totalTime += elapsed;
    node.frameTime += int32_t(elapsed);
    p.currentNode = p.stack.empty() ? 0 : p.stack.back().node;
}

void Profiler_StepBegin()
{
    Profiler& p = g_Profiler;
    // Step and frame must share one overhead count, so Profiler_StepEnd has to come before the
    // next Profiler_FrameBegin resets it. Begun at 1000 with overhead 10 and ended at 1500 with
    // 60, a step lasts 1500 - 60 - 990 = 450.
    p.stepStart = Now() - p.overhead;
    p.stepTime = 0;
    ProfilerBeginSample(PROFILE_SECTION, PROFILE_DO_A_STEP);
}

void Profiler_StepEnd()
{
    Profiler& p = g_Profiler;
    ProfilerEndSample();
    p.stepTime = Now() - p.overhead - p.stepStart;
    p.stepTotal += p.stepTime;
}

void Profiler_FrameEnd()
{
    Profiler& p = g_Profiler;
    // Cleared even if profiling was switched off during the frame; otherwise
    // ProfilerSendToDebugger would keep answering zero.
    p.inFrame = false;
    if (!g_ProfilerEnabled)
        return;
    p.frameCount += 1;
    const uint64_t frameTime = Now() - p.frameStart - p.overhead;
    p.frameTotal += frameTime;
    if (p.frameRecordsOn)
        AppendFrameRecord(frameTime);
    if (p.dumpMode && p.dumpInterval >= 1) {
        // The first profiled frame only starts the interval.
        if (p.lastDump == 0)
            p.lastDump = Now();
        if (Now() - p.lastDump > uint64_t(p.dumpInterval) * 1000000u) {
            ProfilerDump();
            // Read again after the dump, so the time spent writing it does not shorten the next
            // interval.
            p.lastDump = Now();
        }
    }
}

// Switching off acts at once, while switching on waits for Profiler_FrameBegin, so a frame is not
// profiled from its middle.
void Profiler_SetEnabled(bool enabled)
{
    g_Profiler.enabledRequest = enabled;
    if (!enabled)
        g_ProfilerEnabled = 0;
}

// Leaves enabledRequest alone, so profiling resumes by itself once the pause ends.
void Profiler_SetPaused(bool paused)
{
    g_Profiler.paused = paused;
    if (paused)
        g_ProfilerEnabled = 0;
}

int64_t Profiler_LastFrameOverhead()
{
    return s_lastFrameOverhead;
}

// Sends what has gathered since the last reply and then starts afresh. It answers a lone zero
// inside a frame, because open samples hold node indices that ResetTree would invalidate.
void ProfilerSendToDebugger(DebugReply& reply)
{
    Profiler& p = g_Profiler;
    if (p.inFrame || p.frameCount == 0 || !p.initialised) {
        reply.I32(0);
        return;
    }
    reply.I32(p.frameCount);
    // Microseconds to milliseconds: 16667 is sent as 16.667.
    reply.F32(float(double(p.frameTotal) / 1000.0));
    reply.F32(float(double(p.stepTotal) / 1000.0));
    reply.F32(float(double(p.wallTotal) / 1000.0));
    const int32_t count = int32_t(p.nodes.size());
    reply.I32(count);
    if (count > 1) {
        for (const ProfileNode& node : p.nodes) {
            reply.U32(node.Category() * 100000u + node.Id());
            reply.U32(uint32_t(node.calls));
            reply.U32(uint32_t(node.totalTime));
            reply.I32(node.firstChild);
            reply.I32(node.nextSibling);
        }
    }
    if (p.frameRecordsOn) {
        reply.U32(1);
        reply.Raw(p.frameRecords.data(), p.frameRecords.size() * sizeof(int32_t));
        p.frameRecords.clear();
    } else {
        reply.U32(0);
    }
    p.frameCount = 0;
    p.frameTotal = p.stepTotal = p.wallTotal = 0;
    ResetTree();
}

// Writes the last report, so it must run before Profiler_Free clears the tree and the file name.
void Profiler_Finish()
{
    const Profiler& p = g_Profiler;
    if (p.initialised && p.dumpMode && !p.dumpFile.empty())
        ProfilerDump();
}

void Profiler_Free()
{
    if (!g_Profiler.initialised)
        return;
    g_Profiler = Profiler{};
    g_ProfilerEnabled = 0;
}
