// The timeline built-ins of the resource family: timelines made, named, deleted and emptied, and
// their moments given scripts, cleared, counted and read.
#include "game/Function_Resource_Routines.h"

#include "core/Console.h"
#include "sequence/Timeline.h"
#include "vm/Builtin_Args.h"
#include "vm/Function_Math.h"
#include "vm/RuntimeError.h"

namespace {

// Shared lookup for the routines that work on moments; each of them tests the result for null
// before using it.
CTimeLine* TimelineArg(const RValue* args)
{
    return TimeLine_Data(ZqGI32(args, 0));
}

RESOURCE_ROUTINE(F_TimelineExists)
{
    RValue_SetReal(&result, TimeLine_Exists(ZqGI32(args, 0)) ? 1.0 : 0.0);
}

RESOURCE_ROUTINE(F_TimelineGetName)
{
    RValue_SetString(&result, TimeLine_Name(ZqGI32(args, 0)));
}

RESOURCE_ROUTINE(F_TimelineAdd)
{
    RValue_SetReal(&result, double(TimeLine_Add()));
}

RESOURCE_ROUTINE(F_TimelineDelete)
{
    // A result is in place before the check, so leaving early still answers 0.
    RValue_SetReal(&result, 0.0);
    const int32_t index = ZqGI32(args, 0);
    if (!TimeLine_Exists(index)) {
        RuntimeError("Trying to delete non-existing timeline.");
        return;
    }
    RValue_SetReal(&result, TimeLine_Delete(index) ? 1.0 : 0.0);
}

RESOURCE_ROUTINE(F_TimelineMomentClear)
{
    if (CTimeLine* timeline = TimelineArg(args))
        timeline->ClearMoment(ZqGI32(args, 1));
}

RESOURCE_ROUTINE(F_TimelineClear)
{
    if (CTimeLine* timeline = TimelineArg(args))
        timeline->Clear();
}

RESOURCE_ROUTINE(F_TimelineMomentAdd)
{
    g_pDebugConsole->Printf("timeline_moment_add :: deprecated function\n");
}

// A moment holds one code entry: at a time that has a moment, the new script replaces its code.
RESOURCE_ROUTINE(F_TimelineMomentAddScript)
{
    CTimeLine* timeline = TimelineArg(args);
    if (!timeline)
        return;
    const int32_t time = ZqGI32(args, 1);
    // A script may come as a method object or as a number; a method is reduced to its function
    // index, so the timeline is handed one integer either way.
    const int32_t script =
        RValue_Kind(&args[2]) == VALUE_OBJECT ? Method_GetFunctionIndex(&args[2]) : ZqGI32(args, 2);
    // Position 0 is a found moment, so the test is for a negative value.
    if (timeline->FindMoment(time) < 0)
        timeline->AddScriptMoment(time, script);
    else
        timeline->SetMomentScript(time, script);
}

RESOURCE_ROUTINE(F_TimelineSize)
{
    const CTimeLine* timeline = TimelineArg(args);
    // A missing timeline gives -1, which keeps it apart from an empty one, whose count is 0.
    RValue_SetReal(&result, timeline ? double(timeline->GetCount()) : -1.0);
}

RESOURCE_ROUTINE(F_TimelineMaxMoment)
{
    const CTimeLine* timeline = TimelineArg(args);
    // The last position holds the largest time only while the moments stay in ascending order;
    // with 3 moments, position 2 is read.
    RValue_SetReal(&result, timeline ? double(timeline->GetTime(timeline->GetCount() - 1)) : -1.0);
}

constexpr BuiltinRoutine kRoutines[] = {
    {"timeline_exists", F_TimelineExists},
    {"timeline_get_name", F_TimelineGetName},
    {"timeline_add", F_TimelineAdd},
    {"timeline_delete", F_TimelineDelete},
    {"timeline_moment_clear", F_TimelineMomentClear},
    {"timeline_clear", F_TimelineClear},
    {"timeline_moment_add", F_TimelineMomentAdd},
    {"timeline_moment_add_script", F_TimelineMomentAddScript},
    {"timeline_size", F_TimelineSize},
    {"timeline_max_moment", F_TimelineMaxMoment},
};

BuiltinRoutines ResourceTimeline_Routines()
{
    return kRoutines;
}

// The comma expression stores the function pointer during static initialisation and yields true,
// so the constant exists to run that assignment. Readers of the pointer must come after it.
const bool s_RoutinesOffered = (g_pResourceTimelineRoutines = ResourceTimeline_Routines, true);

} // namespace
