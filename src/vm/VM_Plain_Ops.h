#pragma once
// The plain-number ways of the comparison, logic, shift, negation and not instructions, shared by
// their handlers and by the dispatch loop's in-place steps so that both give the same bits. Each
// works on the operands at sp and leaves the result there, or returns false having changed
// nothing when an operand is not a plain number (the handler then takes its general way).

#include "vm/VM_Exec.h"
#include "vm/VM_Number_Ops.h"

#include <cmath>
#include <cstdint>

// The comparison kinds 1-6 (<, <=, ==, !=, >=, >) on two finite numbers, or on two int32s whose
// difference is exact; the int32 answer replaces the operands.
[[gnu::always_inline]] inline bool VM_CompareNumbers(uint32_t word, uint8_t*& sp)
{
    const int kind = int((word >> 8) & 0xf);
    if (kind < 1 || kind > 6)
        return false;
    const int rt = VM_FirstType(word), lt = VM_SecondType(word);
    const int rw = VM_StackWidth(rt), lw = VM_StackWidth(lt);
    double d;
    if (rt == VM_TYPE_INT && lt == VM_TYPE_INT) {
        d = double(int64_t(Slot_Load<int32_t>(sp + rw)) - int64_t(Slot_Load<int32_t>(sp)));
    } else {
        double a, b;
        if (!VM_FastNumber(rt, sp, b) || !VM_FastNumber(lt, sp + rw, a) || !std::isfinite(a) || !std::isfinite(b))
            return false;
        d = a - b;
    }
    sp += rw + lw - 4;
    Slot_Store<int32_t>(sp, VM_EpsilonCompare(kind, d, g_MathEpsilon) ? 1 : 0);
    return true;
}

enum VMLogicOp { VM_LOGIC_AND, VM_LOGIC_OR, VM_LOGIC_XOR, VM_LOGIC_SHL, VM_LOGIC_SHR };

// A number of a typed slot (any number class) as the logic instructions take it.
[[gnu::always_inline]] inline bool VM_LogicInteger(int type, const uint8_t* p, int64_t& v, bool& isDouble, bool& isInt)
{
    isDouble = isInt = false;
    switch (type) {
    case VM_TYPE_DOUBLE: v = VM_Trunc64(Slot_Load<double>(p)); isDouble = true; return true;
    case VM_TYPE_INT: v = Slot_Load<int32_t>(p); isInt = true; return true;
    case VM_TYPE_LONG: v = Slot_Load<int64_t>(p); return true;
    case VM_TYPE_BOOL: v = Slot_Load<int32_t>(p); isInt = true; return true;
    case VM_TYPE_VARIABLE: {
        const uint32_t kind = Slot_Load<uint32_t>(p + 12) & KIND_MASK;
        switch (kind) {
        case VALUE_REAL: case VALUE_BOOL: v = VM_Trunc64(Slot_Load<double>(p)); isDouble = true; return true;
        case VALUE_INT32: case VALUE_REF: v = Slot_Load<int32_t>(p); isInt = true; return true;
        case VALUE_INT64: v = Slot_Load<int64_t>(p); return true;
        default: return false;
        }
    }
    default:
        return false;
    }
}

// and, or, xor, shl and shr in their numeric mode (mode 0). Numbers hold nothing to release, so
// the operands are simply replaced by the result.
[[gnu::always_inline]] inline bool VM_LogicNumbers(VMLogicOp op, uint32_t word, uint8_t*& sp)
{
    const int rt = VM_FirstType(word), lt = VM_SecondType(word);
    const int rw = VM_StackWidth(rt), lw = VM_StackWidth(lt);
    int64_t a = 0, b = 0;
    bool ad, ai, bd, bi;
    if (!VM_LogicInteger(rt, sp, b, bd, bi) || !VM_LogicInteger(lt, sp + rw, a, ad, ai))
        return false;
    const bool bothBool = lt == VM_TYPE_BOOL && rt == VM_TYPE_BOOL;
    int64_t r = 0;
    const bool resultDouble = ad || bd;
    const bool result32 = ai && bi && !resultDouble;
    switch (op) {
    case VM_LOGIC_AND: r = bothBool ? ((a != 0) && (b != 0)) : (a & b); break;
    case VM_LOGIC_OR: r = bothBool ? ((a != 0) || (b != 0)) : (a | b); break;
    case VM_LOGIC_XOR: r = bothBool ? ((a != 0) != (b != 0)) : (a ^ b); break;
    case VM_LOGIC_SHL:
        if (result32)
            r = int32_t(uint32_t(a) << (b & 31));
        else
            r = (b & 0xff) >= 64 ? 0 : int64_t(uint64_t(a) << (b & 0xff));
        break;
    case VM_LOGIC_SHR:
        if (result32) {
            r = int32_t(a) >> (b & 31);
            if (word & 0x8000)
                r &= 0x7fffffff;
        } else {
            r = (b & 0xff) >= 64 ? (a < 0 ? -1 : 0) : a >> (b & 0xff);
            if (word & 0x8000)
                r &= INT64_MAX;
        }
        break;
    }
    uint8_t* top = sp + rw + lw;
    const bool variable = rt == VM_TYPE_VARIABLE || lt == VM_TYPE_VARIABLE;
    RValue v;
    v.flags = 0;
    if (resultDouble) {
        v.val = op == VM_LOGIC_SHR ? double(uint64_t(r)) : double(r);
        v.kind = VALUE_REAL;
    } else if (bothBool) {
        v.val = r ? 1.0 : 0.0;
        v.kind = VALUE_BOOL;
    } else if (result32) {
        v.v64 = 0;
        v.v32 = int32_t(r);
        v.kind = VALUE_INT32;
    } else {
        v.v64 = r;
        v.kind = VALUE_INT64;
    }
    if (variable) {
        top -= 16;
        Slot_Store(top, v);
    } else if (v.kind == VALUE_REAL) {
        top -= 8;
        Slot_Store(top, v.val);
    } else if (v.kind == VALUE_INT64) {
        top -= 8;
        Slot_Store(top, v.v64);
    } else {
        top -= 4;
        Slot_Store(top, bothBool ? int32_t(r != 0) : int32_t(r));
    }
    sp = top;
    return true;
}

// A variable slot made an int32 in place: what neg and not leave of an instance reference, whose
// negated or inverted id no longer names an instance.
[[gnu::always_inline]] inline void VM_StoreInt32Variable(uint8_t* sp, int32_t value)
{
    Slot_Store<int64_t>(sp, 0);
    Slot_Store(sp, value);
    Slot_Store<uint32_t>(sp + 12, (Slot_Load<uint32_t>(sp + 12) & ~uint32_t(KIND_MASK)) | VALUE_INT32);
}

// neg of a number, in its slot.
[[gnu::always_inline]] inline bool VM_NegNumber(int type, uint8_t* sp)
{
    switch (type) {
    case VM_TYPE_DOUBLE:
        Slot_Store(sp, -Slot_Load<double>(sp));
        return true;
    case VM_TYPE_INT:
    case VM_TYPE_BOOL:
        Slot_Store(sp, int32_t(0u - uint32_t(Slot_Load<int32_t>(sp))));
        return true;
    case VM_TYPE_LONG:
        Slot_Store(sp, int64_t(0ull - uint64_t(Slot_Load<int64_t>(sp))));
        return true;
    case VM_TYPE_VARIABLE:
        switch (Slot_Load<uint32_t>(sp + 12) & KIND_MASK) {
        case VALUE_REAL: case VALUE_BOOL: Slot_Store(sp, -Slot_Load<double>(sp)); return true;
        case VALUE_INT32: Slot_Store(sp, int32_t(0u - uint32_t(Slot_Load<int32_t>(sp)))); return true;
        case VALUE_REF: VM_StoreInt32Variable(sp, int32_t(0u - uint32_t(Slot_Load<int32_t>(sp)))); return true;
        case VALUE_INT64: Slot_Store(sp, int64_t(0ull - uint64_t(Slot_Load<int64_t>(sp)))); return true;
        default: return false;
        }
    default:
        return false;
    }
}

// not in its numeric mode (mode 0) on a number, in its slot: the bits inverted, a bool negated.
[[gnu::always_inline]] inline bool VM_NotNumber(int type, uint8_t* sp)
{
    switch (type) {
    case VM_TYPE_DOUBLE:
        Slot_Store(sp, double(~VM_Trunc64(Slot_Load<double>(sp))));
        return true;
    case VM_TYPE_INT:
        Slot_Store(sp, ~Slot_Load<int32_t>(sp));
        return true;
    case VM_TYPE_LONG:
        Slot_Store(sp, ~Slot_Load<int64_t>(sp));
        return true;
    case VM_TYPE_BOOL:
        Slot_Store<int32_t>(sp, Slot_Load<int32_t>(sp) == 0 ? 1 : 0);
        return true;
    case VM_TYPE_VARIABLE:
        switch (Slot_Load<uint32_t>(sp + 12) & KIND_MASK) {
        case VALUE_REAL: case VALUE_BOOL: Slot_Store(sp, double(~VM_Trunc64(Slot_Load<double>(sp)))); return true;
        case VALUE_INT32: Slot_Store(sp, ~Slot_Load<int32_t>(sp)); return true;
        case VALUE_REF: VM_StoreInt32Variable(sp, ~Slot_Load<int32_t>(sp)); return true;
        case VALUE_INT64: Slot_Store(sp, ~Slot_Load<int64_t>(sp)); return true;
        default: return false;
        }
    default:
        return false;
    }
}
