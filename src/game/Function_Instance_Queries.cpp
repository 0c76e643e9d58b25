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

void SetIdOrNone(RValue& result, CInstance* inst)
{
    RValue_SetReal(&result, inst != nullptr ? inst->i_id : -4);
}

struct IdDistance
{
    int32_t id;
    float distance;
};

// Runs a query that fills a temporary list, then appends its hits to the caller's list, ordered
// by distance from (x, y) when asked. The result is the number of hits.
// instance_position_list is registered with one argument fewer than it reads, so a call may lack
// the ordered flag: it then counts as false.
template <typename Query>
void ListQuery(RValue& result, int argc, RValue* args, int listArg, float x, float y, Query query)
{
    CDS_List* target = DsList_Get(ZqGI32(args, listArg));
    if (target == nullptr)
        return;
    const bool ordered = argc > listArg + 1 && ZqGB(args, listArg + 1);
    CDS_List temp;
    query(&temp);
    AddInstancesToList(&temp, target, x, y, ordered);
    RValue_SetReal(&result, temp.Size());
}

} // namespace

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
    auto* pairs = static_cast<IdDistance*>(MM_ALLOC(sizeof(IdDistance) * size_t(n), false));
    if (pairs == nullptr)
        return;
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t id = ZqGI32(temp->GetPtr(i), 0);
        // The temporary list holds ids of instances found just now; look each one up again.
        CInstance* inst = GetInstanceFromID(id);
        if (inst == nullptr)
            continue;
        const float dx = inst->i_x - x, dy = inst->i_y - y;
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
    ListQuery(result, argc, args, 3, x, y, [&](CDS_List* temp) { Command_InstancePosition(x, y, target, temp); });
}

void F_InstancePlaceList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    const float x = ZqGF(args, 0), y = ZqGF(args, 1);
    const int32_t target = ZqGI32(args, 2);
    ListQuery(result, argc, args, 3, x, y, [&](CDS_List* temp) { Command_InstancePlace(self, x, y, target, temp); });
}
