// The linear and potential-field planner built-ins of the game family. They act on self; the
// path forms check their path before reading anything else.
#include "game/Function_Game_Planners.h"

#include "game/Instance.h"
#include "game/Motion_Planner.h"
#include "game/Path_Main.h"
#include "vm/Builtin_Args.h"
#include "vm/RuntimeError.h"

namespace {

constexpr int32_t kAll = -3;

// The goal and step that every planner built-in reads from `first` on, then its last argument:
// checkall for the plain forms; for the object forms the object, which is always checked fully.
struct Goal
{
    Goal(RValue* args, int first, int last, bool objectForm)
        : x(ZqGF(args, first)), y(ZqGF(args, first + 1)), step(ZqGF(args, first + 2)),
          target(objectForm ? ZqGI32(args, last) : kAll), checkAll(objectForm || ZqGB(args, last))
    {
    }
    float x, y, step;
    int32_t target;
    bool checkAll;
};

CPath* CheckedPath(RValue* args)
{
    const int32_t index = ZqGI32(args, 0);
    if (!PathExists(index))
        RuntimeError("Trying to assign to a non-existing path.");
    return PathGet(index);
}

void SetBool(RValue& result, bool value)
{
    RValue_SetReal(&result, value ? 1.0 : 0.0);
}

using StepPlanner = bool (*)(CInstance*, float, float, float, int32_t, bool);

template <StepPlanner Plan, bool ObjectForm>
void F_Step(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    const Goal goal(args, 0, 3, ObjectForm);
    if (CInstance* inst = InstanceOf(self))
        SetBool(result, Plan(inst, goal.x, goal.y, goal.step, goal.target, goal.checkAll));
}

template <bool ObjectForm>
void F_LinearPath(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CPath* path = CheckedPath(args);
    const Goal goal(args, 1, 4, ObjectForm);
    if (CInstance* inst = InstanceOf(self))
        SetBool(result, Planner_LinearPath(inst, path, goal.x, goal.y, goal.step, goal.target, goal.checkAll));
}

template <bool ObjectForm>
void F_PotentialPath(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CPath* path = CheckedPath(args);
    const Goal goal(args, 1, 5, ObjectForm);
    const float factor = ZqGF(args, 4);
    if (CInstance* inst = InstanceOf(self))
        SetBool(result,
                Planner_PotentialPath(inst, path, goal.x, goal.y, goal.step, factor, goal.target, goal.checkAll));
}

void F_MpPotentialSettings(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Planner_Settings(ZqGF(args, 0), ZqGF(args, 1), ZqGF(args, 2), ZqGB(args, 3));
}

} // namespace

const BuiltinRoutine kPlannerRoutines[] = {
    {"mp_linear_step", F_Step<Planner_LinearStep, false>},
    {"mp_linear_path", F_LinearPath<false>},
    {"mp_linear_step_object", F_Step<Planner_LinearStep, true>},
    {"mp_linear_path_object", F_LinearPath<true>},
    {"mp_potential_settings", F_MpPotentialSettings},
    {"mp_potential_step", F_Step<Planner_PotentialStep, false>},
    {"mp_potential_path", F_PotentialPath<false>},
    {"mp_potential_step_object", F_Step<Planner_PotentialStep, true>},
    {"mp_potential_path_object", F_PotentialPath<true>},
};

BuiltinRoutines PlannerRoutines()
{
    return kPlannerRoutines;
}
