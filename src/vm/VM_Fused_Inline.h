#pragma once
// How the fused steps read their operands and compute: shared by the fused handlers and by the
// dispatch loop, which runs the commonest fused steps (and plain script calls and returns) in
// place, without a handler call. Each returns false, having changed nothing, where the general
// instructions must run.

#include "vm/Code_Main.h"
#include "vm/Code_Variable.h"
#include "vm/Locals_Layout.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Fused.h"
#include "vm/VM_Number_Ops.h"
#include "vm/Variable_Builtin.h"
#include "vm/Variable_Scope.h"
#include "vm/ZqObjectBase.h"

#include <cstdint>

namespace vm_fused {

[[gnu::always_inline]] inline bool FromCell(const RValue* cell, Num& n)
{
    // Reals first: the language's numbers are reals unless an integer instruction made them.
    const uint32_t kind = cell->kind & KIND_MASK;
    if (kind == VALUE_REAL) [[likely]] {
        n.d = cell->val;
        n.isInt = false;
        return true;
    }
    if (kind == VALUE_INT32) {
        n.i = cell->v32;
        n.d = n.i;
        n.isInt = true;
        return true;
    }
    return false;
}

// The slot of a local of the running code; null where only the general instructions reach it.
[[gnu::always_inline]] inline RValue* LocalCellOf(const VMFrame* frame, int32_t id)
{
    const ZqObjectBase* locals = frame->locals;
    return locals ? LocalSlotCell(locals, id) : nullptr;
}

// Only an object can be a property object: numbers, the common case, skip the call.
[[gnu::always_inline]] inline bool IsPropertyObject(const RValue* v)
{
    return RValue_Kind(v) == VALUE_OBJECT && RValue_IsPropertyObject(v);
}

// The element of a local's array that a read takes as it is (array, its array): one inside the
// array's length, set, and no property object; null for anything the general read must handle.
[[gnu::always_inline]] inline const RValue* LocalElementOf(const VMFrame* frame, int32_t id, int32_t index,
                                                          RefDynamicArrayOfRValue*& array)
{
    const RValue* cell = LocalCellOf(frame, id);
    if (!cell || RValue_Kind(cell) != VALUE_ARRAY || !cell->pArray || index < 0 || index >= cell->pArray->m_length)
        return nullptr;
    array = cell->pArray;
    const RValue* element = &array->m_elements[index];
    if (RValue_Kind(element) == VALUE_UNSET || IsPropertyObject(element))
        return nullptr;
    return element;
}

// The value a source pushes; false when it is not a plain number.
template <Source K> [[gnu::always_inline]] inline bool ReadSource(const FusedSource& s, const VMFrame* frame, Num& n)
{
    if constexpr (K == SRC_LOCAL) {
        const RValue* cell = LocalCellOf(frame, s.id);
        return cell && FromCell(cell, n);
    } else if constexpr (K == SRC_ARG) {
        const int32_t k = s.argIndex;
        // One unsigned comparison tests both ends. A running frame always has its arguments'
        // place (VM::Exec gives it before the first instruction), empty or not.
        return uint32_t(k) < uint32_t(g_ArgCount) && FromCell(&g_pArgs[k], n);
    } else {
        n = s.value;
        return true;
    }
}

// A value already on the stack, of its declared type.
[[gnu::always_inline]] inline bool ReadStacked(int type, const uint8_t* p, Num& n)
{
    if (type == VM_TYPE_VARIABLE) {
        RValue v = Slot_Load<RValue>(p);
        return FromCell(&v, n);
    }
    if (type == VM_TYPE_INT) {
        n.i = Slot_Load<int32_t>(p);
        n.d = n.i;
        n.isInt = true;
        return true;
    }
    n.d = Slot_Load<double>(p);
    n.isInt = false;
    return true;
}

// left op right as the single-step handlers give it for two plain numbers of which one at least
// is a variable: int32 arithmetic (wrapping) when both are int32, real arithmetic otherwise.
// False where the single step would raise an error (division by zero) or take another way.
[[gnu::always_inline]] inline bool Compute(int slot, const Num& left, const Num& right, RValue& out)
{
    out.flags = 0;
    if (left.isInt && right.isInt) {
        const uint32_t a = uint32_t(left.i), b = uint32_t(right.i);
        int32_t r;
        switch (slot) {
        case Opcode_Slot(Opcode::Add): r = int32_t(a + b); break;
        case Opcode_Slot(Opcode::Sub): r = int32_t(a - b); break;
        case Opcode_Slot(Opcode::Mul): r = int32_t(a * b); break;
        default:
            if (right.i == 0)
                return false;
            if (left.i == INT32_MIN && right.i == -1)
                r = slot == Opcode_Slot(Opcode::Mod) ? 0 : INT32_MIN;
            else
                r = slot == Opcode_Slot(Opcode::Mod) ? left.i % right.i : left.i / right.i;
            break;
        }
        out.v64 = 0;
        out.v32 = r;
        out.kind = VALUE_INT32;
        return true;
    }
    const double a = left.d, b = right.d;
    // Adding and subtracting, by far the commonest, are tested first and run without a jump.
    if (slot == Opcode_Slot(Opcode::Add)) [[likely]] {
        out.val = a + b;
        out.kind = VALUE_REAL;
        return true;
    }
    if (slot == Opcode_Slot(Opcode::Sub)) [[likely]] {
        out.val = a - b;
        out.kind = VALUE_REAL;
        return true;
    }
    switch (slot) {
    case Opcode_Slot(Opcode::Mul): out.val = a * b; break;
    case Opcode_Slot(Opcode::Div): out.val = a / b; break;
    default:
        if (VM_ModByZero(b))
            return false;
        out.val = VM_RemainderInline(a, b);
        break;
    }
    out.kind = VALUE_REAL;
    return true;
}

// The result of an arithmetic step on two sources; false when either is not a plain number.
template <Source L, Source R> [[gnu::always_inline]] inline bool ComputeSources(const VMFusedStep& f, const VMFrame* frame, RValue& r)
{
    Num left{}, right{};
    return ReadSource<L>(f.left, frame, left) && ReadSource<R>(f.right, frame, right) && Compute(f.op, left, right, r);
}

// A plain number leaves a call without a reference to release; anything else takes the general way.
[[gnu::always_inline]] inline bool ReturnsPlain(const RValue& v)
{
    const uint32_t kind = v.kind & KIND_MASK;
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// How a whole variable of self is reached: directly (a built-in an instance keeps as a float of
// its own, or an own plain member), through a built-in's getter or setter, or only by the general
// access.
enum SelfAccess { SELF_DIRECT, SELF_BUILTIN, SELF_GENERAL };

// The value of a whole variable of self where it is read directly (out is then set).
[[gnu::always_inline]] inline SelfAccess ReadSelf(ZqObjectBase* self, int32_t id, RValue& out)
{
    if (!self)
        return SELF_GENERAL;
    if (const float* field = VM_InstanceFloatOf(self, id)) {
        RValue_SetReal(&out, double(*field));
        return SELF_DIRECT;
    }
    if (IsInstanceBuiltin(self, id))
        return SELF_BUILTIN;
    const RValue* cell = VM_MemberCellOf(self, id);
    if (!cell)
        return SELF_GENERAL;
    out = *cell;
    return SELF_DIRECT;
}

// Whether a value is a number (or another value without a reference) a store may write straight
// into a variable's cell.
[[gnu::always_inline]] inline bool StoresPlain(const RValue& value)
{
    return !RValue_KindIsRefCounted(value.kind) && RValue_Kind(&value) != VALUE_PTR && RValue_Kind(&value) != VALUE_UNSET;
}

// A plain value (see StoresPlain) stored into a whole variable of self where it is written
// directly: an own plain member, which keeps its attributes.
[[gnu::always_inline]] inline SelfAccess StoreSelf(ZqObjectBase* self, int32_t id, const RValue& value)
{
    if (g_ManagedWritesRefused) [[unlikely]]
        return SELF_GENERAL;
    if (IsInstanceBuiltin(self, id))
        return SELF_BUILTIN;
    RValue* cell = VM_MemberCellOf(self, id);
    if (!cell)
        return SELF_GENERAL;
    cell->v64 = value.v64;
    cell->kind = value.kind;
    return SELF_DIRECT;
}

} // namespace vm_fused
