// The ordering of two values of any kinds that array sorts and every ds search, sort and lookup use.
#include "vm/Value_Compare.h"

#include <cmath>
#include <cstring>

#include "vm/GC_Object.h"
#include "vm/Number_Text.h"
#include "vm/RuntimeError.h"

namespace {
// Values of a kind not listed in ClassOf become C_OTHER; they match none of the later numeric,
// text or array tests and end at the last return of DS_CompareValues.
enum Class { C_NUM, C_BOOL, C_I32, C_REF, C_I64, C_STR, C_ARR, C_UNDEF, C_PTR, C_OBJ, C_UNSET, C_OTHER };

Class ClassOf(uint32_t kind)
{
    switch (kind) {
    case VALUE_REAL: return C_NUM;
    case VALUE_BOOL: return C_BOOL;
    case VALUE_INT32: return C_I32;
    case VALUE_REF: return C_REF;
    case VALUE_INT64: return C_I64;
    case VALUE_STRING: return C_STR;
    case VALUE_ARRAY: return C_ARR;
    case VALUE_UNDEFINED: return C_UNDEF;
    case VALUE_PTR: return C_PTR;
    case VALUE_OBJECT: return C_OBJ;
    case VALUE_UNSET: return C_UNSET;
    default: return C_OTHER;
    }
}

// Compares instead of subtracting, because a - b can overflow for distant 64-bit values.
int Sign(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

int WithPrecision(double d, double precision)
{
    // A difference exactly equal to the precision still counts as equal. A NaN difference fails
    // both tests here and gives -1.
    if (std::fabs(d) <= precision)
        return 0;
    return d >= 0 ? 1 : -1;
}

// The exact sign of a - b; two infinities of one sign are equal.
int Exact(double a, double b)
{
    // Must come before the subtraction: infinity minus infinity is NaN, which would fall through
    // to -1.
    if (a == b)
        return 0;
    double d = a - b;
    return d >= 0 ? 1 : -1;
}

const char* Text(const RValue* v) { return RValue_GetString(v); }

bool TextToReal(const RValue* v, double* out)
{
    const char* text = Text(v);
    const char* end = nullptr;
    return text && ParseDecimalPrefix(text, out, &end);
}

bool TextToInt64(const RValue* v, int64_t* out)
{
    const char* text = Text(v);
    const char* end = nullptr;
    return text && ParseIntegerPrefix(text, 10, out, &end);
}

bool TextToBool(const RValue* v, int32_t* out)
{
    const char* text = Text(v);
    if (!text)
        return false;
    double d = 0;
    const char* end = nullptr;
    // A leading number wins over the words, so "0.5" is false and "0.6" is true; the words are
    // tried only when no number starts the text.
    if (ParseDecimalPrefix(text, &d, &end)) {
        *out = d > 0.5 ? 1 : 0;
        return true;
    }
    if (strcasecmp(text, "true") == 0) {
        *out = 1;
        return true;
    }
    if (strcasecmp(text, "false") == 0) {
        *out = 0;
        return true;
    }
    return false;
}

int CompareTexts(const RValue* a, const RValue* b)
{
    const char* x = Text(a);
    const char* y = Text(b);
    // A string without text equals an empty one. Against a non-empty string the answer is 1
    // whichever side lacks the text.
    if (!x || !y) {
        const char* present = x ? x : y;
        if (!present || *present == '\0')
            return 0;
        return 1;
    }
    // strcmp promises only the sign of its result, so it is reduced to -1, 0 or 1.
    int c = std::strcmp(x, y);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// A number's comparison with a string, either order; 1 when the text holds no number.
int NumberAgainstText(const RValue* a, const RValue* b, Class ca)
{
    // The caller guarantees that exactly one side is a string, so ca alone tells which. The
    // results below keep the original order of a and b.
    const RValue* number = ca == C_STR ? b : a;
    const RValue* text = ca == C_STR ? a : b;
    Class cn = ClassOf(number->kind & KIND_MASK);
    if (cn == C_NUM) {
        double t = 0;
        if (!TextToReal(text, &t))
            return 1;
        // The caller's precision plays no part against text: "1.001" compared with 1 gives 1 even
        // under a precision of 0.01.
        return ca == C_STR ? Exact(t, number->val) : Exact(number->val, t);
    }
    if (cn == C_BOOL) {
        int32_t t = 0;
        if (!TextToBool(text, &t))
            return 1;
        int32_t n = TruncToInt32(number->val);
        return ca == C_STR ? Sign(t, n) : Sign(n, t);
    }
    int64_t t = 0;
    if (!TextToInt64(text, &t))
        return 1;
    int64_t n = cn == C_I64 ? number->v64 : int64_t(number->v32);
    // Against a 32-bit number the text keeps only its low 32 bits, so "4294967297" becomes 1 and
    // equals an int32 of 1. An int64 is compared with the whole parsed value.
    if (cn != C_I64)
        t = int32_t(uint32_t(uint64_t(t)));
    return ca == C_STR ? Sign(t, n) : Sign(n, t);
}

// The 64-bit integer of a numeric value for the integer comparisons.
int64_t Integer64(const RValue* v, Class c)
{
    // Reals do not get here, since the caller handles them with floating-point comparisons first.
    // The default therefore covers int32 and ref.
    switch (c) {
    case C_I64: return v->v64;
    case C_BOOL: return TruncToInt64(v->val);
    default: return v->v32;
    }
}

bool IsNumeric(Class c) { return c == C_NUM || c == C_BOOL || c == C_I32 || c == C_REF || c == C_I64; }
} // namespace

// Works through pairs of classes from specific to general, and the first match decides. Precision
// matters only when both sides are real or bool, or a real meets an integer or ref. The raise flag
// controls only the array error; unset values raise regardless of it.
int DS_CompareValues(const RValue* first, const RValue* second, double precision, bool raise)
{
    Class ca = ClassOf(first->kind & KIND_MASK);
    Class cb = ClassOf(second->kind & KIND_MASK);

    if (ca == C_UNSET || cb == C_UNSET) {
        Class other = ca == C_UNSET ? cb : ca;
        // Unset against a string, undefined or a pointer skips the error and gives 1.
        if (other == C_UNSET || IsNumeric(other) || other == C_ARR || other == C_OBJ) {
            RuntimeError("Cannot compare unset variables");
            return 1;
        }
        return ca == C_NUM ? -1 : 1;
    }

    // Bools keep their payload in val like reals, so the two can be subtracted directly.
    bool na = ca == C_NUM || ca == C_BOOL;
    bool nb = cb == C_NUM || cb == C_BOOL;
    if (na && nb) {
        double d = first->val - second->val;
        // Two infinities of one sign count as equal. With a positive precision, a NaN operand is
        // pushed just beyond it, so the result is 1 in either order.
        if (std::isnan(d))
            d = (std::isinf(first->val) && std::isinf(second->val)) ? 0.0 : 2 * precision;
        return WithPrecision(d, precision);
    }
    if ((ca == C_NUM && (cb == C_I32 || cb == C_REF)) || ((ca == C_I32 || ca == C_REF) && cb == C_NUM)) {
        // Both sides are narrowed to float before subtracting, so a real 16777216 equals an int32
        // 16777217 even with zero precision: float cannot hold the second number.
        float x = ca == C_NUM ? float(first->val) : float(first->v32);
        float y = cb == C_NUM ? float(second->val) : float(second->v32);
        float d = x - y;
        if (std::fabs(d) <= precision)
            return 0;
        return d > 0 ? 1 : -1;
    }
    if ((ca == C_NUM && cb == C_I64) || (ca == C_I64 && cb == C_NUM)) {
        // The int64 is rounded to a double, so above 2^53 neighbouring integers can compare equal
        // to the same real.
        double x = ca == C_NUM ? first->val : double(first->v64);
        double y = cb == C_NUM ? second->val : double(second->v64);
        return WithPrecision(x - y, precision);
    }
    if (ca == C_I32 && cb == C_I32)
        return Sign(first->v32, second->v32);
    // Two refs compare by all 64 bits, whereas a ref against another numeric kind uses only v32.
    if (ca == C_REF && cb == C_REF)
        return Sign(first->v64, second->v64);
    if ((ca == C_I64 && (cb == C_I32 || cb == C_I64 || cb == C_BOOL || cb == C_REF)) ||
        (cb == C_I64 && (ca == C_I32 || ca == C_BOOL || ca == C_REF)))
        return Sign(Integer64(first, ca), Integer64(second, cb));
    if (((ca == C_I32 || ca == C_REF) && cb == C_BOOL) || (ca == C_BOOL && (cb == C_I32 || cb == C_REF))) {
        int32_t x = ca == C_BOOL ? TruncToInt32(first->val) : first->v32;
        int32_t y = cb == C_BOOL ? TruncToInt32(second->val) : second->v32;
        return Sign(x, y);
    }
    if (ca == C_STR && cb == C_STR)
        return CompareTexts(first, second);
    if ((ca == C_STR && IsNumeric(cb)) || (cb == C_STR && IsNumeric(ca)))
        return NumberAgainstText(first, second, ca);
    // Arrays are equal only when they are the same non-null array. The elements are not looked at,
    // and two null arrays give 1.
    if (ca == C_ARR && cb == C_ARR)
        return (first->pArray && first->pArray == second->pArray) ? 0 : 1;
    if ((ca == C_ARR && (IsNumeric(cb) || cb == C_OBJ)) || (cb == C_ARR && (IsNumeric(ca) || ca == C_OBJ))) {
        // Without raise, an array simply differs from a number or object, so a search over mixed
        // values can go on.
        if (raise)
            RuntimeError("Illegal array use");
        return 1;
    }
    // A null array counts as equal to undefined, here and in the mirrored case below.
    if (ca == C_ARR && cb == C_UNDEF)
        return first->pArray ? 1 : 0;
    if (ca == C_UNDEF && cb == C_ARR)
        return second->pArray ? 1 : 0;
    if (ca == C_UNDEF && cb == C_UNDEF)
        return 0;
    // The -2 comes back in either order, for objects as well as numbers, so its sign does not say
    // which side is undefined.
    if ((ca == C_UNDEF && (IsNumeric(cb) || cb == C_OBJ)) || (cb == C_UNDEF && (IsNumeric(ca) || ca == C_OBJ)))
        return -2;
    if ((ca == C_PTR && cb == C_PTR) || (ca == C_OBJ && cb == C_OBJ)) {
        auto x = reinterpret_cast<uintptr_t>(first->ptr);
        auto y = reinterpret_cast<uintptr_t>(second->ptr);
        if (x == y)
            return 0;
        // The order is reversed compared with numbers: address 0x1000 against 0x2000 gives 1.
        return x < y ? 1 : -1;
    }
    // Pairs without a rule, such as a string with an array, are never equal. A real on the left
    // gives -1, anything else 1, so an int32 and a pointer give 1 in both orders.
    return ca == C_NUM ? -1 : 1;
}
