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
void F_InstanceFind(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceCreateDepth(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceCreateLayer(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceChange(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_PositionChange(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_PositionDestroy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

void F_InstanceNearest(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceFurthest(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstancePosition(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstancePositionList(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstancePlace(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstancePlaceList(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

void F_InstanceDeactivateAll(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceDeactivateObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceDeactivateRegion(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceActivateAll(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceActivateObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceActivateRegion(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

class CDS_List;
// Destroys every instance of the target: with the Destroy event, or with only Clean Up. Also
// called by the layer code and the rollback layer. Returns 0.
int32_t DestroyInstances(CInstance* self, CInstance* other, int32_t target, bool runDestroyEvent, bool force);
// Appends the ids the temporary list holds to the target list, nearest to (x, y) first when ordered.
void AddInstancesToList(CDS_List* temp, CDS_List* target, float x, float y, bool ordered);
void F_InstanceCopy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

#define GAME_IMPLEMENTED_ROUTINES \
    {"instance_exists", F_InstanceExists}, {"instance_number", F_InstanceNumber}, \
    {"instance_destroy", F_InstanceDestroy}, {"instance_id_get", F_InstanceIdGet}, \
    {"instance_find", F_InstanceFind}, {"instance_create_depth", F_InstanceCreateDepth}, \
    {"instance_create_layer", F_InstanceCreateLayer}, {"instance_change", F_InstanceChange}, \
    {"position_change", F_PositionChange}, {"position_destroy", F_PositionDestroy}, \
    {"instance_nearest", F_InstanceNearest}, {"instance_furthest", F_InstanceFurthest}, \
    {"instance_position", F_InstancePosition}, {"instance_position_list", F_InstancePositionList}, \
    {"instance_place", F_InstancePlace}, {"instance_place_list", F_InstancePlaceList}, \
    {"instance_deactivate_all", F_InstanceDeactivateAll}, {"instance_deactivate_object", F_InstanceDeactivateObject}, \
    {"instance_deactivate_region", F_InstanceDeactivateRegion}, {"instance_activate_all", F_InstanceActivateAll}, \
    {"instance_activate_object", F_InstanceActivateObject}, {"instance_activate_region", F_InstanceActivateRegion}, \
    {"instance_copy", F_InstanceCopy}, \
    {"room_goto", F_RoomGoto}, {"room_goto_previous", F_RoomGotoPrevious}, {"room_goto_next", F_RoomGotoNext}, \
    {"room_previous", F_RoomPrevious}, {"room_next", F_RoomNext}, {"room_restart", F_RoomRestart}, \
    {"game_end", F_GameEnd}, {"game_restart", F_GameRestart}, {"transition_define", F_TransitionMinusOne}, \
    {"transition_exists", F_TransitionMinusOne}, {"sleep", F_Sleep}, \
    {"scheduler_resolution_set", F_SchedulerResolutionSet}, \
    {"scheduler_resolution_get", F_SchedulerResolutionGet},
