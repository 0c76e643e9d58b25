// The profiler's text report: totals, then one line per built-in, code entry or section, with
// the samples of every caller merged and the most expensive first.
#include "vm/Profiler.h"
#include "vm/Profiler_State.h"

#include "vm/Code_Entry.h"
#include "vm/Code_Function.h"

#include "core/Console.h"
#include "core/Runner_State.h"

#include <algorithm>
#include <cstdarg>

namespace {

// Indexed by the id of a section key, so the order has to match the section ids. A name too few
// would leave a null entry for EntryName to join into a string.
constexpr const char* kSectionNames[PROFILE_SECTION_COUNT] = {
    "HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision",
    "HandleStep", "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists",
    "HandleAlarm", "HandleMouse", "HandleOther", "ParticleSystem_UpdateAll",
    "DrawRoom", "DrawTheRoom", "GraphicsFlush", "SpriteDraw",
    "SpriteDrawSimple", "SoundTick", "ProcessMessages", "Mainloop_Process",
    "RoomSpeedSync", "DoAStep", "RoundTrip", "ProfileCode",
    "TickDebugger", "Start_Frame", "End_Frame",
};

constexpr const char* kOsNames[] = {
    "Win32", "MacOSX", "PSP", "iOS", "Android", "Symbian", "Linux", "WindowsPhone", "Tizen",
    "Windows8Native", "WiiU", "3DS", "PSVita", "BB10", "PS4", "XboxOne", "PS3", "Xbox360",
    "Windows UWP",
};

struct MergedEntry
{
    uint32_t key;
    uint64_t calls;
    uint64_t totalTime;
};

void ProfilePrint(FILE* file, const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    // Text is cut at 1021 characters plus the terminator. The line end is added afterwards, so the
    // title line, whose format already ends in one, is followed by a blank line.
    vsnprintf(line, 1022, format, args);
    va_end(args);
    fputs(line, file);
    fputs("\n", file);
}

// Strictly greater, as sorting needs: equal times compare false both ways, and the stable sort
// keeps such entries in the order their keys were first met.
bool ProfileCompare(const MergedEntry& a, const MergedEntry& b)
{
    return a.totalTime > b.totalTime;
}

void CollectCodeNames(Profiler& p)
{
    p.codeNamesMade = true;
    // A negative count becomes 0 first, since as a size_t it would ask for an enormous list. Slots
    // that get no name stay empty, which EntryName treats as unknown.
    p.codeNames.assign(size_t(std::max(p.codeCount, 0)), std::string());
    for (const CCode* code = g_pFirstCode; code != nullptr; code = code->m_pNext)
        if (code->m_index >= 0 && code->m_index < p.codeCount && code->m_pName != nullptr)
            p.codeNames[size_t(code->m_index)] = code->m_pName;
}

std::string EntryName(const Profiler& p, uint32_t key)
{
    // Key 0x20000005 splits into category 2 and id 5. The id is checked against its category's
    // table before indexing, and a key that matches none gets the placeholder.
    const uint32_t category = key >> 28;
    const uint32_t id = key & 0x0FFFFFFFu;
    if (category == PROFILE_SECTION && id < PROFILE_SECTION_COUNT)
        return std::string("[") + kSectionNames[id] + "]";
    if (category == PROFILE_CODE && id < p.codeNames.size() && !p.codeNames[id].empty())
        return p.codeNames[id];
    if (category == PROFILE_BUILTIN && int64_t(id) < int64_t(p.builtinCount) && int64_t(id) < g_BuiltinCount)
        return g_BuiltinFunctions[id].m_name;
    return "<?>";
}

std::vector<MergedEntry> MergeByKey(const Profiler& p)
{
    std::vector<MergedEntry> merged;
    // Node 0, where currentNode starts, gets no line. A key met under two callers has two nodes: 3
    // calls in 1200 us and 1 call in 800 us merge to 4 calls in 2000 us.
    for (size_t i = 1; i < p.nodes.size(); ++i) {
        const ProfileNode& node = p.nodes[i];
        auto found = std::find_if(merged.begin(), merged.end(),
                                  [&](const MergedEntry& entry) { return entry.key == node.key; });
        if (found == merged.end())
            merged.push_back(MergedEntry{node.key, node.calls, node.totalTime});
        else {
            found->calls += node.calls;
            found->totalTime += node.totalTime;
        }
    }
    std::stable_sort(merged.begin(), merged.end(), ProfileCompare);
    return merged;
}

const char* OsName()
{
    // Without a hook the index is 6, Linux.
    const int type = g_ProfilerDumpHooks.osType ? g_ProfilerDumpHooks.osType() : 6;
    return type >= 0 && type < int(std::size(kOsNames)) ? kOsNames[type] : "?";
}

} // namespace

void ProfilerDump()
{
    Profiler& p = g_Profiler;
    g_pDebugConsole->Printf("Dumping profile data to %s\n", p.dumpFile.c_str());
    // The fclose at the end applies to a hook's stream too, so the hook must not close it itself.
    FILE* file = g_ProfilerDumpHooks.openFile ? g_ProfilerDumpHooks.openFile(p.dumpFile.c_str(), "w")
                                              : fopen(p.dumpFile.c_str(), "w");
    if (file == nullptr) {
        g_pDebugConsole->Printf("...FAILED to open file\n");
        return;
    }
    if (!p.codeNamesMade)
        CollectCodeNames(p);
    const std::vector<MergedEntry> merged = MergeByKey(p);
    // A run that profiled no frame divides by one, so the report still reads as numbers.
    const double frames = p.frameCount > 0 ? double(p.frameCount) : 1.0;
    const double frameMs = double(p.frameTotal) / 1000.0;
    ProfilePrint(file, "%s (%s)\n", g_pGameFileName ? g_pGameFileName : "", OsName());
    ProfilePrint(file, "%-30s %d", "Frame Count:", p.frameCount);
    ProfilePrint(file, "%-30s %d", "Frame total ms:", int(frameMs));
    ProfilePrint(file, "%-30s %.2f", "Average frame time(ms):", frameMs / frames);
    ProfilePrint(file, "%-30s %.2f", "Average step time(ms):", double(p.stepTotal) / 1000.0 / frames);
    ProfilePrint(file, "");
    ProfilePrint(file, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    for (const MergedEntry& entry : merged) {
        // With 2000 us, 4 calls and 10 frames the columns read 0.2 ms per frame, 0.5 ms per call
        // and 0.4 calls per frame. An entry without calls shows 0 per call.
        const float perFrame = float(double(entry.totalTime) / frames * 0.001);
        const float perCall = float(entry.calls ? double(entry.totalTime) / double(entry.calls) * 0.001 : 0.0);
        const float callsPerFrame = float(double(entry.calls) / frames);
        ProfilePrint(file, "%-50s %-12.3f %-12.3f %.3f", EntryName(p, entry.key).c_str(), double(perFrame),
                     double(perCall), double(callsPerFrame));
    }
    fclose(file);
}
