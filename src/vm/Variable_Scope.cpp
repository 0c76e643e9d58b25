/*
 * Finds the storage behind a variable id and reads or writes it, for a single object, for a scope
 * that names instances, and for the global object. Object access tries the instance built-ins
 * first, then the object's own cell, then inherited places; scope reads pick one target and go the
 * same way. A cell of kind VALUE_UNSET counts as a missing variable throughout. Reads made for a
 * write may create an array in the cell, so that an element can then be stored in it.
 */
#include "vm/Variable_Scope.h"

#include "vm/Instance_Scope_Hooks.h"

#include "vm/CScriptRef.h"
#include "vm/Code_Function.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Main.h"
#include "vm/Code_Variable.h"
#include "vm/GC_Object.h"
#include "vm/Language_Exceptions.h"
#include "vm/Method_Call.h"
#include "vm/RuntimeError.h"
#include "vm/VM_Exec.h"
#include "vm/Value_Convert.h"
#include "vm/Variable_Builtin.h"

InstanceScopeHooks g_InstanceScopeHooks;

#include <vector>

// Set when a scope read found no target at all, which tells that failure apart from a variable
// missing on an existing instance. Each ReadScopeVariable call clears it first.
bool g_AccessInstanceMissing = false;

// The kind test makes the AsInstance cast at the callers valid, and the test against the count
// keeps the id inside the registered entries. Global built-ins fail here, as their ids start at
// g_FirstGlobalBuiltinVariable.
bool IsInstanceBuiltin(ZqObjectBase* obj, int32_t id)
{
    return id >= 0 && id < 10000 && obj->m_kind == OBJECT_KIND_INSTANCE && id < g_FirstGlobalBuiltinVariable &&
           id < g_BuiltinVariableCount;
}

namespace {

// Indexed by id minus FIRST_USER_VARIABLE_ID; empty until GlobalVarFlags_Init.
std::vector<uint8_t> s_globalVarFlags;

// g_CurrentReadOwner names the owner just for the duration of the read and is null again
// afterwards.
bool ReadCell(RValue* cell, ZqObjectBase* owner, int32_t index, RValue* out, bool forWrite, bool grow)
{
    g_CurrentReadOwner = owner;
    bool ok = RValue_GetIndexed(out, cell, AsInstance(owner), index, forWrite, grow);
    g_CurrentReadOwner = nullptr;
    return ok;
}

bool IsAccessorPair(const RValue* v)
{
    return RValue_Kind(v) == VALUE_OBJECT && v->pObj && v->pObj->m_kind == OBJECT_KIND_ACCESSOR;
}

} // namespace

// Looks in the slot array, then in the property map: with 8 slots, id 5 is slot 5 and id 12 goes
// to the map. Property objects skip the slots. A null object gives null, so callers can pass
// m_prototype unchecked. A returned slot may still be unset, which callers must test.
RValue* FindOwnCell(ZqObjectBase* obj, int32_t id)
{
    if (!obj)
        return nullptr;
    if (obj->m_slots && id >= 0 && id < obj->m_numSlots && obj->m_kind != OBJECT_KIND_PROPERTY)
        return &obj->m_slots[id];
    return obj->m_properties ? Object_FindMapCell(obj, id) : nullptr;
}

bool ReadObjectVariable(ZqObjectBase* obj, int32_t id, int32_t index, RValue* out, bool forWrite, bool grow)
{
    // The kind is overwritten without a release, so out must not own anything on entry.
    out->kind = VALUE_UNSET;
    if (!obj)
        return false;
    if (IsInstanceBuiltin(obj, id)) {
        BuiltinVarGetter getter = g_BuiltinVariables[id].getter;
        return getter ? getter(AsInstance(obj), index, out) : false;
    }
    // With forWrite, an own cell is taken even while unset, which stops the search before the
    // prototype.
    if (RValue* cell = FindOwnCell(obj, id))
        if (RValue_Kind(cell) != VALUE_UNSET || forWrite) {
            if (IsAccessorPair(cell) && !forWrite) {
                CallAccessorGetter(obj, cell->pObj, out);
                return true;
            }
            return ReadCell(cell, obj, index, out, forWrite, grow);
        }
    if (RValue* cell = FindOwnCell(obj->m_prototype, id))
        if (RValue_Kind(cell) != VALUE_UNSET)
            return ReadCell(cell, obj->m_prototype, index, out, forWrite, grow);
    // Last place searched: the method object of the code now running, if there is one.
    if (g_pCurrentVMFrame && g_pCurrentVMFrame->code && g_pCurrentVMFrame->code->m_pMethodObject)
        if (RValue* cell = FindOwnCell(g_pCurrentVMFrame->code->m_pMethodObject, id))
            if (RValue_Kind(cell) != VALUE_UNSET)
                return ReadCell(cell, g_pCurrentVMFrame->code->m_pMethodObject, index, out, forWrite, grow);
    if (!forWrite)
        return false;
    // Reached only with forWrite and no cell found: the object gets a new empty array for the
    // coming element write. The barrier follows the store, because obj now refers to a new
    // collected array.
    RValue* cell = obj->GetSlotOrOwnVar(id);
    RValue_Free(cell);
    cell->pArray = CreateArrayRef();
    cell->flags = RVF_DEFAULT_MEMBER;
    cell->kind = VALUE_ARRAY;
    GCWriteBarrier(obj, cell->pArray);
    return ReadCell(cell, obj, index, out, forWrite, grow);
}

bool g_ManagedWritesRefused = false;

bool WriteObjectVariable(ZqObjectBase* obj, int32_t id, int32_t index, RValue* value)
{
    if (!obj)
        return false;
    if (g_ManagedWritesRefused && obj->m_kind == OBJECT_KIND_INSTANCE && g_InstanceScopeHooks.refuseManagedWrite)
        g_InstanceScopeHooks.refuseManagedWrite(obj, id);
    if (IsInstanceBuiltin(obj, id)) {
        const BuiltinVariableEntry& entry = g_BuiltinVariables[id];
        if (entry.canSet && entry.setter)
            return entry.setter(AsInstance(obj), index, value);
        RuntimeError("unable to set built in variable %s\n", entry.name ? entry.name : "");
        return false;
    }
    ContextStackScope owner(obj);
    RValue* cell = FindOwnCell(obj, id);
    if (!cell) {
        // A property object on the prototype takes the assignment itself. Otherwise the object
        // gets a cell of its own, which from then on hides the inherited one.
        RValue* inherited = FindOwnCell(obj->m_prototype, id);
        if (inherited && RValue_IsPropertyObject(inherited)) {
            RValue_SetIndexed(inherited, value, AsInstance(obj), index);
            return true;
        }
        cell = obj->GetSlotOrOwnVar(id);
        if (RValue_Kind(cell) == VALUE_UNSET)
            cell->flags = RVF_DEFAULT_MEMBER;
    } else if (IsAccessorPair(cell) && index == ARRAY_INDEX_NONE) {
        // Runs only for an assignment without an index; an indexed one goes on to
        // RValue_SetIndexed below.
        CallAccessorSetter(obj, cell->pObj, value);
        return true;
    }
    // The flags belong to the variable and not to its value, so they are saved before the store
    // and put back after it. A cell that was unset gets the default member flags.
    const uint32_t flags = RValue_Kind(cell) == VALUE_UNSET ? RVF_DEFAULT_MEMBER : cell->flags;
    RValue_SetIndexed(cell, value, AsInstance(obj), index);
    cell->flags = flags;
    return true;
}

// All instances, an instance id or an object index: the instance the scope names first.
bool ReadScopeVariable(int32_t scope, int32_t id, int32_t index, RValue* out, bool forWrite, bool grow)
{
    g_AccessInstanceMissing = false;
    ZqObjectBase* target = Scope_FirstTargetHook(scope);
    if (!target) {
        out->kind = VALUE_UNSET;
        g_AccessInstanceMissing = true;
        return false;
    }
    return ReadObjectVariable(target, id, index, out, forWrite, grow);
}

// The write is handed whole to the writeAll hook; without that hook it raises an error.
bool WriteScopeVariable(int32_t scope, int32_t id, int32_t index, RValue* value)
{
    if (!g_InstanceScopeHooks.writeAll) {
        RuntimeError("Unable to find any instance for object index '%d'", scope);
        return false;
    }
    return g_InstanceScopeHooks.writeAll(scope, id, index, value);
}

bool ReadGlobalVariable(int32_t id, int32_t index, RValue* out, bool forWrite, bool grow)
{
    out->kind = VALUE_UNSET;
    ZqObjectBase* global = g_pGlobalObject;
    // A game without global variables has none to read.
    if (!global || global->m_numSlots == 0)
        return false;
    // Only a read for a write may create the cell; a plain read leaves the global object as it
    // was.
    RValue* cell = forWrite ? global->GetSlotOrOwnVar(id) : FindOwnCell(global, id);
    // A value that is not an array is dropped here: a global holding 5 becomes an empty array.
    if (cell && forWrite && RValue_Kind(cell) != VALUE_ARRAY) {
        RValue_Free(cell);
        cell->pArray = CreateArrayRef();
        cell->flags = RVF_DEFAULT_MEMBER;
        cell->kind = VALUE_ARRAY;
        GCWriteBarrier(global, cell->pArray);
    }
    bool ok = false;
    if (cell && RValue_Kind(cell) != VALUE_UNSET)
        ok = ReadCell(cell, global, index, out, forWrite, grow);
    // When no variable gave a value, the name may be that of a built-in function, and the result
    // is then a new method object around its native routine. Ids from FUNCTION_ID_SCRIPT_BASE up
    // are refused, as they do not index g_BuiltinFunctions.
    if (RValue_Kind(out) == VALUE_UNSET) {
        int32_t function = -1;
        if (Function_Find(Variable_GetName(id), &function) && function >= 0 && function < FUNCTION_ID_SCRIPT_BASE) {
            RValue_NewMethodObject(out);
            static_cast<CScriptRef*>(out->pObj)->m_native = g_BuiltinFunctions[function].m_routine;
            return true;
        }
    }
    return ok;
}

void WriteGlobalVariable(int32_t id, int32_t index, RValue* value)
{
    ZqObjectBase* global = g_pGlobalObject;
    // A game without global variables has nowhere to write one.
    if (!global || global->m_numSlots == 0)
        return;
    ContextStackScope owner(global);
    RValue* cell = global->GetSlotOrOwnVar(id);
    // Both must be read before the store, which changes the cell's kind.
    const bool wasUnset = RValue_Kind(cell) == VALUE_UNSET;
    const uint32_t flags = cell->flags;
    RValue_SetIndexed(cell, value, AsInstance(global), index);
    cell->flags = wasUnset ? RVF_DEFAULT_MEMBER : flags;
}

// The chain of global scopes holds the global object alone: nothing links further scopes.
bool ReadGlobalScopeVariable(int32_t id, int32_t index, RValue* out)
{
    return ReadGlobalVariable(id, index, out, false, false);
}

// Handles an accessor pair first, because WriteGlobalVariable does not look for one.
void WriteGlobalScopeChain(int32_t id, int32_t index, RValue* value)
{
    ZqObjectBase* global = g_pGlobalObject;
    if (!global)
        return;
    RValue* cell = FindOwnCell(global, id);
    if (cell && IsAccessorPair(cell)) {
        CallAccessorSetter(global, cell->pObj, value);
        return;
    }
    WriteGlobalVariable(id, index, value);
}

// A variable that does not exist counts as deleted; the answer is false only for one without
// RVF_CONFIGURABLE. The cell itself stays in place, marked unset, since slots are found by id.
bool DeleteFromGlobalScopeChain(int32_t id, int32_t)
{
    RValue* cell = FindOwnCell(g_pGlobalObject, id);
    if (!cell || RValue_Kind(cell) == VALUE_UNSET)
        return true;
    if (!(cell->flags & RVF_CONFIGURABLE))
        return false;
    RValue_Free(cell);
    cell->kind = VALUE_UNSET;
    return true;
}

// Also resets flags set earlier. Until it has run, GlobalVarFlags_Set does nothing and every id
// reads as 0.
void GlobalVarFlags_Init() { s_globalVarFlags.assign(10000, 0); }

std::vector<uint8_t>& GlobalVarFlags() { return s_globalVarFlags; }

uint8_t IsGlobalVarFlagged(int32_t id)
{
    // The lower bound is tested first, so the subtraction cannot go negative and turn into a huge
    // size_t.
    if (id < FIRST_USER_VARIABLE_ID || size_t(id - FIRST_USER_VARIABLE_ID) >= s_globalVarFlags.size())
        return 0;
    return s_globalVarFlags[size_t(id - FIRST_USER_VARIABLE_ID)];
}

void GlobalVarFlags_Set(int32_t id, uint8_t flag)
{
    if (id < FIRST_USER_VARIABLE_ID || size_t(id - FIRST_USER_VARIABLE_ID) >= s_globalVarFlags.size())
        return;
    s_globalVarFlags[size_t(id - FIRST_USER_VARIABLE_ID)] = flag;
}

