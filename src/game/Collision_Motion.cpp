/*
 * Moves or turns the calling instance by probing places before committing to them, and measures
 * the gap between two instances. The probes share one helper that picks the place test, against
 * all instances or only solid ones, and leaves self at its position. The commands check self
 * before reading it, so the helpers rely on a valid instance.
 */
#include "game/Collision_Motion.h"

#include "game/Collision_Query.h"
#include "game/Instance.h"

#include <cmath>

namespace {

bool Free(CInstance* self, float x, float y, bool all)
{
    return all ? Command_PlaceEmpty(self, x, y, -3) : Command_PlaceFree(self, x, y);
}

int32_t Steps(float maxDistance)
{
    // Halves round to even by default: 2.5 gives 2 steps, 3.5 gives 4, and 0.4 gives none.
    return maxDistance <= 0.0f ? 1000 : int32_t(std::nearbyint(maxDistance));
}

void UnitStep(float direction, float* dx, float* dy)
{
    // y grows downward, hence the minus below: 90 degrees gives about (0, -1).
    const float radians = direction * 3.1415927f / 180.0f;
    *dx = float(std::cos(double(radians)));
    *dy = -float(std::sin(double(radians)));
}

} // namespace

void Command_MoveContact(CInstance* self, float direction, float maxDistance, bool all)
{
    if (!Collision_SelfIsInstance(self))
        return;
    const int32_t steps = Steps(maxDistance);
    float dx = 0, dy = 0;
    UnitStep(direction, &dx, &dy);
    if (!Free(self, self->i_x, self->i_y, all))
        return;
    // The next place is tested before self goes there, so self ends on the last free one.
    for (int32_t i = 0; i < steps; ++i) {
        const float x = self->i_x + dx, y = self->i_y + dy;
        if (!Free(self, x, y, all))
            return;
        self->SetPosition(x, y);
    }
}

void Command_MoveOutside(CInstance* self, float direction, float maxDistance, bool all)
{
    if (!Collision_SelfIsInstance(self))
        return;
    const int32_t steps = Steps(maxDistance);
    float dx = 0, dy = 0;
    UnitStep(direction, &dx, &dy);
    // Self may still be blocked when the steps run out.
    for (int32_t taken = 0; taken < steps && !Free(self, self->i_x, self->i_y, all); ++taken)
        self->SetPosition(self->i_x + dx, self->i_y + dy);
}

namespace {

void SimpleBounce(CInstance* self, bool all)
{
    const float x = self->i_x, y = self->i_y, h = self->i_hspeed, v = self->i_vspeed;
    const bool hFree = Free(self, x + h, y, all);
    const bool vFree = Free(self, x, y + v, all);
    // With speed (4, 3), a block met sideways alone gives (-4, 3), one met vertically alone (4,
    // -3), and both (-4, -3).
    if (!hFree && vFree) {
        self->SetHSpeed(-h);
    } else if (!hFree || !vFree) {
        if (!hFree)
            self->SetHSpeed(-h);
        self->SetVSpeed(-v);
    } else if (!Free(self, x + h, y + v, all)) {
        // Each axis is free alone but the diagonal is not, as at a corner.
        self->SetHSpeed(-h);
        self->SetVSpeed(-v);
    }
}

// Looks from the base direction in steps of 10 degrees for the first free direction; gives
// whether one was found, with the last direction tried in *found when none was.
bool FreeDirection(CInstance* self, float base, float step, bool all, bool* blocked, float* found)
{
    // The probes reach at most 340 degrees from the base.
    for (int i = 0; i < 35; ++i) {
        const float angle = base + step * float(i);
        const double radians = double(angle) * 3.141592653589793 / 180.0;
        const float x = self->i_x + float(std::cos(radians)) * self->i_speed;
        const float y = self->i_y - float(std::sin(radians)) * self->i_speed;
        *found = angle;
        if (Free(self, x, y, all))
            return true;
        *blocked = true;
    }
    return false;
}

void AdvancedBounce(CInstance* self, bool all, bool blocked)
{
    const float base = std::nearbyint(self->i_direction / 10.0f) * 10.0f;
    float a1 = base, a2 = base;
    FreeDirection(self, base, -10.0f, all, &blocked, &a1);
    const bool upFound = FreeDirection(self, base, 10.0f, all, &blocked, &a2);
    if (upFound && !blocked)
        return;
    // From base 40, with -90 and 90 as the first free directions, this gives 0 - 40 + 180 = 140, a
    // reflection off a vertical wall. If self was stuck but the base is free, both angles equal
    // the base and the motion reverses.
    self->SetDirection(a1 + a2 - base + 180.0f);
}

} // namespace

void Command_Bounce(CInstance* self, bool advanced, bool all)
{
    if (!Collision_SelfIsInstance(self))
        return;
    bool stuck = false;
    if (!Free(self, self->i_x, self->i_y, all)) {
        self->SetPosition(self->i_xprevious, self->i_yprevious);
        stuck = true;
    }
    if (advanced)
        AdvancedBounce(self, all, stuck);
    else
        SimpleBounce(self, all);
}

void Command_MoveTowardsPoint(CInstance* self, float x, float y, float speed)
{
    if (!Collision_SelfIsInstance(self))
        return;
    // The offset goes in as speed components to set the heading; the speed must come last, or the
    // offset's length would stand as the speed.
    self->SetHSpeed(x - self->i_x);
    self->SetVSpeed(y - self->i_y);
    self->SetSpeed(speed);
}

void Command_MoveSnap(CInstance* self, float hgrid, float vgrid)
{
    if (!Collision_SelfIsInstance(self))
        return;
    float x = self->i_x, y = self->i_y;
    // Halves round to even: on a grid of 16, both 24 (1.5) and 40 (2.5) snap to 32.
    if (hgrid > 0.0f)
        x = std::nearbyint(x / hgrid) * hgrid;
    if (vgrid > 0.0f)
        y = std::nearbyint(y / vgrid) * vgrid;
    self->SetPosition(x, y);
}

namespace {

// The gap from one span to another, cut toward zero; 0 when they overlap.
double Gap(float aLow, float aHigh, float bLow, float bHigh)
{
    // A gap from 10 to 13.7 gives -3; the caller squares it, so the sign drops out.
    if (aHigh < bLow)
        return std::trunc(double(aHigh - bLow));
    if (bHigh < aLow)
        return std::trunc(double(aLow - bHigh));
    return 0.0;
}

} // namespace

float InstanceDistance(CInstance* a, CInstance* b)
{
    if (a == nullptr || a == b || (a->m_instFlags & INST_NOT_LIVE))
        return kFarDistance;
    a->RefreshBoundingBox();
    b->RefreshBoundingBox();
    const double dx = Gap(a->i_bbox[0], a->i_bbox[2], b->i_bbox[0], b->i_bbox[2]);
    const double dy = Gap(a->i_bbox[1], a->i_bbox[3], b->i_bbox[1], b->i_bbox[3]);
    return float(std::sqrt(dx * dx + dy * dy));
}
