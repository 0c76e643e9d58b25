// The built-in variables of the room and of the game state that the frame loop keeps.
#include "game/Game_Variables.h"
#include "core/Frame_Timer.h"
#include "game/Debug_Timing.h"
#include "game/Event_Dispatch.h"
#include "core/Game_Data.h"
#include "game/Instance_Commands.h"
#include "game/Object_Type.h"
#include "game/Run_Loop.h"
#include "game/Run_State.h"
#include "game/Room.h"
#include "vm/RValue.h"
#include "vm/RuntimeError.h"
#include "vm/Value_Convert.h"
#include "vm/Variable_Builtin.h"
#include "vm/Variable_Convert.h"

#include <cmath>
#include <iterator>

namespace {

bool GetRoom(CInstance*, int, RValue* out) { return Var_Give(out, g_CurrentRoomIndex); }
bool SetRoom(CInstance*, int, RValue* v)
{
    // Reading room gives g_CurrentRoomIndex, but a write only passes the rounded index to
    // Command_RoomGoto, so any change of that index is left to the command.
    Command_RoomGoto(Var_Rounded(v));
    return true;
}
bool GetRoomFirst(CInstance*, int, RValue* out) { return Var_Give(out, Room_First()); }
bool GetRoomLast(CInstance*, int, RValue* out) { return Var_Give(out, Room_Last()); }
// With no current room the width reads as -1, and a write in that state is dropped while still
// returning true.
bool GetRoomWidth(CInstance*, int, RValue* out) { return Var_Give(out, g_pCurrentRoom ? g_pCurrentRoom->m_width : -1); }
bool SetRoomWidth(CInstance*, int, RValue* v)
{
    if (g_pCurrentRoom)
        g_pCurrentRoom->m_width = Var_Rounded(v);
    return true;
}
bool GetRoomHeight(CInstance*, int, RValue* out) { return Var_Give(out, g_pCurrentRoom ? g_pCurrentRoom->m_height : -1); }
bool SetRoomHeight(CInstance*, int, RValue* v)
{
    if (g_pCurrentRoom)
        g_pCurrentRoom->m_height = Var_Rounded(v);
    return true;
}
bool GetRoomSpeed(CInstance*, int, RValue* out)
{
    // Version 2 data has one speed for the whole game, held by the frame timer, so it can be read
    // without a room. Older data keeps a speed in each room.
    if (g_IsVersion2Data)
        return Var_Give(out, g_FrameTimer.GetFPS());
    return Var_Give(out, g_pCurrentRoom ? g_pCurrentRoom->m_speed : -1);
}
bool SetRoomSpeed(CInstance*, int, RValue* v)
{
    const double speed = Var_Number(v);
    // NaN and numbers past the 32-bit range round to the lowest integer, and are refused too.
    if (Var_Rounded(v) <= 0) {
        // The test stands before both stores, so a refused value leaves the old speed in place.
        RuntimeError("Trying to set the room speed to a value <= 0.");
        return false;
    }
    if (g_IsVersion2Data)
        g_FrameTimer.SetFPS(speed);
    else if (g_pCurrentRoom)
        g_pCurrentRoom->m_speed = int32_t(speed);
    return true;
}
bool GetRoomPersistent(CInstance*, int, RValue* out)
{
    return Var_Give(out, g_pCurrentRoom ? (g_pCurrentRoom->m_persistent ? 1 : 0) : -1);
}
bool SetRoomPersistent(CInstance*, int, RValue* v)
{
    // Rounded values of 1 and more turn persistence on; 0 and negative numbers turn it off.
    if (g_pCurrentRoom)
        g_pCurrentRoom->m_persistent = Var_Rounded(v) >= 1;
    return true;
}
bool GetFps(CInstance*, int, RValue* out) { return Var_Give(out, g_Fps); }
bool GetFpsReal(CInstance*, int, RValue* out) { return Var_Give(out, g_FpsReal); }
bool GetDeltaTime(CInstance*, int, RValue* out) { return Var_Give(out, double(g_DeltaTime)); }
bool GetScore(CInstance*, int, RValue* out) { return Var_Give(out, g_Score); }
bool SetScore(CInstance*, int, RValue* v)
{
    g_Score = Var_Rounded(v);
    return true;
}
bool GetLives(CInstance*, int, RValue* out) { return Var_Give(out, g_Lives); }
bool SetLives(CInstance*, int, RValue* v)
{
    const int32_t old = g_Lives;
    g_Lives = Var_Rounded(v);
    // The event fires only on the step from above 0 to below 1: 1 to 0 fires it, 0 to -1 does not.
    // The new count is stored first, so code run by the event reads it and can set lives again
    // without being overwritten here.
    if (old > 0 && g_Lives < 1)
        PerformEventAll(EVENT_OTHER, 6);
    return true;
}
bool GetHealth(CInstance*, int, RValue* out) { return Var_Give(out, g_Health); }
bool SetHealth(CInstance*, int, RValue* v)
{
    const double old = g_Health;
    g_Health = Var_Number(v);
    // Health is not rounded, so a fall from 1 to 0.5 fires nothing and the next one from 0.5 to 0
    // does.
    if (old > 0.0 && g_Health <= 0.0)
        PerformEventAll(EVENT_OTHER, 9);
    return true;
}

constexpr BuiltinVariableRoutines kGameRoutines[] = {
    {"room", GetRoom, SetRoom},
    {"room_first", GetRoomFirst, nullptr},
    {"room_last", GetRoomLast, nullptr},
    {"room_width", GetRoomWidth, SetRoomWidth},
    {"room_height", GetRoomHeight, SetRoomHeight},
    {"room_speed", GetRoomSpeed, SetRoomSpeed},
    {"room_persistent", GetRoomPersistent, SetRoomPersistent},
    {"fps", GetFps, nullptr},
    {"fps_real", GetFpsReal, nullptr},
    {"delta_time", GetDeltaTime, nullptr},
    {"score", GetScore, SetScore},
    {"lives", GetLives, SetLives},
    {"health", GetHealth, SetHealth},
};

} // namespace

void GameVariables_Bind()
{
    BindBuiltinVariables(kGameRoutines, std::size(kGameRoutines));
    // The room hook is optional, so it is tested before the call.
    if (g_BuiltinVariableBinders.room)
        g_BuiltinVariableBinders.room();
    GameStateVariables_Bind();
}

namespace {
// The assignments run during static initialisation through the comma operator, and the constant
// only gives them a place to run. They store function pointers; no variable is bound until a
// binder is called.
const bool s_BindersInstalled =
    (g_BuiltinVariableBinders.instances = InstanceVariables_Bind, g_BuiltinVariableBinders.events = EventVariables_Bind,
     g_BuiltinVariableBinders.game = GameVariables_Bind, true);
} // namespace
