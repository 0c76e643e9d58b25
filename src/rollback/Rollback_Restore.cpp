/*
 * Brings the current room's managed instances to a saved frame. Live instances are first sorted by
 * id into those the saved list names and those it does not, and the latter are destroyed unless
 * their deferral is old enough. Then one record is read for each listed id, in list order, into
 * the live instance or a new one. References between instances are resolved last.
 */
#include "rollback/Rollback_Restore.h"

#include "game/Function_Game_Routines.h"
#include "game/Instance.h"
#include "game/Room.h"
#include "game/Run_Frame_Hook.h"
#include "game/Run_Pending.h"
#include "rollback/Rollback_Serialize.h"
#include "room/Layer.h"
#include "room/Room_Layers.h"
#include "vm/RuntimeError.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

// Gone for good: Clean Up runs, the Destroy event does not, and no deferral holds it back.
void DestroyForGood(CInstance* inst)
{
    // The flag and the global count of deferred destructions change together, or the count would
    // drift.
    if (inst->m_instFlags & INST_DESTROY_DEFERRED) {
        inst->m_instFlags &= ~INST_DESTROY_DEFERRED;
        --g_DeferredDestroyCount;
    }
    DestroyInstances(inst, inst, inst->i_id, false, true);
}

} // namespace

bool RestoreInstances(RollbackReadBuffer& in, const std::vector<int32_t>& ids)
{
    // The count is held to the ids really present: {5, 10, 11} gives 2, and a negative count gives
    // 0.
    const int32_t listed = ids.empty() ? 0 : std::max(0, std::min(ids[0], int32_t(ids.size()) - 1));
    std::unordered_set<int32_t> saved(ids.begin() + (ids.empty() ? 0 : 1), ids.begin() + (ids.empty() ? 0 : 1 + listed));
    std::unordered_map<int32_t, CInstance*> live;
    const int64_t restoredFrame = Rollback_GetFrame();
    if (g_pCurrentRoom != nullptr) {
        for (CInstance* inst = g_pCurrentRoom->m_active.head; inst;) {
            // Taken before the instance may be destroyed.
            CInstance* next = inst->m_pNextDepth;
            if (inst->m_instFlags & INST_MANAGED) {
                // With frame 100 restored, an unlisted instance deferred at 98 stays, and one
                // deferred at 103 is destroyed.
                if (saved.count(inst->i_id) != 0)
                    live.emplace(inst->i_id, inst);
                else if (!(inst->m_instFlags & INST_DESTROY_DEFERRED) || inst->m_deferredFrame > restoredFrame)
                    DestroyForGood(inst);
            }
            inst = next;
        }
    }
    RollbackStateReader reader(ids.data(), int32_t(ids.size()));
    int32_t count = 0;
    // Read to step over it; the loop runs by the id list.
    in.Get(count);
    for (int32_t i = 0; i < listed; ++i) {
        const int32_t id = ids[size_t(i) + 1];
        const auto it = live.find(id);
        if (it == live.end()) {
            RuntimeError("Trying to resurrect an instance which has been deleted!");
            ResurrectInstance(id, in, reader);
            continue;
        }
        CInstance* inst = it->second;
        // Noted now because the record overwrites the flags.
        const bool wasDeferred = (inst->m_instFlags & INST_DESTROY_DEFERRED) != 0;
        if (!reader.ReadInstanceRecord(in, inst, false))
            return false;
        // The saved flag word clears a deferral that happened after the saved frame.
        if (wasDeferred && !(inst->m_instFlags & INST_DESTROY_DEFERRED))
            --g_DeferredDestroyCount;
        if (inst->m_layerId != -1 && g_pCurrentRoom != nullptr) {
            CLayer* layer = GetLayerFromID(g_pCurrentRoom, inst->m_layerId);
            const int32_t present = GetInstanceLayerID(g_pCurrentRoom, inst->i_id);
            if (layer != nullptr && layer->m_id != present) {
                // The record has set the saved layer, while the instance still sits in its present
                // one; the field names that one again before the move.
                inst->m_layerId = present;
                AddInstanceToSpecificLayer(g_pCurrentRoom, layer, inst);
            }
        }
    }
    // A reference may name an instance further down the list, so this waits for all records.
    reader.ResolveInstanceFixups();
    return true;
}

void ResurrectInstance(int32_t id, RollbackReadBuffer& in, RollbackStateReader& reader)
{
    CInstance* inst = NewInstanceObject(0.0f, 0.0f, id, -1, false);
    reader.ReadInstanceRecord(in, inst, true);
    inst->m_sortedDepth = inst->i_depth;
    if (g_pCurrentRoom != nullptr)
        g_pCurrentRoom->AddExistingInstance(inst);
}
