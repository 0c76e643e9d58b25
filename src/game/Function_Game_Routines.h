/*
 * Declares the routines behind the script functions for rooms, instances, collisions, motion and
 * simple shapes. The routines share one signature, so a caller can treat them alike: the answer
 * goes out through result, args holds argc script values, and self and other are the instances the
 * call runs for. A routine that has nothing to answer may leave result as it was. The few plain
 * functions near the end are helpers with signatures of their own, shared between the routines and
 * other code.
 */
#pragma once
// The built routines of the room and game built-ins.
#include "vm/Code_Function.h"

void F_RoomGoto(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_RoomGotoNext(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_RoomGotoPrevious(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Takes no arguments and issues the same request as F_RoomGoto, with the current room's index.
void F_RoomRestart(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Argument 0 is a room index. Writes the index of the room after it, or -1 when the room does not
// exist or is the last; the current room does not change.
void F_RoomNext(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Mirror of F_RoomNext: -1 stands for a missing room or for the first one.
void F_RoomPrevious(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The exit code in argument 0 is optional; without it the code stored earlier is kept.
void F_GameEnd(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GameRestart(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Reads no argument and has no effect beyond writing -1.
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

// Arguments are x, y and the target. Writes the id of the instance found, or -4 for none.
void F_InstanceNearest(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceFurthest(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstancePosition(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Argument 3 names the ds list that receives the hits and argument 4 asks for ordering by
// distance. Writes the number of hits; when the list does not exist, the query is not run and
// result stays as it was.
void F_InstancePositionList(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Unlike F_InstancePosition, this one passes self on to the query.
void F_InstancePlace(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstancePlaceList(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// After x and y come the target, the precise flag and notme, in that order. The other collision
// routines put the same three straight after their own shape.
void F_CollisionPoint(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The list and the ordered flag follow notme, here as arguments 5 and 6. Their position shifts
// with the number of shape arguments: 6 and 7 for the circle, 7 and 8 for shapes given by four
// coordinates.
void F_CollisionPointList(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CollisionRectangle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CollisionRectangleList(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The shape is x, y and a radius, where the rectangle, ellipse and line take four coordinates.
void F_CollisionCircle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CollisionCircleList(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CollisionEllipse(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CollisionEllipseList(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CollisionLine(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CollisionLineList(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Writes the real 1 when nothing occupies the point and 0 when something does.
void F_PositionEmpty(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Writes a bool, not a real. The target may be -1 or -2 to name self or other.
void F_PositionMeeting(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Motion, place and distance built-ins (Function_Motion.cpp).
void F_MotionSet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MotionAdd(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MoveTowardsPoint(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MoveSnap(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_PlaceSnapped(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MoveWrap(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MoveRandom(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MoveContactSolid(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MoveContactAll(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MoveOutsideSolid(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MoveOutsideAll(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MoveBounceSolid(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MoveBounceAll(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_PlaceFree(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_PlaceEmpty(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_PlaceMeeting(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DistanceToPoint(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DistanceToObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_PathStart(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_PathEnd(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Point and rectangle tests against simple shapes (Function_Geometry.cpp).
void F_PointInRectangle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Arguments are the point, the centre and the radius. A point exactly on the circle counts as
// inside.
void F_PointInCircle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_PointInTriangle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Asks about the first rectangle relative to the second: 1 means the first lies within the second,
// while a first rectangle that encloses a smaller second one gives 2.
void F_RectangleInRectangle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Expects x1 <= x2 and y1 <= y2 for the rectangle, then the centre and the radius.
void F_RectangleInCircle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_RectangleInTriangle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Argument 0 is notme: when true, self ends the call active.
void F_InstanceDeactivateAll(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceDeactivateObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Arguments are left, top, width, height, a flag stored with the region, and notme.
void F_InstanceDeactivateRegion(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceActivateAll(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceActivateObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Takes the first five arguments of F_InstanceDeactivateRegion and has no notme.
void F_InstanceActivateRegion(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// A forward declaration is enough, since only pointers to the list appear here.
class CDS_List;
// Destroys every instance of the target: with the Destroy event, or with only Clean Up. Also
// called by the layer code and the rollback layer. Returns 0.
int32_t DestroyInstances(CInstance* self, CInstance* other, int32_t target, bool runDestroyEvent, bool force);
// The target with -1 and -2 replaced by the ids of self and other, when they are instances.
int32_t TargetNamingSelfOrOther(int32_t target, CInstance* self, CInstance* other);
// Appends the ids the temporary list holds to the target list, nearest to (x, y) first when ordered.
void AddInstancesToList(CDS_List* temp, CDS_List* target, float x, float y, bool ordered);
// Argument 0 says whether the copy runs its pre-create and create events. Writes the new id, or -1
// when there is no current room or self is not an instance.
void F_InstanceCopy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
