// Built-in family: time sources and the tempo conversions. The order fixes the ids.
#include "core/Console.h"
#include "game/Time_Source.h"
#include "vm/Builtin_Args.h"
#include "game/Function_Time.h"
#include "vm/Function_Table.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"

#include <limits>

namespace {

// Lets scripts create, control and query time sources, and convert between seconds per beat and
// beats per minute. The control routines and getters share one path: Find turns the first argument
// into a source, or prints an error, and User or Stateful then narrows it to the type with the
// needed members. Null from these means the call does not apply, and a getter then leaves the
// result untouched. Function_Time_Init registers this table together with the routines; the
// entries with -1 are the ones whose routines look at argc themselves.
constexpr BuiltinSpec kTimeBuiltins[] = {
    {"time_source_create", -1}, {"time_source_destroy", -1}, {"time_source_start", 1},
    {"time_source_stop", 1}, {"time_source_pause", 1}, {"time_source_resume", 1}, {"time_source_reset", 1},
    {"time_source_reconfigure", -1}, {"time_source_get_period", 1}, {"time_source_get_reps_completed", 1},
    {"time_source_get_reps_remaining", 1}, {"time_source_get_units", 1},
    {"time_source_get_time_remaining", 1}, {"time_source_get_state", 1}, {"time_source_get_parent", 1},
    {"time_source_get_children", 1}, {"time_source_exists", 1}, {"time_seconds_to_bpm", 1},
    {"time_bpm_to_seconds", 1},
};

#define TIME_ROUTINE(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

// Both texts are passed to Printf as the format itself, so a percent sign added to them would be
// read as a conversion.
constexpr const char kStateless[] = "Error: Cannot change the state of a stateless built-in time source\n";
constexpr const char kResetBuiltin[] = "Error: Cannot reset a built-in time source\n";

// When this returns null the console line is already printed, so callers can simply leave.
CTimeSource* Find(const RValue* args)
{
    const int32_t id = ZqGI32(args, 0);
    CTimeSource* source = FindTimeSource(id);
    if (!source)
        g_pDebugConsole->Printf("Error: Index %d does not correspond to an existing time source\n", id);
    return source;
}

// Accepts null so that it can wrap Find directly, as the getters do. The kind is tested before the
// static_cast because the cast checks nothing at run time.
CConfigurableTimeSource* User(CTimeSource* source)
{
    return source && source->m_kind == TIME_SOURCE_USER ? static_cast<CConfigurableTimeSource*>(source) : nullptr;
}

// Wider than User: a source of any kind but TIME_SOURCE_BUILTIN passes. A source that is neither
// built-in nor user can therefore be started, paused and resumed, but not stopped, reset or
// reconfigured.
CStatefulTimeSource* Stateful(CTimeSource* source)
{
    return source && source->m_kind != TIME_SOURCE_BUILTIN ? static_cast<CStatefulTimeSource*>(source) : nullptr;
}

// The getters report -1 (a root, a missing id, or an endless source's remaining count) as undefined.
void Number(RValue& result, double value)
{
    if (value == -1.0)
        RValue_SetUndefined(&result);
    else
        RValue_SetReal(&result, value);
}

// callback and arguments point into the args array of the running call, so a Configuration must
// not be kept after that call ends.
struct Configuration
{
    double period;
    int32_t units;
    const RValue* callback;
    const RValue* arguments;
    int64_t repetitions;
    int32_t expiryType;
};

// The arguments from index 1: period, units, callback, [arguments], [repetitions], [expiry type].
Configuration ReadConfiguration(const char* name, int argc, RValue* args)
{
    if (argc < 4 || argc > 7)
        RuntimeError("%s: 4-7 arguments are required", name);
    // Missing trailing arguments get defaults. With argc 5, args[4] supplies the arguments while
    // repetitions and expiryType both stay 1; with argc 4, arguments is null as well.
    Configuration c{};
    c.period = ZqGR(args, 1);
    c.units = ZqGI32(args, 2);
    c.callback = &args[3];
    c.arguments = argc >= 5 ? &args[4] : nullptr;
    c.repetitions = argc >= 6 ? ArgAsInt64(args, 5) : 1;
    c.expiryType = argc >= 7 ? ZqGI32(args, 6) : 1;
    return c;
}

TIME_ROUTINE(F_TimeSourceCreate)
{
    // Set first, so the result already holds -1 while the arguments are checked and the source is
    // created.
    RValue_SetReal(&result, -1.0);
    const Configuration c = ReadConfiguration("time_source_create", argc, args);
    RValue_SetReal(&result, double(CreateTimeSource(ZqGI32(args, 0), c.period, c.units, c.callback, c.arguments,
                                                    c.repetitions, c.expiryType)));
}

TIME_ROUTINE(F_TimeSourceDestroy)
{
    const int32_t id = ZqGI32(args, 0);
    // The argc test guards the read of args[1]. Find is not used, so this routine itself prints
    // nothing for an unknown id.
    if (argc > 1 && ZqGB(args, 1))
        DestroyTimeSourceTree(id);
    else
        DestroyTimeSource(id);
}

TIME_ROUTINE(F_TimeSourceStart)
{
    CTimeSource* source = Find(args);
    if (!source)
        return;
    if (CStatefulTimeSource* stateful = Stateful(source))
        stateful->Start();
    else
        g_pDebugConsole->Printf(kStateless);
}

TIME_ROUTINE(F_TimeSourceStop)
{
    CTimeSource* source = Find(args);
    if (!source)
        return;
    if (CConfigurableTimeSource* user = User(source))
        user->Stop();
    else
        g_pDebugConsole->Printf("Error: Cannot stop a built-in time source\n");
}

TIME_ROUTINE(F_TimeSourcePause)
{
    CTimeSource* source = Find(args);
    if (!source)
        return;
    if (CStatefulTimeSource* stateful = Stateful(source))
        stateful->Pause();
    else
        g_pDebugConsole->Printf(kStateless);
}

TIME_ROUTINE(F_TimeSourceResume)
{
    CTimeSource* source = Find(args);
    if (!source)
        return;
    if (CStatefulTimeSource* stateful = Stateful(source))
        stateful->Resume();
    else
        g_pDebugConsole->Printf(kStateless);
}

TIME_ROUTINE(F_TimeSourceReset)
{
    CTimeSource* source = Find(args);
    if (!source)
        return;
    if (CConfigurableTimeSource* user = User(source))
        user->Reset();
    else
        g_pDebugConsole->Printf(kResetBuiltin);
}

TIME_ROUTINE(F_TimeSourceReconfigure)
{
    // The arguments are read before the source is looked up, so a wrong count is reported even
    // when the id is unknown.
    const Configuration c = ReadConfiguration("time_source_reconfigure", argc, args);
    CTimeSource* source = Find(args);
    if (!source)
        return;
    if (CConfigurableTimeSource* user = User(source))
        user->Configure(c.period, c.units, c.callback, c.arguments, c.repetitions, c.expiryType);
    else
        g_pDebugConsole->Printf(kResetBuiltin);
}

TIME_ROUTINE(F_TimeSourceGetPeriod)
{
    // With units of seconds the period is stored in microseconds, so 1500000 is reported as 1.5.
    // For other units the stored number is returned as it stands.
    if (CConfigurableTimeSource* user = User(Find(args)))
        Number(result, user->m_units == TIME_SOURCE_SECONDS ? double(user->m_period) / 1000000.0 : double(user->m_period));
}

TIME_ROUTINE(F_TimeSourceGetRepsCompleted)
{
    if (CConfigurableTimeSource* user = User(Find(args)))
        Number(result, double(user->m_repetitionsCompleted));
}

TIME_ROUTINE(F_TimeSourceGetRepsRemaining)
{
    if (CConfigurableTimeSource* user = User(Find(args)))
        Number(result, double(user->m_repetitionsRemaining));
}

TIME_ROUTINE(F_TimeSourceGetUnits)
{
    if (CConfigurableTimeSource* user = User(Find(args)))
        Number(result, double(user->m_units));
}

TIME_ROUTINE(F_TimeSourceGetTimeRemaining)
{
    if (CConfigurableTimeSource* user = User(Find(args))) {
        int64_t remaining = user->m_period - user->m_elapsed;
        // The clamp also keeps Number from mistaking an overrun for its -1 marker: a period of 60
        // with 61 elapsed would give -1 and reach the script as undefined, where 0 is meant.
        if (remaining < 0)
            remaining = 0;
        Number(result, user->m_units == TIME_SOURCE_SECONDS ? double(remaining) / 1000000.0 : double(remaining));
    }
}

TIME_ROUTINE(F_TimeSourceGetState)
{
    if (CStatefulTimeSource* stateful = Stateful(Find(args)))
        Number(result, double(stateful->m_state));
}

TIME_ROUTINE(F_TimeSourceGetParent)
{
    // Relies on GetParent giving a non-null source for every user source. A parent whose id is -1
    // comes out as undefined.
    if (CConfigurableTimeSource* user = User(Find(args)))
        Number(result, double(user->GetParent()->m_id));
}

TIME_ROUTINE(F_TimeSourceGetChildren)
{
    CTimeSource* source = Find(args);
    if (!source)
        return;
    // Releases whatever the result held, because the fields are overwritten directly below.
    RValue_Free(&result);
    result.pArray = CreateArrayRef();
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    RefDynamicArrayOfRValue* array = result.pArray;
    ArraySetOwner(array);
    // m_children can hold null entries, so the live ones are counted first and the array is sized
    // once. The second pass packs the ids without gaps: A, null, B gives n = 2 and ids at 0 and 1.
    // Both loops must skip the same entries, or the writes would not match the size.
    int32_t n = 0;
    for (CConfigurableTimeSource* child : source->m_children)
        n += child != nullptr;
    array->Resize(n);
    int32_t i = 0;
    for (CConfigurableTimeSource* child : source->m_children)
        if (child)
            RValue_SetReal(&array->m_elements[i++], double(child->m_id));
}

TIME_ROUTINE(F_TimeSourceExists)
{
    // Calls FindTimeSource rather than Find, since a missing id is an ordinary answer here and
    // should print no error.
    RValue_SetBool(&result, FindTimeSource(ZqGI32(args, 0)) != nullptr);
}

// 60 / x either way: seconds per beat and beats per minute.
TIME_ROUTINE(F_TimeTempo)
{
    const double x = ZqGR(args, 0);
    // The formula is its own inverse, so one routine serves both built-ins: 0.5 seconds per beat
    // gives 120 beats per minute, and 120 gives 0.5. Zero, negative numbers and NaN fail the test
    // and give infinity.
    RValue_SetReal(&result, x > 0.0 ? 60.0 / x : std::numeric_limits<double>::infinity());
}

// Holds the same names in the same order as kTimeBuiltins, so a new built-in needs an entry in
// both.
constexpr BuiltinRoutine kTimeRoutines[] = {
    {"time_source_create", F_TimeSourceCreate},
    {"time_source_destroy", F_TimeSourceDestroy},
    {"time_source_start", F_TimeSourceStart},
    {"time_source_stop", F_TimeSourceStop},
    {"time_source_pause", F_TimeSourcePause},
    {"time_source_resume", F_TimeSourceResume},
    {"time_source_reset", F_TimeSourceReset},
    {"time_source_reconfigure", F_TimeSourceReconfigure},
    {"time_source_get_period", F_TimeSourceGetPeriod},
    {"time_source_get_reps_completed", F_TimeSourceGetRepsCompleted},
    {"time_source_get_reps_remaining", F_TimeSourceGetRepsRemaining},
    {"time_source_get_units", F_TimeSourceGetUnits},
    {"time_source_get_time_remaining", F_TimeSourceGetTimeRemaining},
    {"time_source_get_state", F_TimeSourceGetState},
    {"time_source_get_parent", F_TimeSourceGetParent},
    {"time_source_get_children", F_TimeSourceGetChildren},
    {"time_source_exists", F_TimeSourceExists},
    {"time_seconds_to_bpm", F_TimeTempo},
    {"time_bpm_to_seconds", F_TimeTempo},
};

} // namespace

void Function_Time_Init()
{
    FUNCTION_ADD_TABLE(kTimeBuiltins, kTimeRoutines);
}
