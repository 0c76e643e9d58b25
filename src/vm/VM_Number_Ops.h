#pragma once
// The number kernels of the arithmetic instructions, shared by their general handlers and by the
// translated statements so that both give the same bits.

#include <cmath>
#include <cstdint>
#include <emmintrin.h>

// A real truncated toward zero into int64; INT64_MIN for a real outside int64 or a NaN.
inline int64_t VM_Trunc64(double d)
{
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
        return INT64_MIN;
    return int64_t(d);
}

// Whether a real is an integer strictly inside int32 (INT32_MIN left out), and which. The
// truncating conversion gives INT32_MIN for anything outside int32 and for a NaN.
inline bool VM_SmallInteger(double a, int32_t& out)
{
    out = _mm_cvttsd_si32(_mm_set_sd(a));
    return double(out) == a && out != INT32_MIN;
}

// The remainder of an integer inside int32 (INT32_MIN left out) by an int32 other than zero, as
// fmod gives it: the sign of the dividend, a zero included.
inline double VM_SmallRemainder(double a, int32_t x, int32_t y) { return std::copysign(double(x % y), a); }

// fmod of integral doubles as an integer remainder (exact, and far cheaper).
inline double VM_RemainderInline(double a, double b)
{
    // Operands inside int32 (INT32_MIN left out, so no division can trap) take the 32-bit
    // division, several times cheaper than the 64-bit one.
    int32_t x, y;
    if (VM_SmallInteger(a, x) && VM_SmallInteger(b, y) && y != 0)
        return VM_SmallRemainder(a, x, y);
    // The range is tested before the conversion: a real outside int64 (or a NaN) has no int64 value.
    if (std::fabs(a) < 9007199254740992.0 && std::fabs(b) < 9007199254740992.0 && a == double(int64_t(a)) &&
        b == double(int64_t(b)) && b != 0) {
        const int64_t r = int64_t(a) % int64_t(b);
        return r == 0 ? std::copysign(0.0, a) : double(r);
    }
    return std::fmod(a, b);
}

// Whether the mod instruction refuses a real divisor: too near zero.
inline bool VM_ModByZero(double b) { return std::fabs(b) < 1e-10; }

// Whether the integer division instruction refuses a real divisor: it truncates to a zero int32.
inline bool VM_QuotientByZero(double b) { return int32_t(VM_Trunc64(std::fabs(b))) == 0; }

// The integer division instruction's quotient of two int64 values (y not zero).
inline int64_t VM_Quotient64(int64_t x, int64_t y) { return (x == INT64_MIN && y == -1) ? x : x / y; }
