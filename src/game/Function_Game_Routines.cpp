// The room and game built-ins: thin calls into the room requests and the shell.
#include "game/Function_Game_Routines.h"
#include "core/Scheduler_Resolution.h"
#include "core/Runner_State.h"

#include "game/Instance_Commands.h"
#include "game/Run_Loop.h"
#include "game/Room.h"
#include "core/Console.h"
#include "core/Timing.h"
#include "vm/Builtin_Args.h"
#include "vm/RValue.h"

// Reads script arguments and forwards them to the room and game requests, the sleep call or the
// scheduler resolution. Functions that ask a question write a real to the result, while those that
// act leave it untouched. Restarting a room is the ordinary go-to request aimed at the current
// room index.
void F_RoomGoto(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Command_RoomGoto(ZqGI32(args, 0));
}

void F_RoomGotoNext(RValue&, CInstance*, CInstance*, int, RValue*)
{
    Command_RoomGotoNext();
}

void F_RoomGotoPrevious(RValue&, CInstance*, CInstance*, int, RValue*)
{
    Command_RoomGotoPrevious();
}

void F_RoomRestart(RValue&, CInstance*, CInstance*, int, RValue*)
{
    Command_RoomGoto(g_CurrentRoomIndex);
}

void F_RoomNext(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t room = ZqGI32(args, 0);
    // The existence test comes first, so the neighbour lookup runs only for an existing room that
    // is not the last one.
    RValue_SetReal(&result, Room_Exists(room) && room != Room_Last() ? Room_Next(room) : -1);
}

void F_RoomPrevious(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t room = ZqGI32(args, 0);
    RValue_SetReal(&result, Room_Exists(room) && room != Room_First() ? Room_Previous(room) : -1);
}

void F_GameEnd(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The exit code is stored before the check below, so a call made during the game-end code
    // still changes it but requests no second ending.
    if (argc > 0)
        g_GameExitCode = ZqGI32(args, 0);
    if (g_InGameEndCode)
        return;
    g_pErrorConsole->Printf("###game_end###%d\n", g_GameExitCode);
    Command_EndGame();
}

void F_GameRestart(RValue&, CInstance*, CInstance*, int, RValue*)
{
    Command_GameRestart();
}

void F_TransitionMinusOne(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetReal(&result, -1);
}

void F_Sleep(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Widened before multiplying: 3000000 * 1000 would not fit in 32 bits.
    Timing_SleepPrecise(int64_t(ZqGI32(args, 0)) * 1000, true);
}

void F_SchedulerResolutionSet(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    SetSchedulerResolution(ZqGI32(args, 0));
}

void F_SchedulerResolutionGet(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetReal(&result, GetSchedulerResolution());
}
