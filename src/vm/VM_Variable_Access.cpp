/*
 * Resolves a variable reference to storage and reads or writes it, by a switch on the reference's
 * scope number. ReadByScope and StoreByScope use the same scope numbers but do not always search
 * the same places, so a change to one scope has to be checked in both. Small helpers find the cell
 * for arguments, statics and locals, and the indexed get and set then apply the array index.
 * Failures travel as a false result together with g_IndexError and g_AccessInstanceMissing, which
 * ReportReadFailure turns into a single message, so it has to run before another access changes
 * those globals.
 */
#include "vm/VM_Variable_Access.h"

#include "vm/Code_Main.h"
#include "vm/GC_Object.h"
#include "vm/JS_Convert.h"
#include "vm/Language_Exceptions.h"
#include "vm/Object_Property.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"
#include "vm/Value_Convert.h"
#include "vm/Variable_Scope.h"

#include <cstdio>

namespace {

// Scope -13: argument slot of the running call (depth 0), or of the call whose locals object lies
// depth steps out along the locals chain; that call's "Arguments" object sits in slot 0 of its
// locals. Null when there is no such call or slot.
RValue* EnclosingArgumentCell(const VMFrame* frame, int32_t id)
{
    // The id is two packed bytes here, not a variable number: 0x0203 gives slot 3 and depth 2, so
    // the walk below takes two prototype steps from the frame's locals. Both values lie between 0
    // and 255.
    const int32_t slot = id & 0xff;
    const int32_t depth = (id >> 8) & 0xff;
    if (depth == 0)
        return ArgumentCell(slot);
    ZqObjectBase* scope = frame->locals;
    for (int32_t i = 0; i < depth && scope; ++i)
        scope = scope->m_prototype;
    RValue* holder = scope ? FindOwnCell(scope, 0) : nullptr;
    // An enclosing call whose slot 0 does not hold an object has no arguments to offer, so the
    // lookup ends here instead of following an unrelated value.
    if (!holder || RValue_Kind(holder) != VALUE_OBJECT || !holder->pObj)
        return nullptr;
    RefDynamicArrayOfRValue* backing = Object_BackingArray(holder->pObj);
    // Only the upper bound needs a check, since the mask above keeps slot from being negative.
    return backing && slot < backing->m_length ? &backing->m_elements[slot] : nullptr;
}

// Supplies the owner's name for the "not set before reading it" message. Scopes other than -1, -2
// and -5 yield the placeholder, as does an object without a class name.
const char* ScopeName(VMFrame* frame, int32_t scope)
{
    ZqObjectBase* obj = scope == -1 ? frame->self : scope == -2 ? frame->other : scope == -5 ? g_pGlobalObject : nullptr;
    if (!obj)
        return "<unknown_object>";
    // Tested on the object and not on the scope number, so a self or other that is the global
    // object is also called "global".
    if (obj == g_pGlobalObject)
        return "global";
    return obj->m_class ? obj->m_class : "<unknown_object>";
}

bool ReadStatic(VMFrame* frame, const VarRef& r, RValue* out)
{
    if (!frame->code)
        return false;
    ZqObjectBase* statics = Code_GetStaticStruct(frame->code);
    // The function's own static wins if it is set. A missing or unset cell falls through to the
    // prototype of self, which is how a static held further along is found.
    if (RValue* cell = FindOwnCell(statics, r.id))
        if (RValue_Kind(cell) != VALUE_UNSET)
            return RValue_GetIndexed(out, cell, AsInstance(statics), r.index, r.elementRef, r.grow);
    return ReadObjectVariable(frame->self ? frame->self->m_prototype : nullptr, r.id, r.index, out, r.elementRef,
                              r.grow);
}

// The argument a scope -15 reference names ("argument[i]" or "argumentN"), with the array index
// left to apply to it; null beyond the argument count.
RValue* ArgumentOfRef(const VarRef& r, int32_t& index)
{
    // With base B, id B+1 uses the reference's index to pick the argument, so no index is left
    // over. Id B+4 with index 1 picks argument 2 and leaves 1 to be applied to the array it holds.
    // Ids up to B name no argument.
    const int32_t base = ArgumentBase();
    index = r.index;
    if (r.id == base + 1) {
        index = ARRAY_INDEX_NONE;
        return ArgumentCell(r.index);
    }
    return r.id >= base + 2 ? ArgumentCell(r.id - (base + 2)) : nullptr;
}

bool ReadArgument(const VarRef& r, RValue* out)
{
    int32_t index;
    RValue* cell = ArgumentOfRef(r, index);
    // Reading an argument that was not passed succeeds with undefined. StoreByScope treats the
    // same case as a failed store.
    if (!cell) {
        RValue_SetUndefined(out);
        return true;
    }
    return RValue_GetIndexed(out, cell, nullptr, index, r.elementRef, r.grow);
}

void StoreStatic(VMFrame* frame, const VarRef& r, RValue* value)
{
    if (!frame->code)
        return;
    ZqObjectBase* statics = Code_GetStaticStruct(frame->code);
    // Writes go straight to the statics object; the prototype fallback of ReadStatic has no
    // counterpart here.
    WriteObjectVariable(statics, r.id, r.index, value);
}

} // namespace

bool ReadByScope(VMFrame* frame, const VarRef& r, RValue* out, RValue* target, RValue* key)
{
    // Only the kind is overwritten and nothing is released, so out must not own a value on entry.
    // The unset kind also lets ReportReadFailure recognise a read that succeeded without producing
    // anything.
    out->kind = VALUE_UNSET;
    // Cleared on entry so that a missing instance from an earlier access is not blamed on this
    // read.
    g_AccessInstanceMissing = false;
    switch (r.scope) {
    case -1:
        return ReadObjectVariable(frame->self, r.id, r.index, out, r.elementRef, r.grow);
    case -2:
        return ReadObjectVariable(frame->other, r.id, r.index, out, r.elementRef, r.grow);
    case -4:
        g_AccessInstanceMissing = true;
        return false;
    case -5:
        return ReadGlobalVariable(r.id, r.index, out, r.elementRef, r.grow);
    case -6:
        if (IsGlobalVarFlagged(r.id))
            return ReadGlobalVariable(r.id, r.index, out, r.elementRef, r.grow);
        // The id indexes g_BuiltinVariables, so the count check keeps it inside the table. Ids
        // outside this range are looked up on self, while a built-in without a getter fails the
        // read.
        if (r.id >= ArgumentBase() && r.id < 10000 && r.id < g_BuiltinVariableCount) {
            BuiltinVarGetter getter = g_BuiltinVariables[r.id].getter;
            return getter ? getter(AsInstance(frame->self), r.index, out) : false;
        }
        return ReadObjectVariable(frame->self, r.id, r.index, out, r.elementRef, r.grow);
    case -7: {
        // A reference to an element makes the local an array: it needs a cell even when unset.
        RValue* cell = r.elementRef ? LocalCellForWrite(VM_LocalsForStore(frame), r.id) : LocalCell(frame->locals, r.id);
        if (!cell)
            return false;
        // The old value has to be freed before pArray is assigned, or whatever it owned would be
        // lost. A local holding 5 thus becomes a new array, and the reference is then taken into
        // that.
        if (r.elementRef && RValue_Kind(cell) != VALUE_ARRAY) {
            RValue_Free(cell);
            cell->pArray = CreateArrayRef();
            cell->flags = RVF_DEFAULT_MEMBER;
            cell->kind = VALUE_ARRAY;
        }
        return RValue_GetIndexed(out, cell, AsInstance(frame->locals), r.index, r.elementRef, r.grow);
    }
    case -8: {
        // Ids below FIRST_USER_VARIABLE_ID skip the locals. For the others a set local comes
        // first, and self is tried when the local is unset or its indexed read fails.
        RValue* cell = r.id >= FIRST_USER_VARIABLE_ID ? LocalCell(frame->locals, r.id) : nullptr;
        if (cell && RValue_Kind(cell) != VALUE_UNSET &&
            RValue_GetIndexed(out, cell, AsInstance(frame->locals), r.index, r.elementRef, r.grow))
            return true;
        return ReadObjectVariable(frame->self, r.id, r.index, out, r.elementRef, r.grow);
    }
    case -9: {
        const uint32_t kind = RValue_Kind(target);
        if (kind == VALUE_OBJECT)
            return ReadObjectVariable(target->pObj, r.id, r.index, out, r.elementRef, r.grow);
        // Both kinds give the same text, but an unset target throws a reference error, whereas
        // undefined raises an ordinary runtime error.
        if (kind == VALUE_UNDEFINED || kind == VALUE_UNSET) {
            const char* text = "Variable %s.%s(%d, %d) cannot be resolved.";
            char message[1024];
            std::snprintf(message, sizeof message, text, "undefined", Variable_GetName(r.id), r.id, r.index);
            if (kind == VALUE_UNSET)
                ThrowReferenceError(message);
            else
                RuntimeError("%s", message);
            return false;
        }
        // Every remaining kind is converted to a number and treated as a scope, so a target of -1
        // means self and a non-negative one goes to ReadScopeVariable.
        const int32_t scope = RValue_ToInt32(target);
        if (scope == -1)
            return ReadObjectVariable(frame->self, r.id, r.index, out, r.elementRef, r.grow);
        if (scope == -2)
            return ReadObjectVariable(frame->other, r.id, r.index, out, r.elementRef, r.grow);
        if (scope == -5)
            return ReadGlobalVariable(r.id, r.index, out, r.elementRef, r.grow);
        if (!ReadScopeVariable(scope, r.id, r.index, out, r.elementRef, r.grow)) {
            // The failure is reported on the next line, so the flag is dropped to keep
            // ReportReadFailure from taking its missing-instance branch for it as well.
            g_AccessInstanceMissing = false;
            RuntimeError("Unable to find instance for object index %d", scope);
            return false;
        }
        return true;
    }
    case -10: {
        // target: the container (top), key: the value below it.
        const uint32_t kind = RValue_Kind(target);
        if (kind == VALUE_ARRAY) {
            // The cast drops the fraction: a key of 2.7 reads element 2.
            const int32_t index = int32_t(RValue_ToReal(key));
            return RValue_GetIndexed(out, target, nullptr, index, r.elementRef, r.grow);
        }
        if (kind == VALUE_OBJECT && target->pObj) {
            RValue name;
            if (JS_ToString(&name, key) != CONVERT_OK) {
                RuntimeError("could not convert array-style access key to a string");
                return false;
            }
            GetProperty(target->pObj, out, RValue_GetString(&name) ? RValue_GetString(&name) : "");
            RValue_Free(&name);
            // The outcome is judged by what arrived in out, so a property that yields nothing is a
            // failed read and not a successful read of an unset value.
            return RValue_Kind(out) != VALUE_UNSET;
        }
        RuntimeError("Variable %s.%s(%d, %d) cannot be resolved.", "undefined", Variable_GetName(r.id), r.id, r.index);
        return false;
    }
    case -11:
        return ReadGlobalScopeVariable(r.id, r.index, out);
    case -12:
        // Searches from the innermost locals outwards. An unset cell does not end the search, so a
        // declared but unassigned inner variable lets an outer one of the same id show through.
        for (ZqObjectBase* locals = frame->locals; locals; locals = locals->m_prototype) {
            RValue* cell = LocalCell(locals, r.id);
            if (cell && RValue_Kind(cell) != VALUE_UNSET)
                return RValue_GetIndexed(out, cell, AsInstance(locals), r.index, r.elementRef, r.grow);
        }
        return false;
    case -13: {
        RValue* cell = EnclosingArgumentCell(frame, r.id);
        if (!cell)
            return false;
        return RValue_GetIndexed(out, cell, nullptr, r.index, r.elementRef, r.grow);
    }
    case -14:
        // Succeeds with out still unset.
        return true;
    case -15:
        return ReadArgument(r, out);
    case -16:
        return ReadStatic(frame, r, out);
    default:
        // Besides -3, this takes the non-negative scopes, including those DecodeRef has raised by
        // 100000. Other negative numbers fail.
        if (r.scope >= 0 || r.scope == -3)
            return ReadScopeVariable(r.scope, r.id, r.index, out, r.elementRef, r.grow);
        return false;
    }
}

// The checks run from the most specific cause to the most general, and each returns, so one call
// reports at most one message.
void ReportReadFailure(VMFrame* frame, const VarRef& r, const RValue* out, bool ok)
{
    if (ok && RValue_Kind(out) == VALUE_UNSET) {
        FatalError(frame, "Variable %s.%s(%d, %d) not set before reading it.", ScopeName(frame, r.scope),
                   Variable_GetName(r.id), r.id, r.index);
        return;
    }
    if (g_IndexError.m_set) {
        // Reset before reporting, so the same index error is not reported again for a later
        // access.
        g_IndexError.m_set = false;
        FatalError(frame, "Push :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
                   g_IndexError.m_index, g_IndexError.m_length, r.scope, Variable_GetName(r.id), r.id, r.index);
        return;
    }
    if (g_AccessInstanceMissing) {
        FatalError(frame, "Unable to find any instance for object index '%d' name '%s'", r.scope, "<undefined>");
        return;
    }
    if (!ok)
        FatalError(frame, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", r.scope, Variable_GetName(r.id), r.id,
                   r.index);
}

namespace {
// A store into a local of the running code, under its id whatever the id.
void StoreLocal(VMFrame* frame, const VarRef& r, RValue* value)
{
    ZqObjectBase* locals = VM_LocalsForStore(frame);
    // The owner scope lives until the function returns, so the store on the next line runs while
    // it is in force.
    ContextStackScope owner(locals);
    RValue_SetIndexed(LocalCellForWrite(locals, r.id), value, AsInstance(locals), r.index);
}
} // namespace

bool StoreByScope(VMFrame* frame, const VarRef& r, RValue* value, RValue* target, RValue* key)
{
    switch (r.scope) {
    case -1:
        return WriteObjectVariable(frame->self, r.id, r.index, value);
    case -2:
        return WriteObjectVariable(frame->other, r.id, r.index, value);
    case -5:
        WriteGlobalVariable(r.id, r.index, value);
        return true;
    case -6:
        if (IsGlobalVarFlagged(r.id)) {
            WriteGlobalVariable(r.id, r.index, value);
            return true;
        }
        if (r.id >= ArgumentBase() && r.id < 10000 && r.id < g_BuiltinVariableCount) {
            const BuiltinVariableEntry& entry = g_BuiltinVariables[r.id];
            // Both the flag and a setter are required; a built-in lacking either raises the error
            // and leaves the value unstored.
            if (!entry.canSet || !entry.setter) {
                RuntimeError("unable to set built in variable %s\n", entry.name ? entry.name : "");
                return false;
            }
            return entry.setter(AsInstance(frame->self), r.index, value);
        }
        return WriteObjectVariable(frame->self, r.id, r.index, value);
    case -7:
        StoreLocal(frame, r, value);
        return true;
    case -8:
        // Locals are not consulted here, although a read under this scope tries them first.
        if (IsGlobalVarFlagged(r.id)) {
            WriteGlobalVariable(r.id, r.index, value);
            return true;
        }
        return WriteObjectVariable(frame->self, r.id, r.index, value);
    case -9: {
        const uint32_t kind = RValue_Kind(target);
        if (kind == VALUE_OBJECT)
            return WriteObjectVariable(target->pObj, r.id, r.index, value);
        // The numeric kinds are listed explicitly, so a string target is refused with an error,
        // where the read side would convert it to a number.
        if (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL || kind == VALUE_REF) {
            const int32_t scope = RValue_ToInt32(target);
            if (scope == -1)
                return WriteObjectVariable(frame->self, r.id, r.index, value);
            if (scope == -2)
                return WriteObjectVariable(frame->other, r.id, r.index, value);
            if (scope == -5) {
                WriteGlobalVariable(r.id, r.index, value);
                return true;
            }
            return WriteScopeVariable(scope, r.id, r.index, value);
        }
        RuntimeError("Variable %s.%s(%d, %d) cannot be resolved.", RValue_KindName(target), Variable_GetName(r.id), r.id,
                     r.index);
        return false;
    }
    case -10: {
        const uint32_t kind = RValue_Kind(target);
        if (kind == VALUE_ARRAY) {
            RValue_SetIndexed(target, value, nullptr, int32_t(RValue_ToReal(key)));
            return true;
        }
        if (kind == VALUE_OBJECT && target->pObj) {
            RValue name;
            if (JS_ToString(&name, key) != CONVERT_OK) {
                RuntimeError("could not convert array-style access key to a string");
                return false;
            }
            const char* text = RValue_GetString(&name) ? RValue_GetString(&name) : "";
            // The text belongs to name, so name may be freed only once the id has been looked up
            // from it.
            WriteObjectVariable(target->pObj, Variable_FindId(text), ARRAY_INDEX_NONE, value);
            RValue_Free(&name);
            return true;
        }
        RuntimeError("Variable %s[%s](%d, %d) cannot be resolved.", RValue_KindName(target), RValue_KindName(key), r.id,
                     r.index);
        return false;
    }
    case -11:
        WriteGlobalScopeChain(r.id, r.index, value);
        return true;
    case -12:
        for (ZqObjectBase* locals = frame->locals; locals; locals = locals->m_prototype) {
            RValue* cell = LocalCell(locals, r.id);
            // Only a cell that already holds a value is overwritten, the same test the read uses,
            // so a store reaches the variable a read would have found.
            if (cell && RValue_Kind(cell) != VALUE_UNSET) {
                ContextStackScope owner(locals);
                RValue_SetIndexed(cell, value, AsInstance(locals), r.index);
                return true;
            }
        }
        // Held nowhere along the chain: the running code's own locals keep it rather than lose it.
        StoreLocal(frame, r, value);
        return true;
    case -13: {
        RValue* cell = EnclosingArgumentCell(frame, r.id);
        // A missing argument is an error and is not created: storing to depth 1, slot 4 fails when
        // that call has only three arguments.
        if (!cell) {
            RuntimeError("Unable to find any instance for argument scope '%d / %d'", (r.id >> 8) & 0xff, r.id & 0xff);
            return false;
        }
        RValue_SetIndexed(cell, value, nullptr, r.index);
        return true;
    }
    case -15: {
        int32_t index;
        RValue* cell = ArgumentOfRef(r, index);
        if (!cell)
            return false;
        RValue_SetIndexed(cell, value, nullptr, index);
        return true;
    }
    case -16:
        StoreStatic(frame, r, value);
        return true;
    default:
        if (r.scope >= 0 || r.scope == -3)
            return WriteScopeVariable(r.scope, r.id, r.index, value);
        // Scopes -4 and -14, which the read handles in cases of their own, end here when stored
        // to.
        FatalError(frame, "Pop :: Execution Error - Variable references invalid object (%d).%s", r.scope,
                   Variable_GetName(r.id));
        return false;
    }
}
