#pragma once
// Collision queries over instance targets (-3 every active instance, an id that instance, an
// object index its instances and its descendants'): which instances a point, rectangle, ellipse,
// segment or a placed instance meets. With a list every hit is appended to it (as its id, a real)
// and the query returns null; without one the first hit is returned. The collision-event pass
// that runs once per frame is here too.

#include <cstdint>

class CDS_List;
class CInstance;
class CObjectType;

// How a query over the target is answered.
enum CollisionQueryPlan : int32_t {
    QUERY_NOTHING = -1,   // nothing can match
    QUERY_TREE = 1,       // search the collision tree
    QUERY_CANDIDATES = 2, // walk the target's instances directly
};

// Decides the plan, entering the target's instances into the tree when it is the first query that
// names their object type. *type receives the target's object type when there is one.
CollisionQueryPlan Collision_PrepareQuery(int32_t target, CObjectType** type);

// True when self is an instance; otherwise raises "current self is not an instance".
bool Collision_SelfIsInstance(CInstance* self);

// The notme flag leaves self out of the candidates.
CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notme,
                                  CDS_List* list);
CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notme, CDS_List* list);
CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notme, CDS_List* list);
CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                 bool precise, bool notme, CDS_List* list);
CInstance* Command_InstancePosition(float x, float y, int32_t target, CDS_List* list);
bool Command_PositionOccupied(float x, float y, int32_t target);
// Whether an instance of the target contains the point, through the tree when the query's plan
// allows (searched at whole coordinates when collisions are pixel-aligned).
bool Command_PositionMeeting(float x, float y, int32_t target);

// The place tests put self at (x, y) for the test and back afterwards; self is never a candidate.
CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target, CDS_List* list);
bool Command_PlaceMeeting(CInstance* self, int32_t target, float x, float y);
// No instance of the target there: true also without a room or without an instance as self.
bool Command_PlaceEmpty(CInstance* self, float x, float y, int32_t target);
// No solid instance there.
bool Command_PlaceFree(CInstance* self, float x, float y);

// The frame's collision-event pass: instances that moved meet the tree's entries around them, get
// their Collision events and, when either is solid, are kept apart.
void Collision_ProcessEvents();
