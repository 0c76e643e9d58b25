/*
 * Turns a scope number into instances: the first live one for a read, each live one for a write,
 * and a gathered list for a with block. The number is split the same way throughout: 100000 and
 * above is an instance id, -3 means all instances, 0 to 99999 is an object index walked with
 * WithIterator, and other negatives name nothing. The three functions differ in which flags shut
 * an instance out, so a change to one flag test does not carry over to the others.
 */
#include "game/Instance_Scope.h"

#include "game/Instance.h"
#include "game/Instance_Commands.h"
#include "game/Object_Type.h"
#include "game/Run_Pending.h"
#include "game/Room.h"
#include "vm/RuntimeError.h"
#include "vm/Variable_Scope.h"

#include <algorithm>

namespace {

bool Live(const CInstance* inst)
{
    return !(inst->m_instFlags & INST_NOT_LIVE);
}

// INST_DEACTIVATED is not tested here, so that flag alone does not stop a read or write by id.
bool ReachableById(const CInstance* inst)
{
    return inst && !(inst->m_instFlags & (INST_DEAD | INST_DESTROY_DEFERRED));
}

} // namespace

ZqObjectBase* Scope_FirstTarget(int32_t scope)
{
    if (scope >= 100000) {
        CInstance* inst = GetInstanceFromID(scope);
        return ReachableById(inst) ? AsObject(inst) : nullptr;
    }
    if (scope != -3 && scope < 0)
        return nullptr;
    for (WithIterator it(scope, nullptr, nullptr, false); CInstance* inst = it.Current(); it.Advance())
        if (Live(inst))
            return AsObject(inst);
    return nullptr;
}

bool Scope_WriteAll(int32_t scope, int32_t id, int32_t index, RValue* value)
{
    if (scope >= 100000) {
        CInstance* inst = GetInstanceFromID(scope);
        if (!inst) {
            RuntimeError("Unable to find any instance for object index '%d'", scope);
            return false;
        }
        // An id that is found but dead fails without an error; only a failed lookup raises one.
        return ReachableById(inst) && WriteObjectVariable(AsObject(inst), id, index, value);
    }
    if (scope == -3) {
        if (!g_pCurrentRoom)
            return false;
        bool found = false, result = false;
        for (CInstance* inst = g_pCurrentRoom->m_active.head; inst;) {
            // The link is taken before the write, so the walk does not depend on what the write
            // does to inst.
            CInstance* next = inst->m_pNextDepth;
            if (Live(inst)) {
                found = true;
                // Each write replaces result, so the caller learns the outcome for the last live
                // instance.
                result = WriteObjectVariable(AsObject(inst), id, index, value);
            }
            inst = next;
        }
        if (!found)
            RuntimeError("Unable to find any instance for object index '%d'", -3);
        return result;
    }
    if (scope < 0)
        return false;
    bool found = false, result = false;
    for (WithIterator it(scope, nullptr, nullptr, false); CInstance* inst = it.Current(); it.Advance()) {
        // Pending changes name an instance even when its flags skip it.
        if (it.state != 0)
            found = true;
        if (Live(inst)) {
            found = true;
            result = WriteObjectVariable(AsObject(inst), id, index, value);
        }
    }
    if (!found) {
        CObjectType* type = GetObjectTypeFromIndex(scope);
        RuntimeError("Unable to find any instance for object index '%d' name '%s'", scope,
                     type && type->m_pName ? type->m_pName : "(null)");
    }
    return result;
}

void Scope_GatherWith(int32_t target, std::vector<ZqObjectBase*>& out)
{
    out.clear();
    if (target == -3) {
        for (CInstance* inst = g_pCurrentRoom ? g_pCurrentRoom->m_active.head : nullptr; inst;
             inst = inst->m_pNextDepth)
            if (!(inst->m_instFlags & (INST_DEAD | INST_DEACTIVATED)))
                out.push_back(AsObject(inst));
        return;
    }
    if (target >= 100000) {
        CInstance* inst = GetInstanceFromID(target);
        if (inst && !(inst->m_instFlags & (INST_DEAD | INST_DEACTIVATED)))
            out.push_back(AsObject(inst));
        return;
    }
    if (target < 0)
        return;
    for (WithIterator it(target, nullptr, nullptr, false); CInstance* inst = it.Current(); it.Advance()) {
        // The flags filter only state 0; in other states the instance is gathered whatever its
        // flags say.
        if (it.state == 0 && (inst->m_instFlags & (INST_DEAD | INST_DEACTIVATED)))
            continue;
        auto seen = std::find(out.begin(), out.end(), AsObject(inst));
        // A second meeting moves the instance to the end of the gathering order.
        if (seen != out.end()) {
            // With A, B, C gathered, meeting A again gives B, C, A; with only A, B gathered, the
            // order stays A, B.
            if (out.size() > 2)
                out.erase(seen);
            else
                continue;
        }
        out.push_back(AsObject(inst));
    }
}

