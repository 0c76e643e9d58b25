#pragma once
// The records predecoding keeps per instruction for the handlers that run more than one
// instruction: the fused handlers of short sequences and the handlers of translated statements.

#include "vm/VMBuffer.h"
#include "vm/Variable_Builtin.h"
#include "vm/ZqObjectBase.h"

#include <cstdint>
#include <memory>

class CCode;
struct VMSegment;
struct VMSegmentOp;

namespace vm_fused {

enum Source : uint8_t { SRC_NONE, SRC_LOCAL, SRC_ARG, SRC_CONST };

// A plain number: an int32 or a real.
struct Num {
    double d;
    int32_t i;
    bool isInt;
};

struct FusedSource {
    Source kind = SRC_NONE;
    int32_t id = 0;  // the variable id of a local or argument
    // An argument's place in the call's arguments, taken from its id once when the block is
    // decoded (the built-in variables' ids are fixed once the runner has started).
    int32_t argIndex = -1;
    Num value{};     // a constant's value
    int stackType = VM_TYPE_INT;
};

} // namespace vm_fused

struct VMFusedStep {
    vm_fused::FusedSource left, right;
    int leftType = 0, rightType = 0;  // declared types of operands already on the stack
    int op = 0;                       // the arithmetic slot, the comparison kind, or the element access
    bool jumpIfTrue = false;
    int32_t storeId = -1;             // the local a following pop stores into
    int32_t donePc = 0, doneCount = 0; // past the whole sequence
    int32_t partPc = 0, partCount = 0; // at the store, with the result on the stack
    int32_t branchPc = 0, target = 0;
    int32_t targetIndex = -1;          // the instruction index at target, -1 when not one inside the block
    // Whether the branch is taken when the difference is below, within or above the tolerance
    // (bits 0, 1, 2).
    uint8_t takenMask = 0;
    // A script call's callee as the call last found it (code and block) and the call's argument
    // count (the instruction's 16 bits), entered the common way, while g_CodeGeneration is still
    // callGeneration.
    mutable uint16_t callArgc = 0;
    mutable uint32_t callGeneration = 0;
    mutable CCode* callCode = nullptr;
    mutable VMBuffer* callBlock = nullptr;
    VMHandler first = nullptr;         // the first instruction's own handler
    // The translated statements this instruction starts, and which of them it is.
    std::shared_ptr<const VMSegment> segment;
    int32_t segmentStatement = -1;
    const VMSegmentOp* segmentOp = nullptr; // the statement's first operation
};

// The steps the dispatch loop runs in place (their handlers run them when the loop's common case
// does not hold): by instruction index, VM_INLINE_NONE for the rest.
enum VMInlineKind : uint8_t {
    VM_INLINE_NONE,
    VM_INLINE_COMPARE_LOCAL,      // local, constant, comparison, conditional branch
    VM_INLINE_COMPARE_ARG,        // argument, constant, comparison, conditional branch
    VM_INLINE_ARITH_CALL_LOCAL,   // local, constant, arithmetic, script call
    VM_INLINE_ARITH_CALL_ARG,     // argument, constant, arithmetic, script call
    VM_INLINE_ARG_RETURN,         // argument, ret.v
    VM_INLINE_ARITH_RETURN,       // arithmetic of two stacked variables, ret.v
    VM_INLINE_CALL,               // script call by id
    VM_INLINE_RETURN,             // ret.v
    // Single instructions whose handlers' common way the loop runs itself; each is never the
    // block's last instruction, so the loop goes on without checking for the end.
    VM_INLINE_PUSH_CONST,         // push of a constant: pushi.e, push.e, push.i, push.d and the like
    VM_INLINE_PUSH_LOCAL,         // pushl.v, or push.v of a whole local
    VM_INLINE_POP_LOCAL,          // pop.v.v into a whole local
    VM_INLINE_CONV_INT_REAL,      // conv.i.v
    VM_INLINE_ARITH,              // add, sub, mul, div or mod with a variable operand
    VM_INLINE_PUSH_SELF,          // push.v of a whole variable of self
    VM_INLINE_POP_SELF,           // pop.v.v into a whole variable of self
    VM_INLINE_BRANCH,             // b
    VM_INLINE_BRANCH_TRUE,        // bt
    VM_INLINE_BRANCH_FALSE,       // bf
    VM_INLINE_COMPARE,            // set of kinds < <= == != >= > not fused with a branch
    VM_INLINE_LOGIC,              // and, or, xor, shl, shr on numbers
    VM_INLINE_NEG,                // neg
    VM_INLINE_NOT,                // not on numbers
    VM_INLINE_DUP,                // dup of a few values (not its swap form)
    VM_INLINE_POPZ,               // popz
    VM_INLINE_CONV,               // conv.v.i, conv.v.b, conv.b.v, conv.d.v
    VM_INLINE_PUSH_ELEMENT,       // push.v of an element of a local array, the scope in the word
    VM_INLINE_PUSH_POPPED_ELEMENT, // the same with the scope (-7) taken from the stack
    VM_INLINE_POP_ELEMENT,        // pop.v.v into an element of a local array, the scope in the word
    VM_INLINE_POP_POPPED_ELEMENT, // the same with the scope (-7) taken from the stack
    // Fused arithmetic whose result goes to a following store into a local, or onto the stack.
    VM_INLINE_ARITH_LOCAL_CONST,  // local, constant, arithmetic
    VM_INLINE_ARITH_LOCAL_LOCAL,  // local, local, arithmetic
    VM_INLINE_ARITH_STACK_CONST,  // constant, arithmetic with the value on the stack
    VM_INLINE_ARITH_STACK_LOCAL,  // local, arithmetic with the value on the stack
    VM_INLINE_ARITH_STACK_STACK,  // arithmetic of the two values on the stack, then a store
    VM_INLINE_CALL_BUILTIN,       // call.i of a built-in that may be called in place
    VM_INLINE_PUSH_TEXT,          // push.s of a constant text and the conv.s.v after it
};

// The cell of a member that is not remembered: own storage of a struct or an instance.
[[gnu::noinline]] RValue* VM_MemberCellLookup(ZqObjectBase* obj, int32_t id, MemberCellCacheEntry& entry);

// The cell a member access reads or writes directly: an own, set member of a struct (or an
// instance's own variable) that holds no reference; null for anything the general access must
// handle (getters and setters, methods, other scopes).
[[gnu::always_inline]] inline RValue* VM_MemberCellOf(ZqObjectBase* obj, int32_t id)
{
    // A struct member found before is found again without a lookup.
    MemberCellCacheEntry& entry = MemberCellCache_Entry(obj, id);
    RValue* cell = MemberCellCache_Holds(entry, obj, id) ? entry.cell : VM_MemberCellLookup(obj, id, entry);
    if (!cell || RValue_Kind(cell) == VALUE_UNSET || RValue_KindIsRefCounted(cell->kind) ||
        RValue_Kind(cell) == VALUE_PTR)
        return nullptr;
    return cell;
}

// The float an instance keeps a built-in variable of its own in, where the interpreter reads it
// directly (see BuiltinVariableEntry::floatField); null for any other variable or self.
[[gnu::always_inline]] inline float* VM_InstanceFloatOf(ZqObjectBase* self, int32_t id)
{
    if (!self || self->m_kind != OBJECT_KIND_INSTANCE || id < 0 || id >= g_FirstGlobalBuiltinVariable ||
        id >= g_BuiltinVariableCount)
        return nullptr;
    const int32_t offset = g_BuiltinVariables[id].floatField;
    return offset >= 0 ? reinterpret_cast<float*>(reinterpret_cast<char*>(self) + offset) : nullptr;
}
