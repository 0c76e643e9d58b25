/*
 * Walks the variables of the persistent managed instances, through nested arrays and plain
 * objects, and prints a warning for a reference whose id is not among the managed instances. The
 * id set is filled first, from the whole managed list, persistent or not. One checker then serves
 * all the walks, so a structure shared by two instances is entered once.
 */
#include "rollback/Rollback_Ref_Check.h"

#include "core/Console.h"
#include "game/Instance.h"
#include "rollback/Rollback_Listener.h"
#include "vm/Code_Variable.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/ZqObjectBase.h"

#include <unordered_set>

namespace {

class RollbackRefChecker
{
public:
    explicit RollbackRefChecker(const std::vector<CInstance*>& instances)
    {
        for (CInstance* inst : instances)
            m_ids.insert(inst->i_id);
    }

    void VisitMembers(ZqObjectBase* obj, ZqObjectBase* self)
    {
        if (obj->m_properties == nullptr)
            return;
        int32_t pos = 0, id = 0;
        while (const RValue* cell = PropertyMap_Next(obj->m_properties, &pos, &id))
            if (RValue_Kind(cell) != VALUE_UNSET)
                Visit(*cell, id, self);
    }

private:
    void Visit(const RValue& value, int32_t variable, ZqObjectBase* self)
    {
        switch (RValue_Kind(&value)) {
        case VALUE_ARRAY: {
            RefDynamicArrayOfRValue* array = value.pArray;
            // The array is marked before its elements are visited, which ends the recursion when
            // an array contains itself.
            if (array == nullptr || array == self || !m_visited.insert(array).second)
                return;
            // Elements have no variable id of their own, so a warning names the variable that
            // holds the array.
            for (int32_t i = 0; i < array->m_length; ++i)
                Visit(array->m_elements[i], variable, self);
            return;
        }
        case VALUE_OBJECT: {
            ZqObjectBase* obj = value.pObj;
            // Other instances are not entered from here; a persistent managed one gets its own
            // walk.
            if (obj == nullptr || obj == self || obj->m_kind == OBJECT_KIND_INSTANCE || !m_visited.insert(obj).second)
                return;
            VisitMembers(obj, self);
            return;
        }
        case VALUE_REF:
            // The id is the low 32 bits of the value.
            if (m_ids.count(int32_t(uint32_t(value.v64))) == 0) {
                const char* name = Variable_GetName(variable);
                g_pDebugConsole->Printf(
                    "Warning! Object referenced in variable '%s' does not exist in the current room. Likely caused by "
                    "creating the object in a different room. This reference will be replaced with 'undefined' in "
                    "Rollback state.\n",
                    name ? name : "");
            }
            return;
        default:
            return;
        }
    }

    std::unordered_set<int32_t> m_ids;
    std::unordered_set<const void*> m_visited;
};

} // namespace

void CheckPersistentReferences()
{
    const std::vector<CInstance*> instances = CollectManagedInstances();
    RollbackRefChecker checker(instances);
    for (CInstance* inst : instances)
        if (inst->m_instFlags & INST_PERSISTENT)
            checker.VisitMembers(AsObject(inst), AsObject(inst));
}
