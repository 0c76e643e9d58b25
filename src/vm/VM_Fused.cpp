// Fused handlers: short instruction sequences that compiled code emits in every loop (a local or
// argument and a constant combined and stored back, a loop test and its branch) run as one
// handler call from a record decoded once. Predecoding puts a fused handler in place of the
// first instruction's handler only; the instructions after it keep their own handlers, so a
// branch into the middle of a sequence runs it one instruction at a time. A fused handler takes
// its way only for plain numbers, where the result cannot differ from the single steps; anything
// else runs the first instruction alone.
#include "core/Game_Data.h"
#include "core/Message_Pump.h"
#include "vm/Code_Function.h"
#include "vm/Code_Main.h"
#include "vm/Code_Variable.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RefString.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Fused.h"
#include "vm/VM_Fused_Inline.h"
#include "vm/VM_Number_Ops.h"
#include "vm/VM_Paths.h"
#include "vm/VM_Segment.h"
#include "vm/VM_Strings.h"
#include "vm/VM_Variable_Access.h"
#include "vm/GC_Object.h"
#include "vm/Variable_Builtin.h"
#include "vm/Variable_Scope.h"
#include "vm/ZqObjectBase.h"

#include <cmath>
#include <cstring>
#include <vector>

using namespace vm_fused;

namespace {

uint32_t WordAt(const uint8_t* p) { return Slot_Load<uint32_t>(p); }

// A whole-variable reference of the operand: no index, scope in the instruction, no element ref.
bool WholeVariable(uint32_t ref) { return (ref & 0xf0000000u) == 0xa0000000u; }

// What a push instruction puts on the stack, for the pushes whose value a fused handler reads.
FusedSource SourceOf(uint32_t word, const uint8_t* operand)
{
    FusedSource s;
    if (VM_IsOp(word, Opcode::PushShort)) {
        s.kind = SRC_CONST;
        s.value = {double(VM_Immediate(word)), VM_Immediate(word), true};
        return s;
    }
    if (VM_IsOp(word, Opcode::PushLocal) && VM_HasOperand(word) && VM_FirstType(word) == VM_TYPE_VARIABLE) {
        // pushl.v reads the local its operand names, whatever the operand's other bits.
        s.kind = SRC_LOCAL;
        s.id = int32_t(WordAt(operand) & 0x7ffffff);
        s.stackType = VM_TYPE_VARIABLE;
        return s;
    }
    if (!VM_IsOp(word, Opcode::Push) || !VM_HasOperand(word))
        return s;
    switch (VM_FirstType(word)) {
    case VM_TYPE_ERROR:
        // push.e: the 16-bit constant in the word, pushed as an int32.
        s.kind = SRC_CONST;
        s.value = {double(VM_Immediate(word)), VM_Immediate(word), true};
        return s;
    case VM_TYPE_INT:
        s.kind = SRC_CONST;
        s.value.i = Slot_Load<int32_t>(operand);
        s.value.d = s.value.i;
        s.value.isInt = true;
        return s;
    case VM_TYPE_DOUBLE:
        s.kind = SRC_CONST;
        s.value.d = Slot_Load<double>(operand);
        s.value.isInt = false;
        s.stackType = VM_TYPE_DOUBLE;
        return s;
    case VM_TYPE_VARIABLE:
        if (!WholeVariable(WordAt(operand)))
            return s;
        s.kind = VM_Immediate(word) == -7 ? SRC_LOCAL : VM_Immediate(word) == -15 ? SRC_ARG : SRC_NONE;
        s.id = int32_t(WordAt(operand) & 0x7ffffff);
        if (s.kind == SRC_ARG)
            s.argIndex = s.id - (g_FirstGlobalBuiltinVariable + 2);
        s.stackType = VM_TYPE_VARIABLE;
        return s;
    default:
        return s;
    }
}

// The arithmetic slots a fused handler computes itself: add, sub, mul, div and mod.
bool FusableArith(uint32_t word)
{
    return (VM_IsOp(word, Opcode::Add) || VM_IsOp(word, Opcode::Sub) || VM_IsOp(word, Opcode::Mul) ||
            VM_IsOp(word, Opcode::Div) || VM_IsOp(word, Opcode::Mod)) &&
           ((word >> 8) & 0xf) == 0 && !VM_HasOperand(word);
}

// pop.v.v into a whole local.
bool IsLocalStore(uint32_t word, const uint8_t* operand)
{
    return VM_IsOp(word, Opcode::Pop) && VM_FirstType(word) == VM_TYPE_VARIABLE &&
           VM_SecondType(word) == VM_TYPE_VARIABLE && VM_Immediate(word) == -7 && VM_HasOperand(word) &&
           WholeVariable(WordAt(operand));
}

uint8_t* PushCopy(uint8_t* sp, const RValue* from);

const VMFusedStep& StepOf(const VMFrame* frame) { return frame->block->m_pFused[frame->instructionIndex - 1]; }

// Finishes an arithmetic result: into the local of a following pop as the pop's own fast way
// stores it, or onto the stack (the pop, if any, then runs as its own step).
[[gnu::always_inline]] inline uint8_t* Finish(uint8_t* sp, const VMFusedStep& f, const RValue& r, VMFrame* frame)
{
    if (f.storeId >= 0) {
        RValue* cell = LocalCellOf(frame, f.storeId);
        if (cell && !RValue_KindIsRefCounted(cell->kind) && (cell->kind & KIND_MASK) != VALUE_PTR) {
            *cell = r;
            frame->pc = f.donePc;
            frame->instructionIndex += f.doneCount;
            return sp;
        }
    }
    frame->pc = f.partPc;
    frame->instructionIndex += f.partCount;
    sp -= 16;
    Slot_Store(sp, r);
    return sp;
}

// Moves the frame to the last instruction of the step, which the handler then runs as that
// instruction's own handler would: a call or a return.
[[gnu::always_inline]] inline void AtLast(VMFrame* frame, const VMFusedStep& f)
{
    frame->currentInstruction = f.branchPc;
    frame->pc = f.donePc;
    frame->instructionIndex += f.doneCount;
}

// source, source, arithmetic [, pop to a local]
template <Source L, Source R> uint8_t* SourceSourceArith(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    const VMFusedStep& f = StepOf(frame);
    RValue r;
    if (!ComputeSources<L, R>(f, frame, r))
        return f.first(word, sp, operand, frame);
    return Finish(sp, f, r, frame);
}

// source, source, arithmetic, then a call of a script: the computed value is the call's last
// argument, and the call runs as the call instruction's own handler would, at its position.
template <Source L, Source R> uint8_t* SourceSourceArithCall(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    const VMFusedStep& f = StepOf(frame);
    RValue r;
    if (!ComputeSources<L, R>(f, frame, r))
        return f.first(word, sp, operand, frame);
    sp -= 16;
    Slot_Store(sp, r);
    AtLast(frame, f);
    const uint8_t* call = frame->codeBytes + f.branchPc;
    return VM::CallScriptById(WordAt(call), sp, call + 4, frame);
}

// push.v of an argument, ret.v: inside a call, a number goes straight to the caller.
uint8_t* ArgReturn(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    const VMFusedStep& f = StepOf(frame);
    const int32_t k = f.left.argIndex;
    if (frame->callDepth <= 0 || k < 0 || k >= g_ArgCount || !g_pArgs || !ReturnsPlain(g_pArgs[k]))
        return f.first(word, sp, operand, frame);
    AtLast(frame, f);
    return VM::ReturnValue(frame, g_pArgs[k]);
}

// arithmetic, ret.v: both operands are on the stack and the result goes straight to the caller.
uint8_t* ArithReturn(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    const VMFusedStep& f = StepOf(frame);
    const int rw = VM_StackWidth(f.rightType), lw = VM_StackWidth(f.leftType);
    Num left{}, right{};
    RValue r;
    if (frame->callDepth <= 0 || !VM_CanPop(frame, sp, rw + lw) || !ReadStacked(f.rightType, sp, right) ||
        !ReadStacked(f.leftType, sp + rw, left) || !Compute(f.op, left, right, r))
        return f.first(word, sp, operand, frame);
    AtLast(frame, f);
    return VM::ReturnValue(frame, r);
}

// source, arithmetic [, pop to a local]: the left operand is already on the stack.
template <Source R> uint8_t* SourceArith(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    const VMFusedStep& f = StepOf(frame);
    const int width = VM_StackWidth(f.leftType);
    Num left{}, right{};
    RValue r;
    if (!VM_CanPop(frame, sp, width) || !ReadStacked(f.leftType, sp, left) || !ReadSource<R>(f.right, frame, right) ||
        !Compute(f.op, left, right, r))
        return f.first(word, sp, operand, frame);
    return Finish(sp + width, f, r, frame);
}

// arithmetic, pop to a local: both operands are on the stack.
uint8_t* ArithStore(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    const VMFusedStep& f = StepOf(frame);
    const int rw = VM_StackWidth(f.rightType), lw = VM_StackWidth(f.leftType);
    Num left{}, right{};
    RValue r;
    if (!VM_CanPop(frame, sp, rw + lw) || !ReadStacked(f.rightType, sp, right) || !ReadStacked(f.leftType, sp + rw, left) ||
        !Compute(f.op, left, right, r))
        return f.first(word, sp, operand, frame);
    return Finish(sp + rw + lw, f, r, frame);
}

// source, source, comparison, conditional branch
template <Source L, Source R>
uint8_t* SourceSourceCompareBranch(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    const VMFusedStep& f = StepOf(frame);
    Num left{}, right{};
    if (!ReadSource<L>(f.left, frame, left) || !ReadSource<R>(f.right, frame, right) || !std::isfinite(left.d) ||
        !std::isfinite(right.d))
        return f.first(word, sp, operand, frame);
    const bool answer = VM_EpsilonCompare(f.op, left.d - right.d, g_MathEpsilon);
    if ((++g_BranchCounter & 0xfff) == 0)
        PumpMessages();
    if (answer == f.jumpIfTrue) {
        frame->currentInstruction = f.branchPc;
        VM_Jump(frame, f.target);
    } else {
        frame->pc = f.donePc;
        frame->instructionIndex += f.doneCount;
    }
    return sp;
}

// int32 of a source as conv.v.i gives it for a plain number: reals truncate toward zero.
[[gnu::always_inline]] inline int32_t ToInt32(const Num& n)
{
    if (n.isInt)
        return n.i;
    if (!(n.d >= -9223372036854775808.0 && n.d < 9223372036854775808.0))
        return int32_t(INT64_MIN);
    return int32_t(int64_t(n.d));
}

enum ElementAccess { ACCESS_NONE, ACCESS_READ, ACCESS_WRITE };

// source, conv.v.i [, push.v or pop.v.v of an element of a local array at that index]
template <Source S> uint8_t* SourceToIndex(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    const VMFusedStep& f = StepOf(frame);
    Num n{};
    if (!ReadSource<S>(f.right, frame, n))
        return f.first(word, sp, operand, frame);
    const int32_t index = ToInt32(n);
    if (f.op == ACCESS_READ) {
        RefDynamicArrayOfRValue* array;
        if (const RValue* element = LocalElementOf(frame, f.storeId, index, array)) {
            g_AccessInstanceMissing = false;
            ArraySetOwner(array);
            g_LastArrayWritten = nullptr;
            frame->pc = f.donePc;
            frame->instructionIndex += f.doneCount;
            return PushCopy(sp, element);
        }
    } else if (f.op == ACCESS_WRITE && VM_CanPop(frame, sp, 16)) {
        RValue* cell = LocalCellOf(frame, f.storeId);
        if (cell && VM_MoveIntoElement(cell, index, Slot_Load<RValue>(sp))) {
            frame->pc = f.donePc;
            frame->instructionIndex += f.doneCount;
            return sp + 16;
        }
    }
    // The element access (if any) runs as its own step.
    frame->pc = f.partPc;
    frame->instructionIndex += f.partCount;
    sp -= 4;
    Slot_Store(sp, index);
    return sp;
}

// push.v local, pushi.e -9, then push.v or pop.v.v of a member of the struct the local holds.
template <bool Write> uint8_t* LocalMember(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    const VMFusedStep& f = StepOf(frame);
    const RValue* local = LocalCellOf(frame, f.left.id);
    RValue* cell = local && RValue_Kind(local) == VALUE_OBJECT ? VM_MemberCellOf(local->pObj, f.storeId) : nullptr;
    if constexpr (Write) {
        const RValue value = Slot_Load<RValue>(sp);
        if (cell && VM_CanPop(frame, sp, 16) && !RValue_KindIsRefCounted(value.kind) &&
            RValue_Kind(&value) != VALUE_PTR && RValue_Kind(&value) != VALUE_UNSET) {
            cell->v64 = value.v64;
            cell->kind = value.kind;
            frame->pc = f.donePc;
            frame->instructionIndex += f.doneCount;
            return sp + 16;
        }
    } else if (cell) {
        g_AccessInstanceMissing = false;
        frame->pc = f.donePc;
        frame->instructionIndex += f.doneCount;
        sp -= 16;
        Slot_Store(sp, *cell);
        return sp;
    }
    return f.first(word, sp, operand, frame);
}

// push.v of a local, push.s of a text constant (right.id its string), add, pop.v.v into the same
// local: u += "x". Where nothing else holds the local's text, it grows in place rather than being
// copied whole into a new text at every step.
uint8_t* AppendText(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    const VMFusedStep& f = StepOf(frame);
    RValue* cell = LocalCellOf(frame, f.storeId);
    if (cell && RValue_Kind(cell) == VALUE_STRING && RefString_CanAppend(cell->pRefString)) {
        if (const char* text = GameData_String(uint32_t(f.right.id))) {
            cell->pRefString = RefString_Append(cell->pRefString, text, std::strlen(text));
            frame->pc = f.donePc;
            frame->instructionIndex += f.doneCount;
            return sp;
        }
    }
    return f.first(word, sp, operand, frame);
}

using Table = VMHandler[3][3];
// A handler template's instances for every pair of sources, by their kinds less one.
#define VM_FUSED_TABLE(H)                                                                  \
    {                                                                                      \
        {H<SRC_LOCAL, SRC_LOCAL>, H<SRC_LOCAL, SRC_ARG>, H<SRC_LOCAL, SRC_CONST>},         \
        {H<SRC_ARG, SRC_LOCAL>, H<SRC_ARG, SRC_ARG>, H<SRC_ARG, SRC_CONST>},               \
        {H<SRC_CONST, SRC_LOCAL>, H<SRC_CONST, SRC_ARG>, H<SRC_CONST, SRC_CONST>},         \
    }
constexpr Table kSourceSourceArith = VM_FUSED_TABLE(SourceSourceArith);
constexpr Table kCompareBranch = VM_FUSED_TABLE(SourceSourceCompareBranch);
constexpr Table kSourceSourceArithCall = VM_FUSED_TABLE(SourceSourceArithCall);
#undef VM_FUSED_TABLE
constexpr VMHandler kSourceArith[3] = {SourceArith<SRC_LOCAL>, SourceArith<SRC_ARG>, SourceArith<SRC_CONST>};

// The instructions of a block from an offset on, each lying whole inside the block.
struct Cursor {
    const uint8_t* code;
    uint32_t size;
    uint32_t at;
    uint32_t word = 0;
    uint32_t offset = 0;  // of the instruction last read
    bool Next()
    {
        if (at + 4 > size)
            return false;
        word = WordAt(code + at);
        const uint32_t length = VM_InstructionLength(word);
        if (at + length > size)
            return false;
        offset = at;
        at += length;
        return true;
    }
    const uint8_t* Operand() const { return code + offset + 4; }
};

// Completes an arithmetic step: the store of a following pop to a local, when there is one.
void TakeStore(Cursor c, VMFusedStep& f, int32_t consumed)
{
    f.partPc = int32_t(c.at);
    f.partCount = consumed;
    f.donePc = f.partPc;
    f.doneCount = consumed;
    if (c.Next() && IsLocalStore(c.word, c.Operand())) {
        f.storeId = int32_t(WordAt(c.Operand()) & 0x7ffffff);
        f.donePc = int32_t(c.at);
        f.doneCount = consumed + 1;
    }
}

// ret.v, the return of a value on the stack.
bool IsValueReturn(uint32_t word) { return VM_IsOp(word, Opcode::Ret) && VM_FirstType(word) == VM_TYPE_VARIABLE; }

// call.i of a script by its id, as predecoding gives to VM::CallScriptById.
bool IsScriptCall(uint32_t word, const uint8_t* operand)
{
    if (!VM_IsOp(word, Opcode::Call) || VM_FirstType(word) != VM_TYPE_INT || !VM_HasOperand(word))
        return false;
    const int32_t id = Slot_Load<int32_t>(operand);
    return id >= FUNCTION_ID_SCRIPT_BASE && id < FUNCTION_ID_EXTENSION_BASE && id != FUNCTION_ID_SCRIPT_INDIRECT;
}

// Completes a step with the instruction the cursor reached last: the handler runs it, a call or
// a return, as that instruction's own handler would run at its position.
void TakeLast(const Cursor& c, VMFusedStep& f, int32_t consumed)
{
    f.branchPc = int32_t(c.offset);
    f.donePc = int32_t(c.at);
    f.doneCount = consumed;
}

// The append of a text to a local (see AppendText), after its first push; null when the
// instructions from the cursor on are not one.
VMHandler FuseAppend(Cursor c, VMFusedStep& f)
{
    // A local on the right is left to the arithmetic steps: x = x + y is far more often numbers.
    if (!VM_IsOp(c.word, Opcode::Push) || VM_FirstType(c.word) != VM_TYPE_STRING || !VM_HasOperand(c.word))
        return nullptr;
    FusedSource right;
    right.kind = SRC_CONST;
    right.id = int32_t(WordAt(c.Operand()));
    right.stackType = VM_TYPE_STRING;
    if (!c.Next() || !VM_IsOp(c.word, Opcode::Add) || ((c.word >> 8) & 0xf) != 0 || VM_HasOperand(c.word) ||
        VM_FirstType(c.word) != VM_TYPE_STRING || VM_SecondType(c.word) != VM_TYPE_VARIABLE)
        return nullptr;
    if (!c.Next() || !IsLocalStore(c.word, c.Operand()) || int32_t(WordAt(c.Operand()) & 0x7ffffff) != f.left.id)
        return nullptr;
    f.right = right;
    f.storeId = f.left.id;
    f.donePc = int32_t(c.at);
    f.doneCount = 3;
    return AppendText;
}

// The fused handler and its record for the sequence at offset, or null.
VMHandler FuseAt(const uint8_t* code, uint32_t size, uint32_t offset, VMHandler own, VMFusedStep& f)
{
    Cursor c{code, size, offset};
    if (!c.Next())
        return nullptr;
    f.first = own;
    const uint32_t w1 = c.word;
    if (FusableArith(w1)) {
        f.op = VM_Slot(w1);
        f.rightType = VM_FirstType(w1);
        f.leftType = VM_SecondType(w1);
        const auto plain = [](int t) {
            return t == VM_TYPE_VARIABLE || t == VM_TYPE_INT || t == VM_TYPE_DOUBLE;
        };
        if (!plain(f.rightType) || !plain(f.leftType) ||
            (f.rightType != VM_TYPE_VARIABLE && f.leftType != VM_TYPE_VARIABLE))
            return nullptr;
        TakeStore(c, f, 0);
        if (f.storeId >= 0)
            return ArithStore;
        if (c.Next() && IsValueReturn(c.word)) {
            TakeLast(c, f, 1);
            return ArithReturn;
        }
        return nullptr;
    }
    f.left = SourceOf(w1, c.Operand());
    if (f.left.kind == SRC_NONE || !c.Next())
        return nullptr;
    const uint32_t w2 = c.word;
    const FusedSource second = SourceOf(w2, c.Operand());
    if ((f.left.kind == SRC_LOCAL || f.left.kind == SRC_ARG) && VM_IsOp(w2, Opcode::Conv) && !VM_HasOperand(w2) &&
        VM_FirstType(w2) == VM_TYPE_VARIABLE && VM_SecondType(w2) == VM_TYPE_INT && ((w2 >> 8) & 0xf) == 0) {
        // source, conv.v.i: an index, often used at once by an element access of a local array.
        f.right = f.left;
        f.left = {};
        f.op = ACCESS_NONE;
        f.partPc = f.donePc = int32_t(c.at);
        f.partCount = f.doneCount = 1;
        if (c.Next() && VM_FirstType(c.word) == VM_TYPE_VARIABLE && VM_Immediate(c.word) == -7 && VM_HasOperand(c.word) &&
            (WordAt(c.Operand()) & 0xf0000000u) == 0x20000000u &&
            (VM_IsOp(c.word, Opcode::Push) ||
             (VM_IsOp(c.word, Opcode::Pop) && VM_SecondType(c.word) == VM_TYPE_VARIABLE))) {
            f.op = VM_IsOp(c.word, Opcode::Push) ? ACCESS_READ : ACCESS_WRITE;
            f.storeId = int32_t(WordAt(c.Operand()) & 0x7ffffff);
            f.donePc = int32_t(c.at);
            f.doneCount = 2;
        }
        return f.right.kind == SRC_LOCAL ? SourceToIndex<SRC_LOCAL> : SourceToIndex<SRC_ARG>;
    }
    if (f.left.kind == SRC_LOCAL && VM_IsOp(w2, Opcode::PushShort) && VM_Immediate(w2) == -9) {
        // local, -9, then a member of the struct in the local.
        if (!c.Next() || VM_FirstType(c.word) != VM_TYPE_VARIABLE || !VM_HasOperand(c.word) ||
            (WordAt(c.Operand()) & 0xf0000000u) != 0x80000000u)
            return nullptr;
        const bool write = VM_IsOp(c.word, Opcode::Pop);
        if (!write && !VM_IsOp(c.word, Opcode::Push))
            return nullptr;
        if (write && VM_SecondType(c.word) != VM_TYPE_VARIABLE)
            return nullptr;
        f.storeId = int32_t(WordAt(c.Operand()) & 0x7ffffff);
        f.donePc = int32_t(c.at);
        f.doneCount = 2;
        return write ? LocalMember<true> : LocalMember<false>;
    }
    if (f.left.kind == SRC_LOCAL && f.left.stackType == VM_TYPE_VARIABLE)
        if (VMHandler append = FuseAppend(c, f))
            return append;
    if (f.left.kind == SRC_ARG && IsValueReturn(w2)) {
        TakeLast(c, f, 1);
        return ArgReturn;
    }
    if (second.kind == SRC_NONE) {
        // source, arithmetic: the left operand is on the stack.
        f.right = f.left;
        f.left = {};
        f.leftType = VM_SecondType(w2);
        f.op = VM_Slot(w2);
        if (!FusableArith(w2) || VM_FirstType(w2) != f.right.stackType)
            return nullptr;
        if (f.leftType != VM_TYPE_VARIABLE && (f.right.stackType != VM_TYPE_VARIABLE || f.leftType != VM_TYPE_INT) &&
            (f.right.stackType != VM_TYPE_VARIABLE || f.leftType != VM_TYPE_DOUBLE))
            return nullptr;
        TakeStore(c, f, 1);
        return kSourceArith[f.right.kind - 1];
    }
    f.right = second;
    // Two constants are left to the single steps: one value at least is a variable.
    if (f.left.kind == SRC_CONST && f.right.kind == SRC_CONST)
        return nullptr;
    if (!c.Next() || VM_FirstType(c.word) != f.right.stackType || VM_SecondType(c.word) != f.left.stackType)
        return nullptr;
    const uint32_t w3 = c.word;
    if (FusableArith(w3)) {
        f.op = VM_Slot(w3);
        TakeStore(c, f, 2);
        if (f.storeId < 0 && c.Next() && IsScriptCall(c.word, c.Operand())) {
            TakeLast(c, f, 3);
            return kSourceSourceArithCall[f.left.kind - 1][f.right.kind - 1];
        }
        return kSourceSourceArith[f.left.kind - 1][f.right.kind - 1];
    }
    f.op = int((w3 >> 8) & 0xf);
    if (!VM_IsOp(w3, Opcode::Set) || VM_HasOperand(w3) || f.op < 1 || f.op > 6 || !c.Next())
        return nullptr;
    const uint32_t w4 = c.word;
    if ((!VM_IsOp(w4, Opcode::Bt) && !VM_IsOp(w4, Opcode::Bf)) || VM_HasOperand(w4))
        return nullptr;
    f.jumpIfTrue = VM_IsOp(w4, Opcode::Bt);
    f.branchPc = int32_t(c.offset);
    f.target = int32_t(c.offset) + 4 * VM_BranchWords(w4);
    f.donePc = int32_t(c.at);
    f.doneCount = 3;
    return kCompareBranch[f.left.kind - 1][f.right.kind - 1];
}

// Single instructions whose common case skips the general variable access: a whole local, an
// element of a local array, a member of a struct. Each takes its way only where the general
// access would give the same value and leave the same state; otherwise it runs the general one.

// Pushes a copy of a value (a reference of its own for a string, array or object).
uint8_t* PushCopy(uint8_t* sp, const RValue* from)
{
    sp -= 16;
    if (!RValue_KindIsRefCounted(from->kind)) {
        // A number (or any value without a reference) is copied whole, as the assignment would.
        Slot_Store(sp, *from);
        return sp;
    }
    RValue out;
    out.v64 = 0;
    out.flags = 0;
    out.kind = VALUE_REAL;
    RValue_Assign(&out, from);
    Slot_Store(sp, out);
    return sp;
}

// push.v of a whole local.
uint8_t* PushLocal(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    RValue* cell = LocalCellOf(frame, int32_t(WordAt(operand) & 0x7ffffff));
    if (!cell || RValue_Kind(cell) == VALUE_UNSET || IsPropertyObject(cell))
        return DoPush(word, sp, operand, frame);
    if (RValue_Kind(cell) == VALUE_ARRAY && cell->pArray)
        ArraySetOwner(cell->pArray);
    return PushCopy(sp, cell);
}

// push.v of an element of a local array, the index on the stack and, in the popped form, the
// scope (-7) below it.
template <bool Popped> uint8_t* PushLocalElement(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    constexpr int kTaken = Popped ? 8 : 4;
    if (!VM_CanPop(frame, sp, kTaken) || (Popped && Slot_Load<int32_t>(sp + 4) != -7))
        return DoPush(word, sp, operand, frame);
    RefDynamicArrayOfRValue* array;
    const RValue* element = LocalElementOf(frame, int32_t(WordAt(operand) & 0x7ffffff), Slot_Load<int32_t>(sp), array);
    if (!element)
        return DoPush(word, sp, operand, frame);
    g_AccessInstanceMissing = false;
    ArraySetOwner(array);
    g_LastArrayWritten = nullptr;
    return PushCopy(sp + kTaken, element);
}

// The member cell a popped-scope access reads or writes directly: an own, set, plain member of
// a struct (or an instance's own variable); null for anything the general access must handle.
RValue* MemberCell(const uint8_t* sp, const uint8_t* operand, RValue& target)
{
    if (Slot_Load<int32_t>(sp) != -9)
        return nullptr;
    target = Slot_Load<RValue>(sp + 4);
    return RValue_Kind(&target) == VALUE_OBJECT ? VM_MemberCellOf(target.pObj, int32_t(WordAt(operand) & 0x7ffffff)) : nullptr;
}

// push.v of a member of the struct below the scope on the stack.
uint8_t* PushMember(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    RValue target;
    RValue* cell = VM_CanPop(frame, sp, 20) ? MemberCell(sp, operand, target) : nullptr;
    if (!cell)
        return DoPush(word, sp, operand, frame);
    g_AccessInstanceMissing = false;
    RValue out = *cell;
    RValue_Free(&target);
    sp += 4;
    Slot_Store(sp, out);
    return sp;
}

// pop.v.v of a number into a member of the struct below the scope on the stack; the member
// keeps its attributes, as a general store leaves them.
uint8_t* PopMember(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    RValue target;
    RValue* cell = VM_CanPop(frame, sp, 36) ? MemberCell(sp, operand, target) : nullptr;
    const RValue value = Slot_Load<RValue>(sp + 20);
    if (!cell || RValue_KindIsRefCounted(value.kind) || RValue_Kind(&value) == VALUE_PTR ||
        RValue_Kind(&value) == VALUE_UNSET || g_ManagedWritesRefused)
        return DoPop(word, sp, operand, frame);
    cell->v64 = value.v64;
    cell->kind = value.kind;
    RValue_Free(&target);
    return sp + 36;
}

// The reference of a whole variable of self, as the general push and pop decode it.
VarRef SelfRef(const uint8_t* operand) { return {int32_t(WordAt(operand) & 0x7ffffff), ARRAY_INDEX_NONE, -1, false, false}; }

// push.v of a whole variable of self: a built-in of an instance through its getter, an own
// plain member directly; anything else the general push reads.
uint8_t* PushSelf(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    ZqObjectBase* self = frame->self;
    const VarRef r = SelfRef(operand);
    RValue out;
    const SelfAccess access = ReadSelf(self, r.id, out);
    if (access == SELF_DIRECT) {
        // What the variable's getter gives, or the member's value, without the general access.
        g_AccessInstanceMissing = false;
        sp -= 16;
        Slot_Store(sp, out);
        return sp;
    }
    if (access == SELF_BUILTIN) {
        const BuiltinVarGetter getter = g_BuiltinVariables[r.id].getter;
        if (!getter)
            return DoPush(word, sp, operand, frame);
        out.v64 = 0;
        out.flags = 0;
        out.kind = VALUE_UNSET;
        g_AccessInstanceMissing = false;
        PushContextStack(nullptr);
        bool ok;
        try {
            ok = getter(AsInstance(self), ARRAY_INDEX_NONE, &out);
        } catch (...) {
            PopContextStack(1);
            throw;
        }
        PopContextStack(1);
        sp -= 16;
        if (!ok || RValue_Kind(&out) == VALUE_UNSET) [[unlikely]] {
            Slot_Store(sp, out);
            ReportReadFailure(frame, r, &out, ok);
            RValue_SetUndefined(&out);
        }
        Slot_Store(sp, out);
        return sp;
    }
    return DoPush(word, sp, operand, frame);
}

// pop.v.v of a number into a whole variable of self: a built-in of an instance through its
// setter, an own plain member directly (keeping its attributes); anything else the general pop
// stores.
uint8_t* PopSelf(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    ZqObjectBase* self = frame->self;
    RValue value = Slot_Load<RValue>(sp);
    if (!self || !VM_CanPop(frame, sp, 16) || !StoresPlain(value))
        return DoPop(word, sp, operand, frame);
    const VarRef r = SelfRef(operand);
    const SelfAccess access = StoreSelf(self, r.id, value);
    if (access == SELF_DIRECT)
        return sp + 16;
    if (access == SELF_BUILTIN) {
        const BuiltinVariableEntry& entry = g_BuiltinVariables[r.id];
        if (!entry.canSet || !entry.setter)
            return DoPop(word, sp, operand, frame);
        const bool ok = entry.setter(AsInstance(self), ARRAY_INDEX_NONE, &value);
        ReportStoreFailure(frame, r, ok);
        return sp + 16;
    }
    return DoPop(word, sp, operand, frame);
}

// A stack slot type that can hold a number the arithmetic's common way reads.
bool NumberType(int type) { return type == VM_TYPE_DOUBLE || type == VM_TYPE_INT || type == VM_TYPE_VARIABLE; }

// conv.s.v alone, with no operand and no mode.
bool ConvStringToVariable(uint32_t word)
{
    return VM_IsOp(word, Opcode::Conv) && VM_FirstType(word) == VM_TYPE_STRING &&
           VM_SecondType(word) == VM_TYPE_VARIABLE && ((word >> 8) & 0xf) == 0 && !VM_HasOperand(word);
}

// The kind of a single instruction the dispatch loop runs itself where its handler's common way
// applies (see VMInlineKind), by the handler predecoding chose for it; VM_INLINE_NONE otherwise.
uint8_t PlainKind(uint32_t word, const uint8_t* operand, VMHandler h)
{
    const int first = VM_FirstType(word), second = VM_SecondType(word);
    // The loop steps past each of these by its length as the kind implies: eight bytes for the
    // variable accesses (a word and its operand), four for the rest.
    if (h != DoPushI && h != DoPush && VM_InstructionLength(word) != (VM_HasOperand(word) ? 8u : 4u))
        return VM_INLINE_NONE;
    if (h == DoPushI)
        return VM_INLINE_PUSH_CONST;
    if (h == DoPush) {
        const bool constant = first == VM_TYPE_ERROR || (VM_HasOperand(word) && (first <= VM_TYPE_BOOL));
        return constant ? VM_INLINE_PUSH_CONST : VM_INLINE_NONE;
    }
    if ((h == DoPushLocal && first == VM_TYPE_VARIABLE && VM_HasOperand(word)) || h == PushLocal)
        return VM_INLINE_PUSH_LOCAL;
    if (h == VM::PopLocalFast && (WordAt(operand) & 0x80000000u) != 0)
        return VM_INLINE_POP_LOCAL;
    if (h == VM::ConvIntToRealFast && !VM_HasOperand(word))
        return VM_INLINE_CONV_INT_REAL;
    if ((h == DoAdd || h == DoSub || h == DoMul || h == DoDiv || h == DoMod) && ((word >> 8) & 0xf) == 0 &&
        !VM_HasOperand(word) && (first == VM_TYPE_VARIABLE || second == VM_TYPE_VARIABLE) && NumberType(first) &&
        NumberType(second))
        return VM_INLINE_ARITH;
    if (h == PushLocalElement<false>)
        return VM_INLINE_PUSH_ELEMENT;
    if (h == PushLocalElement<true>)
        return VM_INLINE_PUSH_POPPED_ELEMENT;
    if (h == VM::PopLocalFast && (WordAt(operand) & 0x80000000u) == 0)
        return VM_INLINE_POP_ELEMENT;
    if (h == DoPop && first == VM_TYPE_VARIABLE && second == VM_TYPE_VARIABLE && VM_HasOperand(word) &&
        (WordAt(operand) & 0xf0000000u) == 0)
        return VM_INLINE_POP_POPPED_ELEMENT;
    if (h == PushSelf)
        return VM_INLINE_PUSH_SELF;
    if (h == PopSelf)
        return VM_INLINE_POP_SELF;
    if (VM_HasOperand(word))
        return VM_INLINE_NONE;
    if (h == DoB)
        return VM_INLINE_BRANCH;
    if (h == DoBT)
        return VM_INLINE_BRANCH_TRUE;
    if (h == DoBF)
        return VM_INLINE_BRANCH_FALSE;
    const int mode = int((word >> 8) & 0xf);
    if (h == DoSet && mode >= 1 && mode <= 6)
        return VM_INLINE_COMPARE;
    if ((h == DoAnd || h == DoOr || h == DoXor || h == DoShl || h == DoShr) && mode == 0)
        return VM_INLINE_LOGIC;
    if (h == DoNeg)
        return VM_INLINE_NEG;
    if (h == DoNot && mode == 0)
        return VM_INLINE_NOT;
    if (h == DoDup && (word & 0x8000) == 0 && first <= VM_TYPE_VARIABLE)
        return VM_INLINE_DUP;
    if (h == DoPopNull && VM_IsOp(word, Opcode::Popz))
        return VM_INLINE_POPZ;
    if (h == DoConv && mode == 0 &&
        ((first == VM_TYPE_VARIABLE && (second == VM_TYPE_INT || second == VM_TYPE_BOOL)) ||
         (second == VM_TYPE_VARIABLE && (first == VM_TYPE_BOOL || first == VM_TYPE_DOUBLE))))
        return VM_INLINE_CONV;
    return VM_INLINE_NONE;
}

VMHandler Specialise(uint32_t word, const uint8_t* operand)
{
    const bool pop = VM_IsOp(word, Opcode::Pop);
    if ((!pop && !VM_IsOp(word, Opcode::Push)) || VM_FirstType(word) != VM_TYPE_VARIABLE || !VM_HasOperand(word))
        return nullptr;
    const uint32_t ref = WordAt(operand);
    if (VM_Immediate(word) == -1 && WholeVariable(ref))
        return pop ? (VM_SecondType(word) == VM_TYPE_VARIABLE ? PopSelf : nullptr) : PushSelf;
    if (pop)
        return VM_SecondType(word) == VM_TYPE_VARIABLE && (ref & 0xf0000000u) == 0x80000000u ? PopMember : nullptr;
    if (VM_Immediate(word) == -7 && WholeVariable(ref))
        return PushLocal;
    if (VM_Immediate(word) == -7 && (ref & 0xf0000000u) == 0x20000000u)
        return PushLocalElement<false>;
    if ((ref & 0xf0000000u) == 0)
        return PushLocalElement<true>;
    if ((ref & 0xf0000000u) == 0x80000000u)
        return PushMember;
    return nullptr;
}

} // namespace

VMFusedStep* VM_FuseBlock(const uint8_t* code, uint32_t size, uint32_t count, VMHandler* handlers,
                          const VMPaths& paths, int32_t localsLayout)
{
    std::vector<std::pair<uint32_t, VMFusedStep>> found;
    uint32_t offset = 0;
    for (uint32_t n = 0; n < count && offset + 4 <= size; ++n) {
        VMFusedStep f;
        const uint32_t word = WordAt(code + offset);
        const uint32_t length = VM_InstructionLength(word);
        VMHandler fused = paths.fusedSteps ? FuseAt(code, size, offset, handlers[n], f) : nullptr;
        if (fused) {
            handlers[n] = fused;
            found.emplace_back(n, f);
        } else if (paths.specialisedHandlers && offset + length <= size &&
                   (handlers[n] == DoPush || handlers[n] == DoPop)) {
            if (VMHandler special = Specialise(word, code + offset + 4))
                handlers[n] = special;
        }
        offset += length;
    }
    // Statements go over the handlers chosen so far: each keeps its first instruction's handler
    // for the cases it does not take.
    std::vector<VMSegmentStart> starts;
    if (paths.translatedStatements)
        starts = VM_SegmentBlock(code, size, count, handlers, localsLayout);
    if (found.empty() && starts.empty())
        return nullptr;
    VMFusedStep* steps = new VMFusedStep[count];
    for (const auto& [n, f] : found)
        steps[n] = f;
    for (VMSegmentStart& s : starts) {
        steps[s.index].segment = std::move(s.segment);
        steps[s.index].segmentStatement = s.statement;
        steps[s.index].segmentOp = s.first;
    }
    return steps;
}

void VM_FreeFused(VMFusedStep* steps) { delete[] steps; }

uint8_t* VM_InlineKinds(const uint8_t* code, uint32_t size, uint32_t count, const VMHandler* handlers,
                        VMFusedStep* steps, const int32_t* offsetMap, const VMPaths& paths)
{
    uint8_t* kinds = new uint8_t[count + 1]();
    if (!paths.inPlaceSteps)
        return kinds;
    uint32_t offset = 0;
    for (uint32_t n = 0; n < count && offset + 4 <= size; ++n) {
        const uint32_t word = WordAt(code + offset);
        const VMHandler h = handlers[n];
        uint8_t kind = VM_INLINE_NONE;
        if (h == VM::CallScriptById)
            kind = VM_INLINE_CALL;
        else if (h == VM::CallBuiltin)
            kind = VM_INLINE_CALL_BUILTIN;
        else if (h == DoRet && VM_FirstType(word) == VM_TYPE_VARIABLE)
            kind = VM_INLINE_RETURN;
        else if (steps && h == kCompareBranch[SRC_LOCAL - 1][SRC_CONST - 1])
            kind = VM_INLINE_COMPARE_LOCAL;
        else if (steps && h == kCompareBranch[SRC_ARG - 1][SRC_CONST - 1])
            kind = VM_INLINE_COMPARE_ARG;
        else if (steps && h == kSourceSourceArithCall[SRC_LOCAL - 1][SRC_CONST - 1])
            kind = VM_INLINE_ARITH_CALL_LOCAL;
        else if (steps && h == kSourceSourceArithCall[SRC_ARG - 1][SRC_CONST - 1])
            kind = VM_INLINE_ARITH_CALL_ARG;
        else if (steps && h == ArgReturn)
            kind = VM_INLINE_ARG_RETURN;
        else if (steps && h == kSourceSourceArith[SRC_LOCAL - 1][SRC_CONST - 1])
            kind = VM_INLINE_ARITH_LOCAL_CONST;
        else if (steps && h == kSourceSourceArith[SRC_LOCAL - 1][SRC_LOCAL - 1])
            kind = VM_INLINE_ARITH_LOCAL_LOCAL;
        else if (steps && h == kSourceArith[SRC_CONST - 1])
            kind = VM_INLINE_ARITH_STACK_CONST;
        else if (steps && h == kSourceArith[SRC_LOCAL - 1])
            kind = VM_INLINE_ARITH_STACK_LOCAL;
        else if (steps && h == ArithStore)
            kind = VM_INLINE_ARITH_STACK_STACK;
        else if (steps && h == ArithReturn && steps[n].leftType == VM_TYPE_VARIABLE &&
                 steps[n].rightType == VM_TYPE_VARIABLE)
            kind = VM_INLINE_ARITH_RETURN;
        const uint32_t next = offset + VM_InstructionLength(word);
        if (kind == VM_INLINE_NONE && next < size)
            kind = PlainKind(word, code + offset + 4, h);
        if (h == DoPush && VM_FirstType(word) == VM_TYPE_STRING && n + 1 < count && next + 4 < size &&
            handlers[n + 1] == DoConv && ConvStringToVariable(WordAt(code + next)))
            kind = VM_INLINE_PUSH_TEXT;
        if (kind == VM_INLINE_COMPARE_LOCAL || kind == VM_INLINE_COMPARE_ARG) {
            VMFusedStep& f = steps[n];
            const int32_t target = f.target;
            // <, <=, ==, !=, >=, >: true below, within, above the tolerance.
            static constexpr uint8_t kTrueWhere[7] = {0, 0b001, 0b011, 0b010, 0b101, 0b110, 0b100};
            const uint8_t trueWhere = f.op >= 1 && f.op <= 6 ? kTrueWhere[f.op] : 0;
            f.takenMask = f.jumpIfTrue ? trueWhere : uint8_t(~trueWhere & 7);
            // Both ways land on an instruction of the block: a branch elsewhere (which the handler
            // reports) or a step that ends the block is left to the handler.
            if (target >= 0 && uint32_t(target) < size && (target & 3) == 0 && offsetMap[target / 4] >= 0 &&
                uint32_t(f.donePc) < size)
                f.targetIndex = offsetMap[target / 4];
            else
                kind = VM_INLINE_NONE;
        }
        // The loop goes on from either end of a fused arithmetic step without checking for the
        // end of the block.
        if (kind >= VM_INLINE_ARITH_LOCAL_CONST && kind <= VM_INLINE_ARITH_STACK_STACK &&
            (uint32_t(steps[n].donePc) >= size || uint32_t(steps[n].partPc) >= size))
            kind = VM_INLINE_NONE;
        kinds[n] = kind;
        offset = next;
    }
    return kinds;
}

RValue* VM_MemberCellLookup(ZqObjectBase* obj, int32_t id, MemberCellCacheEntry& entry)
{
    if (!obj || !(obj->m_kind == OBJECT_KIND_STRUCT || (obj->m_kind == OBJECT_KIND_INSTANCE && id >= 10000)))
        return nullptr;
    // A struct's members and an instance's own variables live in its property map: one lookup,
    // without the general calls.
    if (!obj->m_slots && obj->m_properties)
        return Object_FindMapCell(obj, id, entry);
    return FindOwnCell(obj, id);
}
