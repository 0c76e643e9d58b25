// Read-only built-in variables of the rollback multiplayer session, registered last in the global group.
#include "rollback/Rollback_Game.h"
#include "rollback/Rollback_Session.h"
#include "vm/Variable_Builtin_Table.h"
#include "vm/ZqObjectBase.h"

#include <iterator>
#include <string>

// The host of the rollback web service this build talks to.
#ifndef ROLLBACK_API_HOST
#define ROLLBACK_API_HOST "localhost"
#endif

namespace {
// Lets game code read the live state in g_RollbackGame through six built-in names. Two static
// initialisers at the end hook the file in at program start: one stores the registration function
// for the binder to call later, the other adds the getter routines. Each getter writes its answer
// into the caller's RValue and returns true.
constexpr BuiltinVariableSpec kRollbackVariables[] = {
    {"rollback_current_frame", false}, {"rollback_confirmed_frame", false}, {"rollback_event_id", false},
    {"rollback_event_param", false}, {"rollback_game_running", false}, {"rollback_api_server", false},
};

void SetInt64(RValue* value, int64_t n)
{
    value->v64 = n;
    value->flags = 0;
    value->kind = VALUE_INT64;
}

bool GetCurrentFrame(CInstance*, int, RValue* value)
{
    SetInt64(value, int64_t(g_RollbackGame.currentFrame));
    return true;
}

bool GetConfirmedFrame(CInstance*, int, RValue* value)
{
    // Without a session the answer is -1, which cannot be mistaken for frame 0.
    SetInt64(value, g_RollbackGame.session ? int64_t(g_RollbackGame.session->ConfirmedFrame()) : -1);
    return true;
}

bool GetEventId(CInstance*, int, RValue* value)
{
    SetInt64(value, g_RollbackGame.eventId);
    return true;
}

bool GetEventParam(CInstance*, int, RValue* value)
{
    // A null parameter becomes undefined, so no script receives an object value with a null
    // pointer.
    if (g_RollbackGame.eventParam == nullptr) {
        RValue_SetUndefined(value);
        return true;
    }
    value->pObj = g_RollbackGame.eventParam;
    value->flags = 0;
    value->kind = VALUE_OBJECT;
    return true;
}

bool GetGameRunning(CInstance*, int, RValue* value)
{
    RValue_SetBool(value, g_RollbackGame.running);
    return true;
}

bool GetApiServer(CInstance*, int, RValue* value)
{
    RValue_SetString(value, "https://" ROLLBACK_API_HOST);
    return true;
}

// Names match the specs above, setters are null, and the all-null row ends the list.
const BuiltinVariableRoutines kRollbackVariableRoutines[] = {
    {"rollback_current_frame", GetCurrentFrame, nullptr},
    {"rollback_confirmed_frame", GetConfirmedFrame, nullptr},
    {"rollback_event_id", GetEventId, nullptr},
    {"rollback_event_param", GetEventParam, nullptr},
    {"rollback_game_running", GetGameRunning, nullptr},
    {"rollback_api_server", GetApiServer, nullptr},
    {nullptr, nullptr, nullptr},
};
} // namespace

static void RegisterRollbackVariables()
{
    RegisterBuiltinVariableTable<kRollbackVariables, std::size(kRollbackVariables)>();
}

namespace {
// The comma expression turns an assignment into a bool, so it runs during static initialisation.
const bool s_BinderInstalled = (g_BuiltinVariableBinders.rollback = RegisterRollbackVariables, true);
const bool s_RoutinesAdded = (BuiltinVariable_AddRoutines(kRollbackVariableRoutines), true);
} // namespace
