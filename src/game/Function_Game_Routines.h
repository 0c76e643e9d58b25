#pragma once
// The built routines of the room and game built-ins.
#include "vm/Code_Function.h"

void F_RoomGoto(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_RoomGotoNext(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_RoomGotoPrevious(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_RoomRestart(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_RoomNext(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_RoomPrevious(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GameEnd(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GameRestart(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TransitionMinusOne(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Sleep(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SchedulerResolutionSet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SchedulerResolutionGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

void F_InstanceExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceNumber(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceDestroy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceIdGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceCopy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

#define GAME_IMPLEMENTED_ROUTINES \
    {"instance_exists", F_InstanceExists}, {"instance_number", F_InstanceNumber}, \
    {"instance_destroy", F_InstanceDestroy}, {"instance_id_get", F_InstanceIdGet}, \
    {"instance_copy", F_InstanceCopy}, \
    {"room_goto", F_RoomGoto}, {"room_goto_previous", F_RoomGotoPrevious}, {"room_goto_next", F_RoomGotoNext}, \
    {"room_previous", F_RoomPrevious}, {"room_next", F_RoomNext}, {"room_restart", F_RoomRestart}, \
    {"game_end", F_GameEnd}, {"game_restart", F_GameRestart}, {"transition_define", F_TransitionMinusOne}, \
    {"transition_exists", F_TransitionMinusOne}, {"sleep", F_Sleep}, \
    {"scheduler_resolution_set", F_SchedulerResolutionSet}, \
    {"scheduler_resolution_get", F_SchedulerResolutionGet},
