#pragma once
// The number kernels of the arithmetic instructions, shared by their general handlers and by the
// translated statements so that both give the same bits.

#include <cmath>
#include <cstdint>

// A real truncated toward zero into int64; INT64_MIN for a real outside int64 or a NaN.
inline int64_t VM_Trunc64(double d)
{
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
        return INT64_MIN;
    return int64_t(d);
}

// fmod of integral doubles as an integer remainder (exact, and far cheaper).
inline double VM_RemainderInline(double a, double b)
{
    // Operands inside int32 (INT32_MIN left out, so no division can trap) take the 32-bit
    // division, several times cheaper than the 64-bit one.
    if (std::fabs(a) < 2147483648.0 && std::fabs(b) < 2147483648.0 && a == double(int32_t(a)) && b == double(int32_t(b)) &&
        b != 0) {
        const int32_t r = int32_t(a) % int32_t(b);
        return r == 0 ? std::copysign(0.0, a) : double(r);
    }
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
