// Arithmetic, comparison, logic, shift and conversion instructions.
#include "vm/Code_Main.h"
#include "vm/JS_Compare.h"
#include "vm/JS_Convert.h"
#include "vm/Language_Exceptions.h"
#include "vm/RefString.h"
#include "vm/RuntimeError.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Number_Ops.h"
#include "vm/VM_Strings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

// Carries out six binary arithmetic instructions on operands lying in stack slots of different
// widths. Each Do handler passes its Op to Arith through VM_BinaryOrDrop. Arith tries a quick path
// for number variables, hands the strict modes to StrictArith, and otherwise reads both sides into
// Operand records, picks a result class from their two classes and lets Place swap the operands
// for the result. The right operand is on top at sp and the left one follows it at the higher
// address, so the right width must be known first. Slots own their strings and variables, so a
// result is computed before its operands are released.
double g_MathEpsilon = 1e-05;

namespace {

// The value class that arithmetic works on: double, int32, int64, bool or string. It differs from
// the stack type, since a variable slot takes the class of the value inside it.
enum Class { C_NONE, C_D, C_I, C_L, C_B, C_S };

// One decoded operand. Only the value field that matches cls is meaningful; i serves both int32
// and bool.
struct Operand {
    Class cls = C_NONE;
    double d = 0;
    int32_t i = 0;
    int64_t l = 0;
    RefString* s = nullptr; // borrowed from the slot
    // Bytes the operand takes on the stack; the right operand's width locates the left one.
    int width = 0;
    // The stack type from the instruction word. It stays unchanged when cls is converted, because
    // Place releases the slot and picks the result form by it.
    int declared = 0;
    // Set only for variable slots; the error texts use it when the kind has no class.
    uint32_t kind = 0;
};

// Turns a missing string or missing text into "", so the parsers and std::string never receive
// null.
const char* Text(const RefString* s) { return s && s->m_pString ? s->m_pString : ""; }

// Reads an operand; returns false (after no error) when its kind has no class.
bool ReadOperand(int type, uint8_t* p, Operand& o)
{
    o.declared = type;
    o.width = VM_StackWidth(type);
    switch (type) {
    case VM_TYPE_DOUBLE:
        o.cls = C_D;
        o.d = Slot_Load<double>(p);
        return true;
    case VM_TYPE_INT:
        o.cls = C_I;
        o.i = Slot_Load<int32_t>(p);
        return true;
    case VM_TYPE_LONG:
        o.cls = C_L;
        o.l = Slot_Load<int64_t>(p);
        return true;
    case VM_TYPE_BOOL:
        o.cls = C_B;
        o.i = Slot_Load<int32_t>(p);
        return true;
    case VM_TYPE_STRING:
        o.cls = C_S;
        o.s = StackString_Get(Slot_Load<uint32_t>(p));
        return true;
    case VM_TYPE_VARIABLE: {
        RValue v = Slot_Load<RValue>(p);
        o.kind = RValue_Kind(&v);
        switch (o.kind) {
        case VALUE_REAL:
        // A bool inside a variable counts as a double and can be added, whereas a typed bool slot
        // becomes C_B, which Arith refuses.
        case VALUE_BOOL:
            o.cls = C_D;
            o.d = v.val;
            return true;
        case VALUE_INT32:
        case VALUE_REF:
            o.cls = C_I;
            o.i = v.v32;
            return true;
        case VALUE_INT64:
            o.cls = C_L;
            o.l = v.v64;
            return true;
        case VALUE_STRING:
            o.cls = C_S;
            o.s = v.pRefString;
            return true;
        default:
            return false;
        }
    }
    default:
        o.width = VM_StackWidth(type);
        return false;
    }
}

// Only string and variable slots hold something to let go of; a string slot contains a 32-bit id,
// not a pointer.
void ReleaseOperand(int type, uint8_t* p)
{
    if (type == VM_TYPE_STRING) {
        StackString_Release(Slot_Load<uint32_t>(p));
    } else if (type == VM_TYPE_VARIABLE) {
        RValue v = Slot_Load<RValue>(p);
        RValue_Free(&v);
    }
}

const char* KindProblem(uint32_t kind)
{
    switch (kind) {
    case VALUE_ARRAY:
        return "illegal array use";
    case VALUE_PTR:
        return "illegal pointer use";
    case VALUE_UNDEFINED:
        return "undefined value";
    default:
        return "Malformed variable";
    }
}

// The computed value, again with only the field named by cls in use. Its string must not be
// borrowed from an operand, since Place releases the operands first.
struct Result {
    Class cls = C_NONE;
    double d = 0;
    int32_t i = 0;
    int64_t l = 0;
    RefString* s = nullptr; // owned
};

// Pops both operands and pushes the result in their place.
uint8_t* Place(uint8_t* sp, const Operand& right, const Operand& left, const Result& r)
{
    // One past both operands; the result is then stored downward from here. An int32 on top of a
    // variable gives sp + 20, so a variable result lands at sp + 4.
    uint8_t* top = sp + right.width + left.width;
    ReleaseOperand(right.declared, sp);
    ReleaseOperand(left.declared, sp + right.width);
    // One variable operand is enough to make the result a variable; otherwise it goes into a typed
    // slot of 4 or 8 bytes.
    if (right.declared == VM_TYPE_VARIABLE || left.declared == VM_TYPE_VARIABLE) {
        RValue v;
        v.flags = 0;
        switch (r.cls) {
        case C_D: v.val = r.d; v.kind = VALUE_REAL; break;
        // The whole payload is cleared first because v32 fills only half of it.
        case C_I: v.v64 = 0; v.v32 = r.i; v.kind = VALUE_INT32; break;
        case C_L: v.v64 = r.l; v.kind = VALUE_INT64; break;
        case C_B: v.val = r.i ? 1.0 : 0.0; v.kind = VALUE_BOOL; break;
        default: v.pRefString = r.s; v.kind = VALUE_STRING; break;
        }
        top -= 16;
        Slot_Store(top, v);
        return top;
    }
    switch (r.cls) {
    case C_D: top -= 8; Slot_Store(top, r.d); break;
    case C_L: top -= 8; Slot_Store(top, r.l); break;
    case C_I: case C_B: top -= 4; Slot_Store(top, r.i); break;
    default: top -= 4; Slot_Store<uint32_t>(top, StackString_Add(r.s)); break;
    }
    return top;
}

// An int64 beyond 2^53 in magnitude may be rounded here. Int32 and bool both come from i.
double AsDouble(const Operand& o) { return o.cls == C_D ? o.d : o.cls == C_L ? double(o.l) : double(o.i); }
// Valid for the integer classes only: a C_D operand would yield its unused i, so callers test for
// C_D first.
int64_t AsLong(const Operand& o) { return o.cls == C_L ? o.l : int64_t(o.i); }
int64_t Trunc64(double d) { return VM_Trunc64(d); }

// Strings that are not kept as strings become numbers; false when nothing parses.
bool ParseStringOperand(VMFrame* frame, Operand& o, const char* name, int which)
{
    if (o.cls != C_S)
        return true;
    bool failed = false;
    const double d = String_ToReal(Text(o.s), true, &failed);
    if (failed) {
        // The third letter of the name singles out DoDiv and DoRem, whose message carries ":1:"
        // when the right operand is a string held in a variable.
        if (which == 1 && o.declared == VM_TYPE_VARIABLE && (name[2] == 'D' || name[2] == 'R'))
            FatalError(frame, "%s :1: Execution Engine - Cannot operate on string type", name);
        else
            FatalError(frame, "%s :: Execution Engine - Cannot operate on string type", name);
        return false;
    }
    // Only the class changes. The declared type still says string or variable, so Place releases
    // the original text.
    o.cls = C_D;
    o.d = d;
    return true;
}

// The order matters: the values index both kOpName and the rows of kMissing in StrictArith.
enum Op { OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_REM, OP_MOD };
const char* const kOpName[] = {"DoAdd", "DoSub", "DoMul", "DoDiv", "DoRem", "DoMod"};

bool StrictRead(int type, uint8_t* p, RValue* out)
{
    VM_LoadStackValue(out, type, p);
    return RValue_Kind(out) != VALUE_UNSET;
}

// Arithmetic for the modes that convert operands by the JS_ functions. Mode 1 addition may join
// strings; the other cases reduce both sides to doubles. The result is a 16-byte variable whatever
// the operand types were.
uint8_t* StrictArith(Op op, int mode, uint32_t word, uint8_t* sp, VMFrame* frame)
{
    const int rt = VM_FirstType(word), lt = VM_SecondType(word);
    const int rw = VM_StackWidth(rt), lw = VM_StackWidth(lt);
    RValue right, left;
    StrictRead(rt, sp, &right);
    StrictRead(lt, sp + rw, &left);
    static const char* const kMissing[][2] = {
        {"could not find variable before '+' operator", "could not find variable after '+' operator"},
        {"could not find variable before '-'", "could not find variable after '-'"},
        {"could not find lhs variable on multiply", "could not find lhs variable on multiply"},
        {"could not find lhs variable on div", "could not find lhs variable on div"},
        {"could not find lhs variable on div", "could not find lhs variable on div"},
        {"could not find lhs variable on mod", "could not find lhs variable on mod"},
    };
    // The left side is tested first, so when both are unset the error names the left one.
    if (RValue_Kind(&left) == VALUE_UNSET) {
        ThrowReferenceError(op == OP_ADD && mode == 2 ? "could not find variable before '+'" : kMissing[op][0]);
        return sp;
    }
    if (RValue_Kind(&right) == VALUE_UNSET) {
        ThrowReferenceError(op == OP_ADD && mode == 2 ? "could not find variable after '+'" : kMissing[op][1]);
        return sp;
    }
    RValue result;
    RValue_SetUndefined(&result);
    RValue lp, rp;
    // These are plain copies that share whatever left and right refer to. They are freed below
    // only if the conversion to primitives replaced them; otherwise releasing the stack slots is
    // enough.
    lp = left;
    rp = right;
    bool ownPrimitives = false;
    if (op == OP_ADD && mode == 1) {
        RValue_SetUndefined(&lp);
        RValue_SetUndefined(&rp);
        if (F_JS_ToPrimitive(&lp, &left, HINT_NUMBER) != CONVERT_OK)
            RuntimeError("Could not convert left-hand-side of add operator to a primitive");
        if (F_JS_ToPrimitive(&rp, &right, HINT_NUMBER) != CONVERT_OK)
            RuntimeError("Could not convert right-hand-side of add operator to a primitive");
        ownPrimitives = true;
        // One string primitive makes the addition a join, so 1 and "2" give "12" rather than 3.
        if (RValue_Kind(&lp) == VALUE_STRING || RValue_Kind(&rp) == VALUE_STRING) {
            RValue ls, rs;
            JS_ToString(&ls, &lp);
            JS_ToString(&rs, &rp);
            std::string joined = std::string(RValue_GetString(&ls) ? RValue_GetString(&ls) : "") +
                                 (RValue_GetString(&rs) ? RValue_GetString(&rs) : "");
            RValue_Free(&ls);
            RValue_Free(&rs);
            result.flags = 0;
            RValue_InitString(&result, joined.c_str());
        }
    }
    // Still undefined means that no string was joined, so the numeric route applies.
    if (RValue_Kind(&result) == VALUE_UNDEFINED) {
        RValue ln, rn;
        if (JS_ToNumber(&ln, &lp, 0) != CONVERT_OK)
            RuntimeError("Could not convert left-hand-side of %s operator to a number", op == OP_ADD ? "add" : "'*'");
        if (JS_ToNumber(&rn, &rp, 0) != CONVERT_OK)
            RuntimeError("Could not convert right-hand-side of %s operator to a number", op == OP_ADD ? "add" : "'*'");
        const double a = ln.val, b = rn.val;
        double r = 0;
        switch (op) {
        case OP_ADD: r = a + b; break;
        case OP_SUB: r = a - b; break;
        case OP_MUL: r = a * b; break;
        case OP_DIV: r = a / b; break;
        default:
            // Special cases come before fmod: an infinite dividend or zero divisor gives NaN,
            // while an infinite divisor or zero dividend returns the dividend itself, which keeps
            // -0. Otherwise the sign follows the dividend: -7 and 3 give -1.
            if (std::isnan(a) || std::isnan(b) || std::isinf(a) || b == 0)
                r = JS_NaN();
            else if (std::isinf(b) || a == 0)
                r = a;
            else
                r = std::fmod(a, b);
            break;
        }
        RValue_SetReal(&result, r);
    }
    if (ownPrimitives) {
        RValue_Free(&lp);
        RValue_Free(&rp);
    }
    ReleaseOperand(rt, sp);
    ReleaseOperand(lt, sp + rw);
    // The result may need more room than the operands had: two int32 slots free 8 bytes, so it
    // starts at sp - 8. Both operands have been read and released by now.
    uint8_t* top = sp + rw + lw - 16;
    Slot_Store(top, result);
    return top;
}

double Remainder(double a, double b) { return VM_RemainderInline(a, b); }

uint8_t* Arith(Op op, uint32_t word, uint8_t* sp, VMFrame* frame)
{
    // Bits 8-11 choose the mode: 0 is ordinary, 1 is strict for all but OP_REM, and 2 is strict
    // for addition only.
    const int mode = int((word >> 8) & 0xf);
    const int rt = VM_FirstType(word), lt = VM_SecondType(word);
    // The common case: numbers, at least one of them a variable, giving a number variable.
    if (mode == 0 && (rt == VM_TYPE_VARIABLE || lt == VM_TYPE_VARIABLE) && op != OP_REM) {
        double a, b;
        const int rw = VM_StackWidth(rt);
        // Pairs of int32 values are kept out because this path produces a real. A variable holding
        // int32 7 divided by an int32 2 must reach the integer code below and give 3, not 3.5.
        if (VM_FastNumber(rt, sp, b) && VM_FastNumber(lt, sp + rw, a) &&
            !(rt == VM_TYPE_VARIABLE && (Slot_Load<uint32_t>(sp + 12) & KIND_MASK) == VALUE_INT32 &&
              lt == VM_TYPE_VARIABLE && (Slot_Load<uint32_t>(sp + rw + 12) & KIND_MASK) == VALUE_INT32) &&
            !(rt == VM_TYPE_INT && lt == VM_TYPE_VARIABLE && (Slot_Load<uint32_t>(sp + rw + 12) & KIND_MASK) == VALUE_INT32) &&
            !(lt == VM_TYPE_INT && rt == VM_TYPE_VARIABLE && (Slot_Load<uint32_t>(sp + 12) & KIND_MASK) == VALUE_INT32)) {
            double r = 0;
            switch (op) {
            case OP_ADD: r = a + b; break;
            case OP_SUB: r = a - b; break;
            case OP_MUL: r = a * b; break;
            case OP_DIV: r = a / b; break;
            default:
                // Leaving the switch with OP_MOD skips the store below, so the general path reads
                // the operands again and reports the division by zero.
                if (VM_ModByZero(b))
                    break;
                r = Remainder(a, b);
                goto place;
            }
            if (op != OP_MOD) {
            place:
                // The slots are overwritten without a release, as numbers hold no reference.
                uint8_t* top = sp + rw + VM_StackWidth(lt) - 16;
                RValue v;
                v.val = r;
                v.flags = 0;
                v.kind = VALUE_REAL;
                Slot_Store(top, v);
                return top;
            }
        }
    }
    if (mode != 0 && op != OP_REM && (mode == 1 || (mode == 2 && op == OP_ADD)))
        return StrictArith(op, mode, word, sp, frame);
    const char* name = kOpName[op];
    Operand right, left;
    if (!ReadOperand(VM_FirstType(word), sp, right)) {
        if (VM_FirstType(word) == VM_TYPE_VARIABLE)
            FatalError(frame, op == OP_MUL ? "%s%s" : "%s :1: %s", op == OP_MUL ? "" : name,
                       op == OP_MUL && right.kind != VALUE_ARRAY && right.kind != VALUE_PTR && right.kind != VALUE_UNDEFINED
                           ? "Variable is malformed"
                           : KindProblem(right.kind));
        else
            FatalError(frame, op == OP_SUB ? "%s:: Execution Error" : "%s :: Execution Error", name);
        return sp;
    }
    if (!ReadOperand(VM_SecondType(word), sp + right.width, left)) {
        if (VM_SecondType(word) == VM_TYPE_VARIABLE)
            FatalError(frame, op == OP_MUL ? "%s%s" : "%s :2: %s", op == OP_MUL ? "" : name,
                       op == OP_MUL && left.kind != VALUE_ARRAY && left.kind != VALUE_PTR && left.kind != VALUE_UNDEFINED
                           ? "Variable is malformed"
                           : KindProblem(left.kind));
        else
            FatalError(frame, op == OP_SUB ? "%s:: Execution Error" : "%s :: Execution Error", name);
        return sp;
    }
    Result r;
    auto fail = [&] {
        FatalError(frame, op == OP_SUB ? "%s:: Execution Error" : "%s :: Execution Error", name);
        return sp;
    };
    // Two strings are joined, but a number on the left turns the right string into a number of the
    // left's class. A string on the left with a number on the right fails.
    if (op == OP_ADD && (left.cls == C_S || right.cls == C_S)) {
        if (left.cls == C_S && right.cls == C_S) {
            r.cls = C_S;
            r.s = RefString_Join(left.s, right.s);
        } else if (right.cls == C_S && left.cls == C_D) {
            bool failed;
            r.cls = C_D;
            r.d = left.d + double(int32_t(String_ToReal(Text(right.s), true, &failed)));
        } else if (right.cls == C_S && left.cls == C_I) {
            bool failed;
            r.cls = C_I;
            // Unsigned addition makes overflow wrap: 2147483647 plus "1" gives -2147483648.
            r.i = int32_t(uint32_t(left.i) + uint32_t(String_ToInt64(Text(right.s), true, &failed)));
        } else if (right.cls == C_S && left.cls == C_L) {
            bool failed;
            r.cls = C_L;
            r.l = int64_t(uint64_t(left.l) + uint64_t(String_ToInt64(Text(right.s), true, &failed)));
        } else {
            return fail();
        }
        return Place(sp, right, left, r);
    }
    // Multiplication repeats a string, which must be on the right with a double or int32 count on
    // the left: 3 and "ab" give "ababab". A count of zero or less gives an empty string.
    if (op == OP_MUL && (left.cls == C_S || right.cls == C_S)) {
        if (right.cls != C_S || (left.cls != C_D && left.cls != C_I))
            return fail();
        const int64_t count = left.cls == C_D ? Trunc64(left.d) : left.i;
        const std::string unit = Text(right.s);
        std::string repeated;
        if (count > 0 && !unit.empty()) {
            if (uint64_t(count) * unit.size() > (64u << 20)) {
                RuntimeError("DoMul :: string result too long");
                return sp;
            }
            for (int64_t k = 0; k < count; ++k)
                repeated += unit;
        }
        r.cls = C_S;
        r.s = RefString_New(repeated.c_str());
        return Place(sp, right, left, r);
    }
    // From here on no operand has class C_S; the right one is parsed first, so its error is the
    // one reported first.
    if (!ParseStringOperand(frame, right, name, 1) || !ParseStringOperand(frame, left, name, 2))
        return sp;
    if (left.cls == C_B || right.cls == C_B)
        return fail();
    if (left.cls == C_D || right.cls == C_D) {
        const double a = AsDouble(left), b = AsDouble(right);
        r.cls = C_D;
        switch (op) {
        case OP_ADD: r.d = a + b; break;
        case OP_SUB: r.d = a - b; break;
        case OP_MUL: r.d = a * b; break;
        // No zero test here, unlike the two cases below: a real division by zero follows
        // floating-point rules and gives an infinity or NaN.
        case OP_DIV: r.d = a / b; break;
        case OP_REM: {
            if (right.cls == C_D ? VM_QuotientByZero(b) : AsLong(right) == 0) {
                FatalError(frame, "DoRem :: Divide by zero");
                return sp;
            }
            // Each side is brought to int64 before dividing, so this operation yields a whole
            // quotient, not a remainder.
            const int64_t x = left.cls == C_D ? Trunc64(a) : AsLong(left);
            const int64_t y = right.cls == C_D ? Trunc64(b) : AsLong(right);
            const int64_t q = VM_Quotient64(x, y);
            // A real left with an int64 right is the one mix that gives an int64; other mixes with
            // a real give a double.
            if (left.cls == C_D && right.cls == C_L) {
                r.cls = C_L;
                r.l = q;
            } else {
                r.d = double(q);
            }
            break;
        }
        case OP_MOD:
            if ((right.cls == C_D && VM_ModByZero(b)) || (right.cls != C_D && AsLong(right) == 0)) {
                FatalError(frame, "DoMod :: Divide by zero");
                return sp;
            }
            r.d = Remainder(a, b);
            break;
        }
        return Place(sp, right, left, r);
    }
    if (left.cls == C_I && right.cls == C_I) {
        // Unsigned operands make overflow wrap, where signed arithmetic would be undefined.
        const uint32_t a = uint32_t(left.i), b = uint32_t(right.i);
        r.cls = C_I;
        switch (op) {
        case OP_ADD: r.i = int32_t(a + b); break;
        case OP_SUB: r.i = int32_t(a - b); break;
        case OP_MUL: r.i = int32_t(a * b); break;
        // OP_DIV and OP_REM share the truncated quotient, so -7 and 2 give -3; OP_MOD gives -1.
        default:
            if (right.i == 0) {
                FatalError(frame, "%s :: Divide by zero", name);
                return sp;
            }
            // The true quotient, 2147483648, does not fit in int32 and the machine division could
            // trap, so the wrapped quotient or a remainder of 0 is set directly.
            if (left.i == INT32_MIN && right.i == -1)
                r.i = op == OP_MOD ? 0 : INT32_MIN;
            else
                r.i = op == OP_MOD ? left.i % right.i : left.i / right.i;
            break;
        }
        return Place(sp, right, left, r);
    }
    // Reached with at least one int64 and otherwise int32. AsLong extends the sign, so an int32 -1
    // remains -1 after widening.
    const uint64_t a = uint64_t(AsLong(left)), b = uint64_t(AsLong(right));
    r.cls = C_L;
    switch (op) {
    case OP_ADD: r.l = int64_t(a + b); break;
    case OP_SUB: r.l = int64_t(a - b); break;
    case OP_MUL: r.l = int64_t(a * b); break;
    default: {
        const int64_t x = int64_t(a), y = int64_t(b);
        if (y == 0) {
            FatalError(frame, "%s :: Divide by zero", name);
            return sp;
        }
        // The same overflow case as for int32, at 64 bits.
        if (x == INT64_MIN && y == -1)
            r.l = op == OP_MOD ? 0 : INT64_MIN;
        else
            r.l = op == OP_MOD ? x % y : x / y;
        break;
    }
    }
    return Place(sp, right, left, r);
}

} // namespace

// Gives other sources access to the remainder used by DoMod, which is itself local to this one.
double VM_Remainder(double a, double b) { return Remainder(a, b); }

uint8_t* DoAdd(uint32_t w, uint8_t* sp, const uint8_t*, VMFrame* f)
{
    return VM_BinaryOrDrop(w, sp, f, [&] { return Arith(OP_ADD, w, sp, f); });
}
uint8_t* DoSub(uint32_t w, uint8_t* sp, const uint8_t*, VMFrame* f)
{
    return VM_BinaryOrDrop(w, sp, f, [&] { return Arith(OP_SUB, w, sp, f); });
}
uint8_t* DoMul(uint32_t w, uint8_t* sp, const uint8_t*, VMFrame* f)
{
    return VM_BinaryOrDrop(w, sp, f, [&] { return Arith(OP_MUL, w, sp, f); });
}
// Two integer operands give a truncated integer, 7 and 2 giving 3; with a real on either side the
// result is 3.5.
uint8_t* DoDiv(uint32_t w, uint8_t* sp, const uint8_t*, VMFrame* f)
{
    return VM_BinaryOrDrop(w, sp, f, [&] { return Arith(OP_DIV, w, sp, f); });
}
// Pushes the whole quotient despite its name: 7 and 2 give 3. The mode bits have no effect on it.
uint8_t* DoRem(uint32_t w, uint8_t* sp, const uint8_t*, VMFrame* f)
{
    return VM_BinaryOrDrop(w, sp, f, [&] { return Arith(OP_REM, w, sp, f); });
}
// This is the handler that yields the remainder: 7 and 2 give 1.
uint8_t* DoMod(uint32_t w, uint8_t* sp, const uint8_t*, VMFrame* f)
{
    return VM_BinaryOrDrop(w, sp, f, [&] { return Arith(OP_MOD, w, sp, f); });
}
