#pragma once
// Variable access by scope: what push and pop read and write for each scope a variable reference
// names (self, other, global, built-in, local, a popped instance or struct, a container, the
// scope chains, arguments and statics), and the errors a failed read reports.

#include "vm/Code_Variable.h"
#include "vm/Locals_Layout.h"
#include "vm/VM_Exec.h"
#include "vm/Variable_Builtin.h"
#include "vm/ZqObjectBase.h"

#include <cstdint>

// A variable reference as push and pop decode it from the instruction and the stack.
struct VarRef {
    int32_t id;
    int32_t index;
    int32_t scope;
    bool elementRef;
    bool grow;
};

// Decodes the reference of a push or pop word: the variable and its flags from the operand, the
// index and the scope from the stack where the operand says so. Returns the stack past them.
inline uint8_t* DecodeRef(uint32_t word, const uint8_t* operand, uint8_t* sp, VarRef& r)
{
    if (VM_HasOperand(word)) {
        const uint32_t ref = Slot_Load<uint32_t>(operand);
        r.id = int32_t(ref & 0x7ffffff);
        const bool noIndex = (ref >> 31) & 1;
        r.elementRef = (ref >> 28) & 1;
        r.grow = noIndex && r.elementRef;
        if (!noIndex || r.grow) {
            r.index = Slot_Load<int32_t>(sp);
            sp += 4;
        } else {
            r.index = ARRAY_INDEX_NONE;
        }
        if ((ref >> 29) & 1) {
            r.scope = VM_Immediate(word);
        } else {
            r.scope = Slot_Load<int32_t>(sp);
            sp += 4;
        }
        if ((ref >> 30) & 1)
            r.scope += 100000;
    } else {
        r.id = -1;
        r.index = ARRAY_INDEX_NONE;
        r.scope = VM_Immediate(word);
        r.elementRef = false;
        r.grow = false;
    }
    return sp;
}

// The cell of local id of a locals object (or of another object on the enclosing chain): its
// slot, else its entry in the object's map; null when it has neither.
inline RValue* LocalCell(ZqObjectBase* locals, int32_t id)
{
    if (!locals)
        return nullptr;
    if (RValue* cell = LocalSlotCell(locals, id))
        return cell;
    return locals->m_properties ? Object_FindMapCell(locals, id) : nullptr;
}

// The cell a store into local id writes: its slot, else its entry in the map, made when missing.
inline RValue* LocalCellForWrite(ZqObjectBase* locals, int32_t id)
{
    if (RValue* cell = LocalSlotCell(locals, id))
        return cell;
    return locals->GetOrCreateOwnVar(id);
}

// Where the argument variables' ids start: "argument" is one above it, "argument0" two.
inline int32_t ArgumentBase() { return g_FirstGlobalBuiltinVariable; }

// Argument n of the running call; null beyond those given.
inline RValue* ArgumentCell(int32_t n)
{
    if (n < 0 || n >= g_ArgCount || !g_pArgs)
        return nullptr;
    return &g_pArgs[n];
}

// Reads by scope for push; out starts unset. target is the instance or struct a popped scope
// names (or the container), key the container's key. Returns whether the read succeeded.
bool ReadByScope(VMFrame* frame, const VarRef& r, RValue* out, RValue* target, RValue* key);
// Reports what made a read fail, or left its value unset.
void ReportReadFailure(VMFrame* frame, const VarRef& r, const RValue* out, bool ok);
// Reports what made a store fail (ok false), or an index it met out of range.
void ReportStoreFailure(VMFrame* frame, const VarRef& r, bool ok);
// Stores by scope for pop. Returns false when the store failed.
bool StoreByScope(VMFrame* frame, const VarRef& r, RValue* value, RValue* target, RValue* key);
