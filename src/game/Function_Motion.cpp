// The built-ins that move the calling instance, test places around it and measure distances from
// it.
#include "game/Function_Game_Routines.h"

#include "core/Random_Numbers.h"
#include "game/Collision_Motion.h"
#include "game/Collision_Query.h"
#include "game/Instance.h"
#include "game/Instance_Commands.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "game/Room.h"
#include "vm/Builtin_Args.h"
#include "vm/RValue.h"

#include <cmath>

namespace {

// Moves the calling instance, tests places around it, measures distances from it and starts or
// ends its path. The built-ins read their script arguments, then either set the instance directly
// or pass it to a shared Command_ function. Those that touch the instance's own fields first check
// that self is an instance, and those that need the room's size also check that a room is current.
// Code that reads the bounding box refreshes it first.
constexpr int32_t kNoone = -4;
constexpr int32_t kAll = -3;
// Bounds the search in F_MoveRandom, which could otherwise run forever in a full room.
constexpr int32_t kRandomTries = 100;

void SetBool(RValue& result, bool value)
{
    RValue_SetReal(&result, value ? 1.0 : 0.0);
}

// True when the value lies on the grid within a small tolerance; a step of 0 or less is no grid.
bool OnGrid(double value, double step)
{
    // The step test comes first and so avoids a division by zero. With a step of 16, 47.9995
    // rounds to 3 steps, or 48, and passes with a difference of 0.0005, while 40 is 8 away and
    // fails.
    return step <= 0.0 || std::fabs(value - std::nearbyint(value / step) * step) < 0.001;
}

// Moves the coordinate by the size of the room plus both margins when it has left that span.
float Wrapped(float value, float size, float margin)
{
    // In a room 640 wide with a margin of 16, -20 becomes 652 and 660 becomes -12. Only one span
    // is added or taken away, so a value several rooms off stays outside. A value exactly on the
    // margin does not move.
    if (value < -margin)
        value = value + size + 2.0f * margin;
    if (value > size + margin)
        value = value - size - 2.0f * margin;
    return value;
}

int32_t RandomIn(int32_t low, int32_t high, int32_t snap)
{
    int32_t value = low + RandomInt(high - low);
    // Floor rounds towards the lower grid line for negative values as well: with a snap of 16, 37
    // becomes 32 and -5 becomes -16. A snap of 0 or less leaves the value alone.
    if (snap > 0)
        value = int32_t(std::floor(double(value) / snap)) * snap;
    return value;
}

} // namespace

void F_MotionSet(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    const float direction = ZqGF(args, 0), speed = ZqGF(args, 1);
    if (InstanceOf(self) == nullptr)
        return;
    self->SetDirection(direction);
    self->SetSpeed(speed);
}

void F_MotionAdd(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    const float direction = ZqGF(args, 0), speed = ZqGF(args, 1);
    // Adds to the motion the instance already has, where F_MotionSet replaces it.
    if (InstanceOf(self) != nullptr)
        self->AddMotion(direction, speed);
}

void F_MoveTowardsPoint(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    Command_MoveTowardsPoint(self, ZqGF(args, 0), ZqGF(args, 1), ZqGF(args, 2));
}

void F_MoveSnap(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    Command_MoveSnap(self, ZqGF(args, 0), ZqGF(args, 1));
}

void F_PlaceSnapped(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    const double hsnap = ZqGR(args, 0), vsnap = ZqGR(args, 1);
    // Both axes must fit, but a step of 0 or less on one axis leaves only the other to decide.
    SetBool(result, InstanceOf(self) != nullptr && OnGrid(self->i_x, hsnap) && OnGrid(self->i_y, vsnap));
}

void F_MoveWrap(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    const bool horizontal = ZqGB(args, 0), vertical = ZqGB(args, 1);
    const float margin = ZqGF(args, 2);
    if (g_pCurrentRoom == nullptr || InstanceOf(self) == nullptr)
        return;
    // The axes are written one after the other, so the vertical step reads the x just wrapped and
    // keeps it.
    if (horizontal)
        self->SetPosition(Wrapped(self->i_x, float(g_pCurrentRoom->m_width), margin), self->i_y);
    if (vertical)
        self->SetPosition(self->i_x, Wrapped(self->i_y, float(g_pCurrentRoom->m_height), margin));
}

void F_MoveRandom(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    const int32_t hsnap = ZqGI32(args, 0), vsnap = ZqGI32(args, 1);
    if (g_pCurrentRoom == nullptr || InstanceOf(self) == nullptr)
        return;
    const int32_t width = g_pCurrentRoom->m_width, height = g_pCurrentRoom->m_height;
    int32_t x1 = 0, x2 = width, y1 = 0, y2 = height;
    if (Sprite_Exists(self->i_spriteindex) || Sprite_Exists(self->i_maskindex)) {
        // Keep the whole box inside the room.
        self->RefreshBoundingBox();
        // The range is for the origin, not the box. In a room 640 wide, an origin at 100 with a
        // box from 84 to 116 gives x1 = 16 and x2 = 624. Without a sprite or mask the origin may
        // use the whole room.
        const float* box = self->i_bbox;
        x1 = int32_t(std::nearbyint(self->i_x - box[0]));
        x2 = int32_t(std::nearbyint(float(width) + self->i_x - box[2]));
        y1 = int32_t(std::nearbyint(self->i_y - box[1]));
        y2 = int32_t(std::nearbyint(float(height) + self->i_y - box[3]));
    }
    for (int32_t i = 0; i < kRandomTries; ++i) {
        const float x = float(RandomIn(x1, x2, hsnap));
        const float y = float(RandomIn(y1, y2, vsnap));
        // The place is tested before the instance moves, so when every try fails it stays where it
        // was.
        if (Command_PlaceFree(self, x, y)) {
            self->SetPosition(x, y);
            return;
        }
    }
}

void F_MoveContactSolid(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    // The solid and all versions of contact, outside and bounce share one command each and differ
    // only in this last flag.
    Command_MoveContact(self, ZqGF(args, 0), ZqGF(args, 1), false);
}

void F_MoveContactAll(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    Command_MoveContact(self, ZqGF(args, 0), ZqGF(args, 1), true);
}

void F_MoveOutsideSolid(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    Command_MoveOutside(self, ZqGF(args, 0), ZqGF(args, 1), false);
}

void F_MoveOutsideAll(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    Command_MoveOutside(self, ZqGF(args, 0), ZqGF(args, 1), true);
}

void F_MoveBounceSolid(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    Command_Bounce(self, ZqGB(args, 0), false);
}

void F_MoveBounceAll(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    Command_Bounce(self, ZqGB(args, 0), true);
}

void F_PlaceFree(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    const float x = ZqGF(args, 0), y = ZqGF(args, 1);
    SetBool(result, Command_PlaceFree(self, x, y));
}

void F_PlaceEmpty(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    const float x = ZqGF(args, 0), y = ZqGF(args, 1);
    // Only a call with exactly three arguments names its own target.
    const int32_t target = argc == 3 ? ZqGI32(args, 2) : kAll;
    SetBool(result, Command_PlaceEmpty(self, x, y, target));
}

void F_PlaceMeeting(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    const float x = ZqGF(args, 0), y = ZqGF(args, 1);
    const int32_t target = TargetNamingSelfOrOther(ZqGI32(args, 2), self, other);
    // A target that resolves to no one is answered false without running the query.
    SetBool(result, target != kNoone && Command_PlaceMeeting(self, target, x, y));
}

void F_DistanceToPoint(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    const double x = ZqGR(args, 0), y = ZqGR(args, 1);
    // Leaves the result as it was when the caller is not an instance.
    if (InstanceOf(self) == nullptr)
        return;
    self->RefreshBoundingBox();
    const float* box = self->i_bbox;
    // Zero while x lies between the box edges, otherwise the signed gap to the nearer edge: for a
    // box from 84 to 116, 130 gives 14. A point inside the box is therefore at distance 0, and
    // gaps of 3 and 4 give 5.
    const double dx = x < box[0] ? x - box[0] : (x > box[2] ? x - box[2] : 0.0);
    const double dy = y < box[1] ? y - box[1] : (y > box[3] ? y - box[3] : 0.0);
    RValue_SetReal(&result, std::sqrt(dx * dx + dy * dy));
}

void F_DistanceToObject(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    const int32_t target = ZqGI32(args, 0);
    // Also the answer when no live instance matches or the caller is not an instance.
    float nearest = kFarDistance;
    if (InstanceOf(self) != nullptr) {
        WithIterator it(target, self, other, false);
        for (CInstance* inst = it.Current(); inst; inst = it.Current()) {
            it.Advance();
            if (InstanceOf(inst) != nullptr && !(inst->m_instFlags & INST_NOT_LIVE))
                nearest = std::fmin(nearest, InstanceDistance(inst, self));
        }
    }
    RValue_SetReal(&result, nearest);
}

void F_PathStart(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    const int32_t path = ZqGI32(args, 0);
    const float speed = ZqGF(args, 1);
    const int32_t endAction = ZqGI32(args, 2);
    const bool absolute = ZqGB(args, 3);
    // The script says whether the path is absolute, while StartPath takes the opposite, hence the
    // negation.
    if (InstanceOf(self) != nullptr)
        self->StartPath(path, speed, 1.0f, 0.0f, !absolute, endAction);
}

void F_PathEnd(RValue&, CInstance* self, CInstance*, int, RValue*)
{
    // A path is ended by starting path -1 at speed 0.
    if (InstanceOf(self) != nullptr)
        self->StartPath(-1, 0.0f, 1.0f, 0.0f, false, 0);
}
