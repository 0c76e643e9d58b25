// Logic, shift, negation, comparison and conversion instructions, and break.
#include "vm/Code_Main.h"
#include "vm/JS_Compare.h"
#include "vm/JS_Convert.h"
#include "vm/Language_Exceptions.h"
#include "vm/Object_Property.h"
#include "vm/RefString.h"
#include "vm/Remote_Debugger.h"
#include "vm/RuntimeError.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Plain_Ops.h"
#include "vm/Value_Convert.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Runs the interpreter's bitwise, shift, negation, comparison and conversion instructions on
// operands lying on a stack that grows downwards, the right one at sp and the left one above it.
// Bits 8 to 11 of the instruction word choose between script-style rules, through the JS_ helpers,
// and typed rules on plain numbers and strings. Each Do handler but DoBreak wraps its worker in an
// OrDrop helper. A worker reads its operands, computes, releases their references and only then
// writes the result, aligned to the end of the space they held. The String_To functions parse text
// for conversions and mixed comparisons.
void Release(int type, uint8_t* p)
{
    if (type == VM_TYPE_STRING)
        StackString_Release(Slot_Load<uint32_t>(p));
    else if (type == VM_TYPE_VARIABLE) {
        RValue v = Slot_Load<RValue>(p);
        RValue_Free(&v);
    }
}

// Indexed by VMLogicOp for the error messages, so the order here has to follow the values of that
// enum.
const char* const kLogicName[] = {"DoAnd", "DoOr", "DoXor", "DoShl", "DoShr"};

// With a mode set, operands of any kind are converted as script values and the result is a 16-byte
// real. With mode 0 only plain numbers are accepted: VM_LogicNumbers does the work and moves top,
// and a refusal there is fatal.
uint8_t* Logic(VMLogicOp op, uint32_t word, uint8_t* sp, VMFrame* frame)
{
    const int rt = VM_FirstType(word), lt = VM_SecondType(word);
    const int rw = VM_StackWidth(rt), lw = VM_StackWidth(lt);
    const int mode = int((word >> 8) & 0xf);
    if (mode != 0) {
        RValue right, left;
        VM_LoadStackValue(&right, rt, sp);
        VM_LoadStackValue(&left, lt, sp + rw);
        // Checked before either conversion, while nothing has been released, so both operands
        // still lie whole at sp when the error is raised.
        if (RValue_Kind(&left) == VALUE_UNSET || RValue_Kind(&right) == VALUE_UNSET) {
            ThrowReferenceError("could not find variable");
            return sp;
        }
        RValue a, b;
        // Bit 15 of the word matters for the right shift alone: it turns the sign-keeping shift
        // into the zero-filling one.
        const bool unsignedShift = op == VM_LOGIC_SHR && (word & 0x8000);
        if ((unsignedShift ? JS_ToUint32(&a, &left) : JS_ToInt32(&a, &left)) != CONVERT_OK ||
            (op == VM_LOGIC_SHR ? JS_ToUint32(&b, &right) : JS_ToInt32(&b, &right)) != CONVERT_OK) {
            RuntimeError("%s - could not convert expr to a number", kLogicName[op]);
            return sp;
        }
        // The converted values come back as reals. Going through int64 keeps a negative one well
        // defined, as a direct cast of a negative double to uint32 is not: -1 becomes 0xFFFFFFFF.
        const uint32_t x = uint32_t(int64_t(a.val)), y = uint32_t(int64_t(b.val));
        double r = 0;
        switch (op) {
        case VM_LOGIC_AND: r = int32_t(x & y); break;
        case VM_LOGIC_OR: r = int32_t(x | y); break;
        case VM_LOGIC_XOR: r = int32_t(x ^ y); break;
        // Masking with 31 keeps the count below the operand's width, which C++ requires; a count
        // of 33 shifts by 1.
        case VM_LOGIC_SHL: r = int32_t(x << (y & 31)); break;
        // With x at 0xFFFFFFFF and a count of 0, the unsigned form gives 4294967295 and the signed
        // form -1. The result is a double so that both ranges fit.
        case VM_LOGIC_SHR: r = unsignedShift ? double(x >> (y & 31)) : double(int32_t(x) >> (y & 31)); break;
        }
        // The references must go before the store below, because the result overlaps the space of
        // the operands.
        Release(rt, sp);
        Release(lt, sp + rw);
        RValue out;
        RValue_SetReal(&out, r);
        // The result ends where the left operand ended. Two variables (16 + 16) leave it at sp +
        // 16; two ints (4 + 4) leave it at sp - 8, so the stack grows by 8 bytes.
        uint8_t* top = sp + rw + lw - 16;
        Slot_Store(top, out);
        return top;
    }
    uint8_t* top = sp;
    if (!VM_LogicNumbers(op, word, top)) {
        FatalError(frame, "%s :: Execution Error", kLogicName[op]);
        return sp;
    }
    return top;
}

// The typed comparison's difference; false when the pair has no order.
int CompareTyped(int kind, const RValue& l, const RValue& r, bool& decided)
{
    decided = false;
    (void)kind;
    const uint32_t lk = RValue_Kind(&l), rk = RValue_Kind(&r);
    if (lk == VALUE_STRING && rk == VALUE_STRING) {
        decided = true;
        const char* a = RValue_GetString(&l);
        const char* b = RValue_GetString(&r);
        // Compares byte by byte with a null text taken as empty, so case counts: "Z" (90) comes
        // before "a" (97) and gives a negative result.
        return std::strcmp(a ? a : "", b ? b : "");
    }
    return 0;
}

bool Test(int kind, double d, double eps) { return VM_EpsilonCompare(kind, d, eps); }

} // namespace

// The script-value branch of Logic reports its errors before it releases anything, so the word and
// sp passed to the helper still describe both operands at that point. The four handlers below work
// the same way.
uint8_t* DoAnd(uint32_t w, uint8_t* sp, const uint8_t*, VMFrame* f)
{
    return VM_BinaryOrDrop(w, sp, f, [&] { return Logic(VM_LOGIC_AND, w, sp, f); });
}
uint8_t* DoOr(uint32_t w, uint8_t* sp, const uint8_t*, VMFrame* f)
{
    return VM_BinaryOrDrop(w, sp, f, [&] { return Logic(VM_LOGIC_OR, w, sp, f); });
}
uint8_t* DoXor(uint32_t w, uint8_t* sp, const uint8_t*, VMFrame* f)
{
    return VM_BinaryOrDrop(w, sp, f, [&] { return Logic(VM_LOGIC_XOR, w, sp, f); });
}
uint8_t* DoShl(uint32_t w, uint8_t* sp, const uint8_t*, VMFrame* f)
{
    return VM_BinaryOrDrop(w, sp, f, [&] { return Logic(VM_LOGIC_SHL, w, sp, f); });
}
uint8_t* DoShr(uint32_t w, uint8_t* sp, const uint8_t*, VMFrame* f)
{
    return VM_BinaryOrDrop(w, sp, f, [&] { return Logic(VM_LOGIC_SHR, w, sp, f); });
}

// VM_NegNumber negates in place, so sp does not move. Whatever it refuses is fatal, and the code
// after it only picks the message.
static uint8_t* Neg(uint32_t word, uint8_t* sp, VMFrame* frame)
{
    const int type = VM_FirstType(word);
    if (VM_NegNumber(type, sp))
        return sp;
    if (type == VM_TYPE_VARIABLE) {
        // Offset 12 is where the kind lies in a 16-byte variable on the stack.
        const bool array = (Slot_Load<uint32_t>(sp + 12) & KIND_MASK) == VALUE_ARRAY;
        FatalError(frame, "DoNeg :1: %s", array ? "illegal array use" : "Malformed variable");
        return sp;
    }
    FatalError(frame, "DoNeg :: Execution Error");
    return sp;
}

// Mode 1 takes the script truth value of any operand and leaves a 4-byte 0 or 1; other modes go to
// VM_NotNumber, which works in place and leaves sp where it is.
static uint8_t* Not(uint32_t word, uint8_t* sp, VMFrame* frame)
{
    const int mode = int((word >> 8) & 0xf);
    const int type = VM_FirstType(word);
    if (mode == 1) {
        RValue v;
        uint8_t* after = VM_LoadStackValue(&v, type, sp);
        if (RValue_Kind(&v) == VALUE_UNSET) {
            ThrowReferenceError("could not find lhs variable in logical not");
            return sp;
        }
        // The truth value is taken before Release, since v shares the operand's reference and a
        // string's text may be gone afterwards.
        const bool falsy = !JS_ToBoolean(&v);
        Release(type, sp);
        // The answer sits at the end of the operand's space: for a 16-byte variable it goes to sp
        // + 12, and 12 bytes are popped.
        after -= 4;
        Slot_Store<int32_t>(after, falsy ? 1 : 0);
        return after;
    }
    if (VM_NotNumber(type, sp))
        return sp;
    if (type == VM_TYPE_VARIABLE) {
        const bool array = (Slot_Load<uint32_t>(sp + 12) & KIND_MASK) == VALUE_ARRAY;
        FatalError(frame, "DoNot :: %s", array ? "illegal array use" : "Malformed variable");
        return sp;
    }
    FatalError(frame, "DoNot :: Execution Error");
    return sp;
}

uint8_t* DoNeg(uint32_t w, uint8_t* sp, const uint8_t*, VMFrame* f)
{
    return VM_UnaryOrDrop(w, sp, f, [&] { return Neg(w, sp, f); });
}

uint8_t* DoNot(uint32_t w, uint8_t* sp, const uint8_t*, VMFrame* f)
{
    return VM_UnaryOrDrop(w, sp, f, [&] { return Not(w, sp, f); });
}

// Kinds below 7 compare by type, numbers within g_MathEpsilon; kinds from 7 up follow script
// rules. Plain number pairs are tried first through VM_CompareNumbers, and only what it refuses is
// loaded as values. The answer is a 4-byte 0 or 1 in either case.
static uint8_t* Compare(uint32_t word, uint8_t* sp, VMFrame* frame)
{
    const int kind = int((word >> 8) & 0xf);
    const int rt = VM_FirstType(word), lt = VM_SecondType(word);
    const int rw = VM_StackWidth(rt), lw = VM_StackWidth(lt);
    if (uint8_t* top = sp; VM_CompareNumbers(word, top))
        return top;
    RValue right, left;
    VM_LoadStackValue(&right, rt, sp);
    VM_LoadStackValue(&left, lt, sp + rw);
    bool answer = false;
    if (kind >= 7) {
        if (RValue_Kind(&left) == VALUE_UNSET || RValue_Kind(&right) == VALUE_UNSET) {
            const bool before = RValue_Kind(&left) == VALUE_UNSET;
            if (kind <= 10)
                ThrowReferenceError("could not find lhs variable on assignment");
            else if (kind == 11)
                ThrowReferenceError(before ? "could not find variable before 'in'" : "could not find variable after 'in'");
            else if (kind >= 14)
                ThrowReferenceError(before ? "could not find variable before '==='/'!=='"
                                           : "could not find variable after '==='/'!=='");
            else
                ThrowReferenceError(before ? "could not find variable before comparison"
                                           : "could not find variable after comparison");
            return sp;
        }
        RValue out;
        switch (kind) {
        case 7: case 10:
            JS_LessThan(&out, &left, &right, true);
            // Kind 10 is the opposite of kind 7 except for NaN, where less-than yields undefined
            // and both must answer false. For 3 and 3, less-than is false, so kind 7 gives 0 and
            // kind 10 gives 1.
            answer = RValue_Kind(&out) == VALUE_UNDEFINED ? false : ((out.val != 0) == (kind == 7));
            break;
        case 8: case 9:
            // Greater-than is less-than with the operands swapped: kind 8 asks whether right <
            // left, and kind 9 is its opposite, again false for both when the result is undefined.
            JS_LessThan(&out, &right, &left, false);
            answer = RValue_Kind(&out) == VALUE_UNDEFINED ? false : ((out.val != 0) == (kind == 8));
            break;
        case 12: case 13:
            JS_LooseEquals(&out, &left, &right);
            // One equality result serves both kinds: for equal operands kind 12 answers true and
            // kind 13 false. The strict pair 14 and 15 uses the same scheme.
            answer = (out.val != 0) == (kind == 12);
            break;
        case 14: case 15:
            answer = JS_StrictEquals(&left, &right) == (kind == 14);
            break;
        // Only kind 11, the 'in' operator, arrives here: kind is four bits wide and the other
        // values from 7 to 15 have cases of their own.
        default: {
            // With errors held back the test answers false, its operands going as after any answer:
            // the code goes on with the stack it expects.
            if (RValue_Kind(&right) != VALUE_OBJECT || !right.pObj) {
                RuntimeError("right-hand side of in operator must be an object");
                break;
            }
            RValue name;
            if (JS_ToString(&name, &left) != CONVERT_OK) {
                RuntimeError("could not convert left-hand side of in operator to a string");
                break;
            }
            RValue found;
            // VALUE_UNSET marks absence, so a property that exists but holds undefined still
            // counts as found.
            found.kind = VALUE_UNSET;
            GetProperty(right.pObj, &found, RValue_GetString(&name) ? RValue_GetString(&name) : "");
            answer = RValue_Kind(&found) != VALUE_UNSET;
            RValue_Free(&found);
            RValue_Free(&name);
            break;
        }
        }
    } else {
        const double eps = g_MathEpsilon;
        const uint32_t lk = RValue_Kind(&left), rk = RValue_Kind(&right);
        auto numeric = [](uint32_t k) { return k == VALUE_REAL || k == VALUE_BOOL || VM_KindIsInt32(k) || k == VALUE_INT64; };
        // Null and unset values are not in the list, so comparing them under the typed rules is
        // fatal. In the message, 1 stands for the right operand and 2 for the left.
        auto refused = [&](uint32_t k) {
            return !(numeric(k) || k == VALUE_STRING || k == VALUE_ARRAY || k == VALUE_PTR || k == VALUE_OBJECT ||
                     k == VALUE_UNDEFINED);
        };
        if (refused(rk) || refused(lk)) {
            FatalError(frame, "DoSet :%d: Malformed variable", refused(rk) ? 1 : 2);
            return sp;
        }
        // Kinds 3 and 4 may set an array against anything. The ordering kinds accept an array only
        // when the other side is an array or undefined, so an array against 5 is fatal there.
        if ((lk == VALUE_ARRAY || rk == VALUE_ARRAY) && kind != 3 && kind != 4 &&
            !((lk == VALUE_ARRAY || lk == VALUE_UNDEFINED) && (rk == VALUE_ARRAY || rk == VALUE_UNDEFINED))) {
            FatalError(frame, "illegal array use");
            return sp;
        }
        auto num = [](const RValue& v) {
            switch (RValue_Kind(&v)) {
            case VALUE_INT32: case VALUE_REF: return double(v.v32);
            case VALUE_INT64: return double(v.v64);
            default: return v.val;
            }
        };
        bool decided;
        if (lk == VALUE_STRING && rk == VALUE_STRING) {
            const int c = CompareTyped(kind, left, right, decided);
            answer = Test(kind, double(c), 0);
        } else if (numeric(lk) && numeric(rk)) {
            double d;
            // Subtracting in 64 bits avoids int32 overflow: 2147483647 minus -1 gives 2147483648.
            if (lt == VM_TYPE_INT && rt == VM_TYPE_INT)
                d = double(int64_t(Slot_Load<int32_t>(sp + rw)) - int64_t(Slot_Load<int32_t>(sp)));
            else {
                const double a = num(left), b = num(right);
                d = a - b;
                // Infinity minus the same infinity is NaN, yet the two should compare equal, hence
                // 0. Two NaNs get a difference of twice the tolerance so they do not pass as
                // equal. A single NaN leaves d as NaN.
                if (std::isnan(d)) {
                    if (std::isinf(a) && std::isinf(b))
                        d = 0;
                    else if (std::isnan(a) && std::isnan(b))
                        d = 2 * eps;
                }
            }
            answer = Test(kind, d, eps);
        } else if ((numeric(lk) && rk == VALUE_STRING) || (lk == VALUE_STRING && numeric(rk))) {
            const RValue& s = lk == VALUE_STRING ? left : right;
            bool failed = false;
            // Only the ordering kinds report text that is no number. Kinds 3 and 4 stay quiet, and
            // such text simply counts as not equal.
            const double parsed = String_ToReal(RValue_GetString(&s) ? RValue_GetString(&s) : "",
                                                kind == 1 || kind == 2 || kind == 5 || kind == 6, &failed);
            if (failed)
                answer = kind == 4;
            else
                answer = Test(kind, lk == VALUE_STRING ? parsed - num(right) : num(left) - parsed, eps);
        } else if (lk == VALUE_UNDEFINED && rk == VALUE_UNDEFINED) {
            answer = Test(kind, 0, 0);
        } else if ((lk == VALUE_OBJECT || lk == VALUE_ARRAY || lk == VALUE_PTR) && lk == rk) {
            // Objects, arrays and pointers compare by address, so two arrays with the same
            // contents are different. Reducing the difference to -1, 0 or 1 keeps the tolerance
            // and rounding out of it.
            const intptr_t d = reinterpret_cast<intptr_t>(left.ptr) - reinterpret_cast<intptr_t>(right.ptr);
            answer = Test(kind, d < 0 ? -1.0 : d > 0 ? 1.0 : 0.0, 0);
        } else {
            // Kinds that cannot be matched, such as undefined against a number, satisfy only "not
            // equal".
            answer = kind == 4;
        }
    }
    Release(rt, sp);
    Release(lt, sp + rw);
    // Two variables leave the answer at sp + 28, two ints at sp + 4.
    uint8_t* top = sp + rw + lw - 4;
    Slot_Store<int32_t>(top, answer ? 1 : 0);
    return top;
}

uint8_t* DoSet(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* frame)
{
    return VM_BinaryOrDrop(word, sp, frame, [&] { return Compare(word, sp, frame); });
}

// Bits 0 and 1 of the mode ask for a script boolean or a script number, bit 0 winning. Otherwise
// the source is sorted into a class (real, int, long, bool, string), converted into out, its
// reference released or handed on, and out written in the width of the target type.
static uint8_t* Conv(uint32_t word, uint8_t* sp, VMFrame* frame)
{
    const int from = VM_FirstType(word), to = VM_SecondType(word);
    const int mode = int((word >> 8) & 0xf);
    RValue v;
    uint8_t* after = VM_LoadStackValue(&v, from, sp);
    if (mode & 0x3) {
        if (RValue_Kind(&v) == VALUE_UNSET) {
            ThrowReferenceError("could not find lhs variable on conv");
            return sp;
        }
        if (mode & 1) {
            const bool b = JS_ToBoolean(&v);
            Release(from, sp);
            after -= 4;
            Slot_Store<int32_t>(after, b ? 1 : 0);
            return after;
        }
        RValue n;
        if (JS_ToNumber(&n, &v, 0) != CONVERT_OK) {
            RuntimeError("DoConv - could not convert expr to a number");
            return sp;
        }
        Release(from, sp);
        // The script number is stored as a whole 16-byte variable, whatever the target type in the
        // word says.
        after -= 16;
        Slot_Store(after, n);
        return after;
    }
    const uint32_t kind = RValue_Kind(&v);
    if (from == VM_TYPE_VARIABLE) {
        if (kind == VALUE_ARRAY) { FatalError(frame, "DoConv :1: illegal array use"); return sp; }
        if (kind == VALUE_UNSET) { FatalError(frame, "DoConv :1: Could not find variable"); return sp; }
        // Undefined and null convert only to bool, where they give false.
        if ((kind == VALUE_UNDEFINED || kind == VALUE_NULL) && to != VM_TYPE_BOOL) {
            FatalError(frame, "DoConv :1: illegal undefined/null use");
            return sp;
        }
    }
    RValue out;
    out.flags = 0;
    out.v64 = 0;
    // Source as the value of its class.
    double d = 0;
    int64_t l = 0;
    const char* text = nullptr;
    enum { K_D, K_I, K_L, K_B, K_S } k;
    switch (kind) {
    // A typed int or long can arrive here loaded as a real, so the declared source type decides
    // the class.
    case VALUE_REAL: d = v.val; k = from == VM_TYPE_INT ? K_I : from == VM_TYPE_LONG ? K_L : K_D; break;
    // A boolean inside a variable is classed as a real, so it turns into the text "1", while a
    // typed bool turns into "true".
    case VALUE_BOOL: d = v.val; k = from == VM_TYPE_BOOL ? K_B : K_D; break;
    case VALUE_INT32: case VALUE_REF: d = v.v32; k = K_I; break;
    case VALUE_INT64: case VALUE_PTR: case VALUE_OBJECT: l = v.v64; d = double(l); k = K_L; break;
    case VALUE_UNDEFINED: case VALUE_NULL: d = 0; k = K_B; break;
    case VALUE_STRING: text = RValue_GetString(&v); k = K_S; break;
    default:
        FatalError(frame, "DoConv :1: Malformed variable");
        return sp;
    }
    // Typed integers are read again from their slot, because a double is exact only up to 2^53:
    // 9007199254740993 would come back as 9007199254740992.
    if (from == VM_TYPE_INT)
        l = Slot_Load<int32_t>(sp), d = double(l);
    else if (from == VM_TYPE_LONG)
        l = Slot_Load<int64_t>(sp), d = double(l);
    else if (k == K_I)
        l = int64_t(d);
    else if (k == K_B)
        l = d != 0;
    char buffer[64];
    switch (to) {
    case VM_TYPE_DOUBLE:
        if (k == K_S) {
            bool failed;
            d = String_ToReal(text ? text : "", true, &failed);
        }
        out.val = d;
        out.kind = VALUE_REAL;
        break;
    case VM_TYPE_INT:
    case VM_TYPE_LONG:
        if (k == K_S) {
            bool failed;
            l = String_ToInt64(text ? text : "", true, &failed);
        } else if (k == K_D) {
            // A real bound for an int is cut to 64 bits first and then keeps the low 32, so
            // 4294967297.0 becomes 1.
            l = to == VM_TYPE_INT ? int64_t(int32_t(VM_Trunc64(d))) : VM_Trunc64(d);
        }
        out.v64 = to == VM_TYPE_INT ? int64_t(int32_t(l)) : l;
        out.kind = to == VM_TYPE_INT ? VALUE_INT32 : VALUE_INT64;
        break;
    case VM_TYPE_BOOL: {
        bool b;
        if (k == K_S) {
            bool failed;
            b = String_ToBool(text ? text : "", true, &failed);
        } else if (k == K_D) {
            // Reals need more than one half to be true: 0.5 and -1 are false, 0.6 is true.
            // Integers below must be above zero, so -1 is false there as well.
            b = d > 0.5;
        } else if (k == K_B) {
            b = d != 0;
        } else {
            b = l > 0;
        }
        out.val = b ? 1.0 : 0.0;
        out.kind = VALUE_BOOL;
        break;
    }
    case VM_TYPE_STRING:
        if (k == K_S) {
            out.kind = VALUE_STRING;
            break;
        }
        // %g keeps six significant digits, so 1234567.0 becomes "1.23457e+06", while an int of
        // that value prints in full.
        if (k == K_D)
            std::snprintf(buffer, sizeof buffer, "%g", d);
        else if (k == K_B)
            std::snprintf(buffer, sizeof buffer, "%s", d != 0 ? "true" : "false");
        else if (k == K_I)
            std::snprintf(buffer, sizeof buffer, "%d", int32_t(l));
        else
            std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(l));
        out.kind = VALUE_STRING;
        out.pRefString = RefString_New(buffer);
        break;
    case VM_TYPE_VARIABLE:
        // For a string only the kind is set here; the pointer reaches out further down, copied
        // from v or taken from the stack string slot. Ints become reals, while typed longs and
        // bools keep their kind.
        if (k == K_S) {
            out.kind = VALUE_STRING;
        } else if (k == K_L && from == VM_TYPE_LONG) {
            out.v64 = l;
            out.kind = VALUE_INT64;
        } else if (k == K_B && from == VM_TYPE_BOOL) {
            out.val = d != 0 ? 1.0 : 0.0;
            out.kind = VALUE_BOOL;
        } else if (from == VM_TYPE_VARIABLE) {
            out = v;
        } else {
            out.val = d;
            out.kind = VALUE_REAL;
        }
        break;
    default:
        FatalError(frame, "DoConv :: Execution Error");
        return sp;
    }
    // A string source hands its reference over when the result keeps the string.
    const bool keepsString = k == K_S && out.kind == VALUE_STRING && (to == VM_TYPE_STRING || to == VM_TYPE_VARIABLE);
    if (!keepsString && from != VM_TYPE_VARIABLE)
        Release(from, sp);
    else if (!keepsString)
        RValue_Free(&v);
    if (from == VM_TYPE_VARIABLE && to == VM_TYPE_VARIABLE)
        out = v;
    // Starts at the end of the source and steps back by the result's width: double to int ends at
    // sp + 4, int to double at sp - 4.
    uint8_t* top = sp + VM_StackWidth(from);
    switch (to) {
    case VM_TYPE_DOUBLE: top -= 8; Slot_Store(top, out.val); break;
    case VM_TYPE_LONG: top -= 8; Slot_Store(top, out.v64); break;
    case VM_TYPE_INT: top -= 4; Slot_Store(top, out.v32); break;
    case VM_TYPE_BOOL: top -= 4; Slot_Store<int32_t>(top, out.val != 0 ? 1 : 0); break;
    case VM_TYPE_STRING:
        top -= 4;
        if (keepsString)
            Slot_Store<uint32_t>(top, from == VM_TYPE_STRING ? Slot_Load<uint32_t>(sp) : StackString_Add(v.pRefString));
        else
            Slot_Store<uint32_t>(top, StackString_Add(out.pRefString));
        break;
    default:
        top -= 16;
        if (keepsString && from == VM_TYPE_STRING) {
            // The slot number must be read before the store below: the variable covers sp - 12 to
            // sp + 4 and overwrites it. The reference moves out of the string slot into the
            // variable.
            out.pRefString = StackString_Take(Slot_Load<uint32_t>(sp));
            if (!out.pRefString)
                out.pRefString = RefString_New("");
        }
        Slot_Store(top, out);
        break;
    }
    return top;
}

// A text that is no number raises from inside the conversion, with the text still on the stack.
uint8_t* DoConv(uint32_t w, uint8_t* sp, const uint8_t*, VMFrame* f)
{
    return VM_UnaryOrDrop(w, sp, f, [&] { return Conv(w, sp, f); });
}

// A leading number decides first, so "0.7" and "1abc" are true and "0.5" is false; only then are
// the words true and false tried, in any case. Empty text fails and yields false.
bool String_ToBool(const char* text, bool report, bool* failed)
{
    *failed = false;
    char* end = nullptr;
    const double d = std::strtod(text, &end);
    if (end != text)
        return d > 0.5;
    if (strcasecmp(text, "true") == 0)
        return true;
    if (strcasecmp(text, "false") == 0)
        return false;
    *failed = true;
    if (report)
        RuntimeError("unable to convert string \"%s\" to bool", text);
    return false;
}

// A numeric start is enough: "12abc" gives 12. Text without one sets failed before the error is
// raised and gives 0 when the call returns.
double String_ToReal(const char* text, bool report, bool* failed)
{
    *failed = false;
    char* end = nullptr;
    const double d = std::strtod(text, &end);
    if (end != text)
        return d;
    *failed = true;
    if (report)
        RuntimeError("unable to convert string \"%s\" to float", text);
    return 0;
}

// Reads base 10 digits only and stops at the first other character, so "3.7" gives 3 and "1e3"
// gives 1, where String_ToReal gives 1000. Values out of range are clamped by strtoll.
int64_t String_ToInt64(const char* text, bool report, bool* failed)
{
    *failed = false;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (end != text)
        return v;
    *failed = true;
    if (report)
        RuntimeError("unable to convert string \"%s\" to int64", text);
    return 0;
}

// The signed 16-bit immediate picks the operation, and each one has its own effect on the stack.
uint8_t* DoBreak(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* frame, bool)
{
    const int16_t sub = VM_Immediate(word);
    switch (sub) {
    case -1: {
        // The index is only checked, for 0 to 31999, and stays on the stack for the code that
        // follows.
        const int32_t index = Slot_Load<int32_t>(sp);
        if (index < 0)
            FatalError(frame, "Array index must be positive");
        else if (index >= 32000)
            FatalError(frame, "Array index must be < %d", 32000);
        return sp;
    }
    case -5:
        // Pops a 4-byte int into the global owner token.
        g_CurrentOwnerToken = Slot_Load<int32_t>(sp);
        return sp + 4;
    case -10: {
        RValue v = Slot_Load<RValue>(sp);
        // A null pointer value counts like undefined. The tested variable stays on the stack with
        // its reference, and the 4-byte answer is pushed on top of it.
        const bool nullish = RValue_Kind(&v) == VALUE_UNDEFINED || (RValue_Kind(&v) == VALUE_PTR && !v.ptr);
        sp -= 4;
        Slot_Store<int32_t>(sp, nullish ? 1 : 0);
        return sp;
    }
    case -2: case -3: case -4: case -6: case -7: case -8: case -9:
        return VM_BreakArray(sub, sp, frame);
    case 0:
        return VM_BreakpointTrap(sp, frame);
    default:
        // Narrowing to 16 bits first stops the sign from filling the upper digits: -11 prints as
        // 0000fff5.
        FatalError(frame, "Unhandled break instruction %08x", unsigned(uint16_t(sub)));
        return sp;
    }
}
