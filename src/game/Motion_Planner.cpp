/*
 * Moves an instance towards a goal, either straight at it or by trying directions around the
 * goal's until one is free. The step functions make one move and report whether the goal was
 * within reach; the path functions repeat the same moves on the real instance, record each
 * position, and rely on SavedPlace to put it back on every return. Each move asks Planner_IsFree
 * about the destination before the instance is changed. The direction search also reads the shared
 * g_PotentialSettings and the instance's current direction, so its result depends on how the
 * instance faces.
 */
#include "game/Motion_Planner.h"

#include "game/Collision_Query.h"
#include "game/Instance.h"
#include "game/Path_Class.h"

#include <cmath>

PotentialSettings g_PotentialSettings;

namespace {

constexpr float kPi = 3.1415927f;
constexpr int32_t kAll = -3;
// A walk whose path has not grown for this many turns is stuck.
constexpr int32_t kStillTurns = 101;

float DistanceTo(const CInstance* inst, float x, float y)
{
    const float dx = x - inst->i_x;
    const float dy = y - inst->i_y;
    return std::sqrt(dx * dx + dy * dy);
}

// A NaN that stays NaN is no move either, so a walk to a NaN goal ends.
bool Unmoved(const CInstance* inst, float x, float y)
{
    auto same = [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    return same(inst->i_x, x) && same(inst->i_y, y);
}

bool AtGoal(const CInstance* inst, float xg, float yg)
{
    // Exact comparison works because an arriving move sets the goal's own coordinates instead of
    // computed ones.
    return inst->i_x == xg && inst->i_y == yg;
}

// Turns towards the point and stands on it.
void MoveTo(CInstance* inst, float x, float y)
{
    // The direction is measured from the old position, so it must be set before the instance
    // moves.
    inst->SetDirection(PointDirection(inst->i_x, inst->i_y, x, y));
    inst->SetPosition(x, y);
}

// One step of the linear walk; true when the goal was within the step.
bool LinearMove(CInstance* inst, float xg, float yg, float step, int32_t target, bool checkAll)
{
    const float d = DistanceTo(inst, xg, yg);
    float x = xg, y = yg;
    // Also covers a distance of 0, which keeps the division below from dividing by zero for any
    // step of 0 or more.
    const bool arrived = step >= d;
    if (!arrived) {
        // Moves step / d of the way: 100 from the goal with 60 of it in x, a step of 4 adds 2.4 to
        // x.
        x = inst->i_x + (xg - inst->i_x) * step / d;
        y = inst->i_y + (yg - inst->i_y) * step / d;
    }
    if (Planner_IsFree(inst, x, y, target, checkAll))
        MoveTo(inst, x, y);
    return arrived;
}

// Tries the directions on either side of the goal direction, nearest first.
void PotentialMove(CInstance* inst, float xg, float yg, float step, int32_t target, bool checkAll)
{
    const float g = PointDirection(inst->i_x, inst->i_y, xg, yg);
    // With a rotation step of 10 and a goal direction of 90, this tries 90, then 80, 100, 70, 110
    // and so on. Planner_Settings keeps the step at 1 or more, so the loop ends.
    for (float a = 0.0f; a < 180.0f; a += g_PotentialSettings.rotationStep) {
        if (Planner_TryDirection(g - a, inst, step, target, checkAll) ||
            Planner_TryDirection(g + a, inst, step, target, checkAll))
            return;
    }
    // Turning in place brings other directions within the allowed rotation for the next move.
    if (g_PotentialSettings.rotateOnSpot)
        inst->SetDirection(inst->i_direction + g_PotentialSettings.maxRotation);
}

// The simulated walks leave the instance where and as it was.
struct SavedPlace
{
    explicit SavedPlace(CInstance* inst) : inst(inst), x(inst->i_x), y(inst->i_y), direction(inst->i_direction) {}
    ~SavedPlace()
    {
        inst->SetPosition(x, y);
        inst->SetDirection(direction);
    }
    CInstance* inst;
    float x, y, direction;
};

void StartWalk(CPath* path, const CInstance* inst)
{
    // Any earlier points are dropped, and the instance's present position becomes the first point.
    PathClear(path);
    PathSetKind(path, PATH_STRAIGHT);
    PathSetClosed(path, false);
    PathAddPoint(path, inst->i_x, inst->i_y, 100.0f);
}

} // namespace

void Planner_Settings(float maxRotation, float rotationStep, float ahead, bool rotateOnSpot)
{
    // Written as "not below 1" so that a NaN is kept out too.
    g_PotentialSettings.maxRotation = maxRotation >= 1.0f ? maxRotation : 1.0f;
    g_PotentialSettings.rotationStep = rotationStep >= 1.0f ? rotationStep : 1.0f;
    g_PotentialSettings.ahead = ahead >= 1.0f ? ahead : 1.0f;
    g_PotentialSettings.rotateOnSpot = rotateOnSpot;
}

float PointDirection(float x1, float y1, float x2, float y2)
{
    // Handles the vertical directions exactly; two equal points give 0.
    if (x2 == x1) {
        if (y2 > y1)
            return 270.0f;
        return y2 < y1 ? 90.0f : 0.0f;
    }
    // The angle is negated because y grows downwards: from (0, 0), the point (10, -10) gives -45
    // and so 45, and (10, 10) gives 45 and so 315.
    const float g = std::atan2(y2 - y1, x2 - x1) * 180.0f / kPi;
    return g <= 0.0f ? -g : 360.0f - g;
}

bool Planner_IsFree(CInstance* inst, float x, float y, int32_t target, bool checkAll)
{
    if (target != kAll)
        return !Command_PlaceMeeting(inst, target, x, y);
    return checkAll ? Command_PlaceEmpty(inst, x, y, kAll) : Command_PlaceFree(inst, x, y);
}

bool Planner_LinearStep(CInstance* inst, float xg, float yg, float step, int32_t target, bool checkAll)
{
    if (AtGoal(inst, xg, yg))
        return true;
    return LinearMove(inst, xg, yg, step, target, checkAll);
}

bool Planner_LinearPath(CInstance* inst, CPath* path, float xg, float yg, float step, int32_t target, bool checkAll)
{
    // The negated comparison turns away a NaN step along with zero and negative ones.
    if (!path || !(step > 0.0f))
        return false;
    SavedPlace saved(inst);
    StartWalk(path, inst);
    for (;;) {
        if (AtGoal(inst, xg, yg)) {
            PathAddPoint(path, xg, yg, 100.0f);
            return true;
        }
        const float x = inst->i_x, y = inst->i_y;
        if (LinearMove(inst, xg, yg, step, target, checkAll)) {
            PathAddPoint(path, xg, yg, 100.0f);
            return true;
        }
        // A blocked move leaves everything as it was, so the next turn would repeat it forever.
        // The path keeps the points reached so far.
        if (Unmoved(inst, x, y))
            return false;
        PathAddPoint(path, inst->i_x, inst->i_y, 100.0f);
    }
}

bool Planner_TryDirection(float angle, CInstance* inst, float step, int32_t target, bool checkAll)
{
    // Both angles are reduced by repeated whole turns; they are never far outside one turn here.
    float a = angle;
    // The isfinite tests stop these loops for infinities and NaN, which adding whole turns would
    // never bring into range.
    while (!(a > 0.0f) && std::isfinite(a))
        a += 360.0f;
    while (a >= 360.0f && std::isfinite(a))
        a -= 360.0f;
    float c = inst->i_direction;
    while (c < 0.0f && std::isfinite(c))
        c += 360.0f;
    while (c >= 360.0f && std::isfinite(c))
        c -= 360.0f;
    float diff = std::fabs(c - a);
    // Takes the shorter way round: facing 350 and trying 10 differ by 340, which becomes 20.
    if (diff > 180.0f)
        diff = 360.0f - diff;
    if (diff > g_PotentialSettings.maxRotation)
        return false;
    const float r = angle * kPi / 180.0f;
    const float cs = std::cos(r), sn = std::sin(r);
    // Two places must be free, the one further ahead and the one stepped to. A step of 4 with
    // ahead 3 checks 12 away first, so the instance turns off before it touches an obstacle.
    const float ahead = step * g_PotentialSettings.ahead;
    if (!Planner_IsFree(inst, inst->i_x + cs * ahead, inst->i_y - sn * ahead, target, checkAll))
        return false;
    const float x = inst->i_x + cs * step, y = inst->i_y - sn * step;
    if (!Planner_IsFree(inst, x, y, target, checkAll))
        return false;
    inst->SetDirection(angle);
    inst->SetPosition(x, y);
    return true;
}

bool Planner_PotentialStep(CInstance* inst, float xg, float yg, float step, int32_t target, bool checkAll)
{
    if (AtGoal(inst, xg, yg))
        return true;
    if (DistanceTo(inst, xg, yg) <= step) {
        if (Planner_IsFree(inst, xg, yg, target, checkAll))
            MoveTo(inst, xg, yg);
        return true;
    }
    PotentialMove(inst, xg, yg, step, target, checkAll);
    return false;
}

bool Planner_PotentialPath(CInstance* inst, CPath* path, float xg, float yg, float step, float factor, int32_t target,
                           bool checkAll)
{
    if (!path || !(factor >= 1.0f) || !(step > 0.0f))
        return false;
    // Measured before the walk begins: with factor 4 and a goal 100 away, the walk fails once its
    // path is longer than 400.
    const float maxLength = factor * DistanceTo(inst, xg, yg);
    SavedPlace saved(inst);
    StartWalk(path, inst);
    float lastLength = PathGetLength(path);
    int32_t still = 0;
    for (;;) {
        if (AtGoal(inst, xg, yg)) {
            PathAddPoint(path, xg, yg, 100.0f);
            return true;
        }
        if (DistanceTo(inst, xg, yg) <= step) {
            if (Planner_IsFree(inst, xg, yg, target, checkAll))
                MoveTo(inst, xg, yg);
            PathAddPoint(path, xg, yg, 100.0f);
            return true;
        }
        PotentialMove(inst, xg, yg, step, target, checkAll);
        PathAddPoint(path, inst->i_x, inst->i_y, 100.0f);
        const float length = PathGetLength(path);
        if (!(length <= maxLength)) // also ends a walk whose length is no number
            return false;
        // Turning on the spot adds no length, so only an unbroken run of such turns counts as
        // stuck; any growth starts the count again. At 30 degrees a turn, a full circle takes 12
        // turns, well below the limit.
        still = length != lastLength ? 0 : still + 1;
        if (still >= kStillTurns)
            return false;
        lastLength = length;
    }
}
