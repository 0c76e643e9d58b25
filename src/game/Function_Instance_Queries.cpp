// The instance built-ins that find instances by distance, by point and by place, and the list
// forms that hand every hit to a ds list.
#include "game/Function_Game_Routines.h"

#include "core/Memory_Manager.h"
#include "data/Function_DS_Routines.h"
#include "data/Support_Data_Structures.h"
#include "game/Collision_Query.h"
#include "game/Instance.h"
#include "game/Instance_Commands.h"
#include "vm/Builtin_Args.h"
#include "vm/RValue.h"

#include <algorithm>

namespace {

// Answers spatial questions about instances by passing script arguments to the query commands.
// Single forms give the command a null list and write the returned instance's id, or -4 for none.
// List forms go through ListQuery, which lets the command fill a temporary list and then has
// AddInstancesToList append it to the script's list. Small readers unpack the shape and the
// arguments that follow it, so argument positions are the main thing to keep in step.
void SetIdOrNone(RValue& result, CInstance* inst)
{
    RValue_SetReal(&result, inst != nullptr ? inst->i_id : -4);
}

// One hit with its sort key, so that each instance is looked up once and not at every comparison.
struct IdDistance
{
    int32_t id;
    // Holds the squared distance.
    float distance;
};

// Runs a query that fills a temporary list, then appends its hits to the caller's list, ordered
// by distance from (x, y) when asked. The result is the number of hits.
// instance_position_list is registered with one argument fewer than it reads, so a call may lack
// the ordered flag: it then counts as false.
template <typename Query>
void ListQuery(RValue& result, int argc, RValue* args, int listArg, float x, float y, Query query)
{
    // An unknown list ends the call before the query runs and leaves result unwritten.
    CDS_List* target = DsList_Get(ZqGI32(args, listArg));
    if (target == nullptr)
        return;
    const bool ordered = argc > listArg + 1 && ZqGB(args, listArg + 1);
    // Collecting apart from the target keeps entries already there out of both the sort and the
    // count.
    CDS_List temp;
    query(&temp);
    AddInstancesToList(&temp, target, x, y, ordered);
    // Counts this query's hits, not the length of the target list, which may have held entries
    // before.
    RValue_SetReal(&result, temp.Size());
}

} // namespace

// Appends after whatever the target already holds and leaves temp unchanged. The unordered path
// hands the entries over in query order; the ordered path sorts pairs of id and distance, then
// adds the ids as new reals.
void AddInstancesToList(CDS_List* temp, CDS_List* target, float x, float y, bool ordered)
{
    const int32_t n = temp->Size();
    if (n == 0)
        return;
    if (!ordered) {
        for (int32_t i = 0; i < n; ++i)
            target->Add(temp->GetPtr(i));
        return;
    }
    // Sized for every hit; count below tracks how many entries are really filled, and only those
    // are sorted and appended.
    auto* pairs = static_cast<IdDistance*>(MM_ALLOC(sizeof(IdDistance) * size_t(n), false));
    if (pairs == nullptr)
        return;
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t id = ZqGI32(temp->GetPtr(i), 0);
        // The temporary list holds ids of instances found just now; look each one up again.
        CInstance* inst = GetInstanceFromID(id);
        // An id that no longer resolves has no position to measure, so it is left out.
        if (inst == nullptr)
            continue;
        const float dx = inst->i_x - x, dy = inst->i_y - y;
        // The square root is not needed for ordering: offsets (3,4) and (6,0) give 25 and 36, the
        // same order as 5 and 6.
        pairs[count++] = IdDistance{id, dy * dy + dx * dx};
    }
    // Equal distances keep the query's order.
    std::stable_sort(pairs, pairs + count,
                     [](const IdDistance& a, const IdDistance& b) { return a.distance < b.distance; });
    for (int32_t i = 0; i < count; ++i) {
        RValue id;
        RValue_SetReal(&id, pairs[i].id);
        target->Add(&id);
    }
    MM_FREE(pairs);
}

void F_InstanceNearest(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const float x = ZqGF(args, 0), y = ZqGF(args, 1);
    SetIdOrNone(result, Command_InstanceNearest(x, y, ZqGI32(args, 2)));
}

void F_InstanceFurthest(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const float x = ZqGF(args, 0), y = ZqGF(args, 1);
    SetIdOrNone(result, Command_InstanceFurthest(x, y, ZqGI32(args, 2)));
}

void F_InstancePosition(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const float x = ZqGF(args, 0), y = ZqGF(args, 1);
    // The null list selects the single answer; F_InstancePositionList passes a list to the same
    // command and ignores what it returns.
    SetIdOrNone(result, Command_InstancePosition(x, y, ZqGI32(args, 2), nullptr));
}

void F_InstancePlace(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    const float x = ZqGF(args, 0), y = ZqGF(args, 1);
    SetIdOrNone(result, Command_InstancePlace(self, x, y, ZqGI32(args, 2), nullptr));
}

void F_InstancePositionList(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const float x = ZqGF(args, 0), y = ZqGF(args, 1);
    const int32_t target = ZqGI32(args, 2);
    // Capturing by reference is sound because ListQuery calls the lambda before it returns. The
    // point asked about is also the origin for ordering.
    ListQuery(result, argc, args, 3, x, y, [&](CDS_List* temp) { Command_InstancePosition(x, y, target, temp); });
}

void F_InstancePlaceList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    const float x = ZqGF(args, 0), y = ZqGF(args, 1);
    const int32_t target = ZqGI32(args, 2);
    ListQuery(result, argc, args, 3, x, y, [&](CDS_List* temp) { Command_InstancePlace(self, x, y, target, temp); });
}

namespace {

// The arguments that follow a collision query's shape: the target, the precise flag and notme.
struct QueryArgs
{
    int32_t target;
    bool precise;
    bool notme;
};

// Reads three consecutive arguments from first, which equals the number of shape arguments: 2 for
// a point, 3 for a circle, 4 for the rest.
QueryArgs ReadQueryArgs(RValue* args, int first)
{
    const int32_t target = ZqGI32(args, first);
    const bool precise = ZqGB(args, first + 1);
    return QueryArgs{target, precise, ZqGB(args, first + 2)};
}

// A shape given by four coordinates.
struct Corners
{
    float x1, y1, x2, y2;
};

// The values keep the order the script gave them. The line routines depend on this, as the first
// pair is their starting point.
Corners ReadCorners(RValue* args)
{
    const float x1 = ZqGF(args, 0), y1 = ZqGF(args, 1), x2 = ZqGF(args, 2), y2 = ZqGF(args, 3);
    return Corners{x1, y1, x2, y2};
}

// The box of the circle of radius r about (x, y).
Corners CircleBox(RValue* args)
{
    const float x = ZqGF(args, 0), y = ZqGF(args, 1), r = ZqGF(args, 2);
    // Centre (10,20) with radius 5 becomes (5,15)-(15,25).
    return Corners{x - r, y - r, x + r, y + r};
}

} // namespace

void F_CollisionPoint(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    const float x = ZqGF(args, 0), y = ZqGF(args, 1);
    const QueryArgs q = ReadQueryArgs(args, 2);
    SetIdOrNone(result, Command_CollisionPoint(self, x, y, q.target, q.precise, q.notme, nullptr));
}

void F_CollisionPointList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    const float x = ZqGF(args, 0), y = ZqGF(args, 1);
    const QueryArgs q = ReadQueryArgs(args, 2);
    // Index 5 is two coordinates plus the three query arguments. A new argument ahead of the list
    // would have to move this index too.
    ListQuery(result, argc, args, 5, x, y, [&](CDS_List* temp) {
        Command_CollisionPoint(self, x, y, q.target, q.precise, q.notme, temp);
    });
}

void F_CollisionRectangle(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    const Corners c = ReadCorners(args);
    const QueryArgs q = ReadQueryArgs(args, 4);
    SetIdOrNone(result,
                Command_CollisionRectangle(self, c.x1, c.y1, c.x2, c.y2, q.target, q.precise, q.notme, nullptr));
}

void F_CollisionRectangleList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    const Corners c = ReadCorners(args);
    const QueryArgs q = ReadQueryArgs(args, 4);
    // Hits are ordered from the middle of the rectangle: corners (0,0) and (10,4) measure from
    // (5,2).
    ListQuery(result, argc, args, 7, (c.x1 + c.x2) / 2.0f, (c.y1 + c.y2) / 2.0f, [&](CDS_List* temp) {
        Command_CollisionRectangle(self, c.x1, c.y1, c.x2, c.y2, q.target, q.precise, q.notme, temp);
    });
}

void F_CollisionCircle(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    const Corners c = CircleBox(args);
    const QueryArgs q = ReadQueryArgs(args, 3);
    // A circle has no command of its own here: it goes to the ellipse query as a box of equal
    // width and height.
    SetIdOrNone(result, Command_CollisionEllipse(self, c.x1, c.y1, c.x2, c.y2, q.target, q.precise, q.notme, nullptr));
}

void F_CollisionCircleList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    const Corners c = CircleBox(args);
    // CircleBox returns only the box, so the centre is read again to serve as the origin for
    // ordering.
    const float x = ZqGF(args, 0), y = ZqGF(args, 1);
    const QueryArgs q = ReadQueryArgs(args, 3);
    ListQuery(result, argc, args, 6, x, y, [&](CDS_List* temp) {
        Command_CollisionEllipse(self, c.x1, c.y1, c.x2, c.y2, q.target, q.precise, q.notme, temp);
    });
}

void F_CollisionEllipse(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    const Corners c = ReadCorners(args);
    const QueryArgs q = ReadQueryArgs(args, 4);
    SetIdOrNone(result, Command_CollisionEllipse(self, c.x1, c.y1, c.x2, c.y2, q.target, q.precise, q.notme, nullptr));
}

void F_CollisionEllipseList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    const Corners c = ReadCorners(args);
    const QueryArgs q = ReadQueryArgs(args, 4);
    // Uses the centre of the bounding box, as the rectangle form does.
    ListQuery(result, argc, args, 7, (c.x1 + c.x2) / 2.0f, (c.y1 + c.y2) / 2.0f, [&](CDS_List* temp) {
        Command_CollisionEllipse(self, c.x1, c.y1, c.x2, c.y2, q.target, q.precise, q.notme, temp);
    });
}

void F_CollisionLine(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    const Corners c = ReadCorners(args);
    const QueryArgs q = ReadQueryArgs(args, 4);
    SetIdOrNone(result, Command_CollisionLine(self, c.x1, c.y1, c.x2, c.y2, q.target, q.precise, q.notme, nullptr));
}

void F_CollisionLineList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    const Corners c = ReadCorners(args);
    const QueryArgs q = ReadQueryArgs(args, 4);
    // Ordering starts at the line's first end, not its middle, so swapping the two ends can
    // reverse the list.
    ListQuery(result, argc, args, 7, c.x1, c.y1, [&](CDS_List* temp) {
        Command_CollisionLine(self, c.x1, c.y1, c.x2, c.y2, q.target, q.precise, q.notme, temp);
    });
}

void F_PositionEmpty(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const float x = ZqGF(args, 0), y = ZqGF(args, 1);
    // The command reports occupied, so the answer is inverted.
    RValue_SetReal(&result, Command_PositionOccupied(x, y, -3) ? 0.0 : 1.0);
}

void F_PositionMeeting(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    const float x = ZqGF(args, 0), y = ZqGF(args, 1);
    // The command receives neither self nor other, so -1 and -2 have to be turned into ids before
    // the call.
    RValue_SetBool(&result, Command_PositionMeeting(x, y, TargetNamingSelfOrOther(ZqGI32(args, 2), self, other)));
}

int32_t TargetNamingSelfOrOther(int32_t target, CInstance* self, CInstance* other)
{
    // With self's id 100005, a target of -1 becomes 100005. If self is not an instance, -1 is
    // returned unchanged, as is any target other than these two values.
    if (target == -1 && InstanceOf(self) != nullptr)
        target = self->i_id;
    if (target == -2 && InstanceOf(other) != nullptr)
        target = other->i_id;
    return target;
}
