// Debug output, game speed, collector control and release-mode built-ins.
#include "shell/Function_Misc_Routines.h"
#include "vm/Remote_Debugger.h"

#include "core/Frame_Timer.h"
#include "core/Memory_Manager.h"
#include "core/Game_Data.h"
#include "game/Game_Header.h"
#include "shell/CommandLine.h"
#include "core/Console.h"
#include "shell/Runner.h"
#include "vm/Builtin_Args.h"
#include "vm/Function_Math.h"
#include "vm/Function_Table.h"
#include "vm/GC_Control.h"
#include "vm/GC_Object.h"
#include "vm/Object_Property.h"
#include "vm/RuntimeError.h"
#include "vm/VM_Exec.h"

#include <cstring>
#include <string>

// Switched by debug_event: VMBadRefsIgnore sets it and VMBadRefsCrash clears it.
uint8_t g_IgnoreBadReferences = 0;
// Set by the debug_event word BreakOnError; no word in that list clears it.
uint8_t g_BreakOnError = 0;

namespace {

using Args = RValue*;

// Texts for the remote debugger, when the game is built for debugging.
void ForwardToDebugger(const char* text)
{
    if (Header_DebuggerNotesOn())
        Debug_LogEvent(1, "%s", text);
}

// Writes a value to the console as text and then passes the whole text, not the pieces, to the
// debugger.
void F_ShowDebugMessage(RValue&, CInstance*, CInstance*, int, Args a)
{
    // Declared outside the branch because text may point into it until the end of the routine.
    std::string converted;
    const char* text;
    if (RValue_Kind(&a[0]) == VALUE_STRING) {
        text = RValue_GetString(&a[0]);
    } else {
        converted = VM_ValueText(&a[0]);
        text = converted.c_str();
    }
    if (text == nullptr)
        text = "";
    size_t length = std::strlen(text);
    // The console writes at most 1024 bytes at a time: a longer text goes in 1023-byte pieces.
    if (length <= 1024) {
        g_pErrorConsole->Printf("%s\n", text);
    } else {
        // Counts the full pieces before the last one. Subtracting 1 keeps the last piece from
        // being empty: 2046 bytes give 1 full piece and a tail of 1023, while 2047 give 2 and a
        // tail of 1. The tail alone carries the line break.
        size_t pieces = (length - 1) / 1023;
        char piece[1024];
        for (size_t i = 0; i < pieces; ++i) {
            std::memcpy(piece, text + i * 1023, 1023);
            piece[1023] = '\0';
            g_pErrorConsole->Printf("%s", piece);
        }
        g_pErrorConsole->Printf("%s\n", text + pieces * 1023);
    }
    ForwardToDebugger(text);
}

// Changes one bit and leaves the other overlay flags as they are.
void F_ShowDebugOverlay(RValue&, CInstance*, CInstance*, int, Args a)
{
    constexpr int kFrameRateDisplay = 0x02;
    if (ZqGB(a, 0))
        g_DebugOverlayFlags |= kFrameRateDisplay;
    else
        g_DebugOverlayFlags &= ~kFrameRateDisplay;
}

// Type 0 answers in frames per second, any other type in microseconds per frame: 50 frames per
// second read as 20000. Without a positive target the answer is 0, which also keeps the division
// below from being reached.
void F_GameGetSpeed(RValue& r, CInstance*, CInstance*, int, Args a)
{
    int32_t type = ZqGI32(a, 0);
    RValue_SetReal(&r, 0.0);
    if (!(g_FrameTimer.targetFPS > 0.0))
        return;
    double fps = g_FrameTimer.GetFPS();
    RValue_SetReal(&r, type == 0 ? fps : 1000000.0 / fps);
}

void F_GameSetSpeed(RValue&, CInstance*, CInstance*, int, Args a)
{
    double value = ZqGR(a, 0);
    int32_t type = ZqGI32(a, 1);
    if (value < 0.0) {
        RuntimeError("game_set_speed() - game time can't run backwards");
        return;
    }
    // Zero is handled first, for any type, so that the microsecond branch cannot divide by it. For
    // type 1 a value of 20000 sets 50 frames per second. A positive value with a type other than 0
    // or 1 changes nothing.
    if (value == 0.0)
        g_FrameTimer.SetFPS(0.0);
    else if (type == 0)
        g_FrameTimer.SetFPS(value);
    else if (type == 1)
        g_FrameTimer.SetFPS(1000000.0 / value);
}

// A command word and how many of its leading characters must match. DumpMemory compares 6, so a
// text starting with "DumpMe" is enough, and whatever follows the compared part is ignored.
struct DebugWord
{
    const char* word;
    size_t compared;
};

void StoreInt64(ZqObjectBase* obj, const char* name, int64_t n)
{
    RValue v;
    v.v64 = n;
    v.flags = 0;
    v.kind = VALUE_INT64;
    PutValue(obj, &v, name, false);
}

// The user pointer is the result struct handed to DumpTotal; each reported key becomes a field
// holding its bytes.
void DumpCallback(void* user, const char* key, int64_t bytes)
{
    StoreInt64(static_cast<ZqObjectBase*>(user), key, bytes);
}

// Logs the text, runs the command it starts with, if there is one, and returns a struct. Only
// DumpMemory and ResourceCounts are given that struct to fill. An unknown text is still logged and
// forwarded.
void F_DebugEvent(RValue& r, CInstance*, CInstance*, int, Args a)
{
    const char* text = ZqGS(a, 0);
    if (text == nullptr)
        text = "";
    MemoryManager::LogEvent("%s", text);
    // Built before the command runs, because two of the commands write into it.
    r.pObj = AllocObject(0, static_cast<int32_t>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    r.flags = 0;
    r.kind = VALUE_OBJECT;
    Struct_InitPrototype(&r);
    static const DebugWord kWords[] = {
        {"DumpMemory", 6}, {"VMTraceOn", 9}, {"VMTraceOff", 10}, {"VMBadRefsIgnore", 15}, {"VMBadRefsCrash", 14},
        {"MultithreadGCOn", 15}, {"MultithreadGCOff", 15}, {"OutputDebugOn", 13}, {"OutputDebugOff", 14},
        {"BreakOnError", 12}, {"ResourceCounts", 14},
    };
    int match = -1;
    for (int i = 0; i < static_cast<int>(std::size(kWords)) && match < 0; ++i)
        if (std::strncmp(text, kWords[i].word, kWords[i].compared) == 0)
            match = i;
    // The case numbers are positions in kWords, so adding or moving a word there means renumbering
    // here.
    switch (match) {
    case 0: MemoryManager::DumpTotal(DumpCallback, r.pObj); break;
    case 1: g_VMTrace = true; break;
    case 2: g_VMTrace = false; break;
    case 3: g_IgnoreBadReferences = 1; break;
    case 4: g_IgnoreBadReferences = 0; break;
    case 5: g_GCThreadedFreeingSetting = true; break;
    case 6: g_GCThreadedFreeingSetting = false; break;
    case 7: g_OutputDebugString = true; break;
    case 8: g_OutputDebugString = false; break;
    case 9: g_BreakOnError = 1; break;
    case 10: Debug_ResourceCounts(r.pObj); break;
    default: break;
    }
    ForwardToDebugger(text);
}

// Only leaves a request in the collector's globals; no collection runs inside this call.
void F_GCCollect(RValue&, CInstance*, CInstance*, int, Args)
{
    g_GCCollectRequested = true;
    g_GCNextGeneration = 3;
}

void F_GCEnable(RValue&, CInstance*, CInstance*, int, Args a) { g_GarbageCollection = ZqGB(a, 0); }
void F_GCIsEnabled(RValue& r, CInstance*, CInstance*, int, Args) { RValue_SetReal(&r, g_GarbageCollection ? 1.0 : 0.0); }

void F_GCTargetFrameTime(RValue&, CInstance*, CInstance*, int, Args a)
{
    int64_t micros = ArgAsInt64(a, 0);
    // A negative time becomes 0, since the cast to unsigned would turn it into a huge one.
    g_GCTargetFrameTime = micros < 0 ? 0 : static_cast<uint64_t>(micros);
}

void F_GCGetTargetFrameTime(RValue& r, CInstance*, CInstance*, int, Args)
{
    r.v64 = static_cast<int64_t>(g_GCTargetFrameTime);
    r.flags = 0;
    r.kind = VALUE_INT64;
}

void PutNumber(ZqObjectBase* obj, const char* name, double d)
{
    RValue v;
    RValue_SetReal(&v, d);
    PutValue(obj, &v, name, false);
}

// Counts the live objects by generation, then builds a struct with those counts and the figures of
// the last collection. The count comes before the struct is allocated, so the struct is not in it.
void F_GCGetStats(RValue& r, CInstance*, CInstance*, int, Args)
{
    double perGeneration[5] = {};
    int32_t total = ObjectSlotTable_Count();
    int32_t seen = 0;
    // Slots can be empty, so the walk runs over the capacity but stops once as many objects were
    // seen as the table reports.
    for (int32_t i = 0; i < ObjectSlotTable_Capacity() && seen < total; ++i) {
        ZqObjectBase* obj = ObjectSlotTable_Get(i);
        if (obj == nullptr)
            continue;
        ++seen;
        int32_t generation = GC_Generation(obj);
        // An object with a generation outside 0 to 4 is left out of the counts, which also keeps
        // the index inside the array.
        if (generation >= 0 && generation < 5)
            perGeneration[generation] += 1.0;
    }
    r.pObj = AllocObject(0, static_cast<int32_t>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    r.flags = 0;
    r.kind = VALUE_OBJECT;
    Struct_InitPrototype(&r);
    ZqObjectBase* stats = r.pObj;
    ContextStackScope owner(stats);
    int32_t g = g_GCLastCollectedGeneration;
    // A step that ended without finishing a collection recorded nothing.
    const GCGeneration* last = g >= 0 && g < GC_GENERATION_COUNT && g_GCCollectionFinished ? &g_GCGenerations[g] : nullptr;
    PutNumber(stats, "objects_touched", last ? last->m_lastTouched : 0);
    PutNumber(stats, "objects_collected", last ? last->m_lastFreed : 0);
    PutNumber(stats, "traversal_time", last ? static_cast<double>(last->m_time) : 0);
    PutNumber(stats, "collection_time", static_cast<double>(static_cast<uint32_t>(GC_LastWorkTime())));
    PutNumber(stats, "gc_frame", static_cast<double>(g_GCFrame));
    // Reported even when no finished collection is available and the fields taken from it read 0.
    PutNumber(stats, "generation_collected", g);
    PutNumber(stats, "num_generations", 5);
    RValue counts;
    RValue_SetUndefined(&counts);
    CreateRealArray(&counts, 5, perGeneration[0], perGeneration[1], perGeneration[2], perGeneration[3],
                    perGeneration[4]);
    PutValue(stats, &counts, "num_objects_in_generation", false);
    RValue_Free(&counts);
}

void F_TqlReleaseMode(RValue&, CInstance*, CInstance*, int, Args a)
{
    // Numbers below 0.5 ask for the checked mode: 0 turns release mode off, while 0.5 and 1 turn
    // it on.
    const bool checked = ZqGR(a, 0) < 0.5;
    SetReleaseMode(!checked);
}

constexpr BuiltinRoutine kRoutines[] = {
    {"gc_get_stats", F_GCGetStats}, {"show_debug_overlay", F_ShowDebugOverlay},
    {"show_debug_message", F_ShowDebugMessage}, {"debug_event", F_DebugEvent}, {"gc_collect", F_GCCollect},
    {"gc_enable", F_GCEnable}, {"gc_is_enabled", F_GCIsEnabled}, {"gc_target_frame_time", F_GCTargetFrameTime},
    {"gc_get_target_frame_time", F_GCGetTargetFrameTime}, {"game_set_speed", F_GameSetSpeed},
    {"game_get_speed", F_GameGetSpeed},
};

} // namespace

BuiltinRoutines MiscRoutines_Routines()
{
    return kRoutines;
}

// Kept apart from kRoutines, so tql_release_mode is not among the routines that Function_Misc_Init
// passes on.
BuiltinRoutines ReleaseMode_Routines()
{
    static constexpr BuiltinRoutine kReleaseMode[] = {{"tql_release_mode", F_TqlReleaseMode}};
    return kReleaseMode;
}

void ReleaseMode_Reset()
{
    // A fresh registration (first start or relaunch) puts the checked accessors back, so the checks
    // flag must follow them.
    SetReleaseMode(false);
}
