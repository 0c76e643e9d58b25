#pragma once
// The number kernels of the arithmetic instructions, shared by their general handlers and by the
// translated statements so that both give the same bits.

#include <algorithm>
#include <bit>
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

// A constant divisor of the translated statements, an integer d (1 <= d < 2^31), kept with a
// multiplier m = floor(2^64 / d) + 1 so that an integral dividend n is divided by a multiplication:
// a division instruction takes many cycles, and divisions do not overlap one another. With
// m * d = 2^64 + e, 0 < e <= d, n * m / 2^64 is n / d plus less than 1 / d while n * e < 2^64, so
// its integral part (the high half of the product) is the quotient for every n below 2^(64 - L),
// L the bits of d - 1. The bound keeps to that and to the integers a real holds exactly; it is 0
// for d = 1, whose m does not fit (one divides by the general way).
// It is kept in three registers after the divisor's: its words are copied as they are.
struct VMConstantDivisor {
    uint64_t multiplier;
    uint64_t magnitude; // d
    double bound;
};
static_assert(sizeof(VMConstantDivisor) == 3 * sizeof(double));

// Integers up to 2^53 are exact reals.
constexpr double kVM_ExactIntegerBound = 9007199254740992.0;

// The divisor of magnitude d (an integer, 1 <= d <= 2^31).
inline VMConstantDivisor VM_ConstantDivisor(double magnitude)
{
    const uint64_t d = uint64_t(magnitude);
    if (d <= 1)
        return {0, d, 0};
    const int bits = std::bit_width(d - 1);
    const uint64_t multiplier = uint64_t(((unsigned __int128)1 << 64) / d) + 1;
    return {multiplier, d, std::min(kVM_ExactIntegerBound, std::ldexp(1.0, 64 - bits))};
}

// The quotient of n (below the divisor's bound) by the divisor.
inline uint64_t VM_QuotientByMultiplier(uint64_t n, const VMConstantDivisor& d)
{
    return uint64_t((unsigned __int128)n * d.multiplier >> 64);
}

// A real truncated toward zero into int64 by the instruction that does it (INT64_MIN outside int64
// and for a NaN): a test of its range may come after it.
inline int64_t VM_TruncateAny(double a) { return _mm_cvttsd_si64(_mm_set_sd(a)); }

// a mod b for a constant integral b other than zero: what VM_RemainderInline gives, bit for bit.
inline double VM_RemainderByConstant(double a, double b, const VMConstantDivisor& d)
{
    const double A = std::fabs(a);
    const int64_t n = VM_TruncateAny(A);
    if (!(A < d.bound) || double(n) != A) [[unlikely]]
        return VM_RemainderInline(a, b); // a fraction, a NaN, too large, or a divisor of 1
    const uint64_t r = uint64_t(n) - VM_QuotientByMultiplier(uint64_t(n), d) * d.magnitude;
    // The remainder takes the dividend's sign, a zero included.
    return std::copysign(double(int64_t(r)), a);
}

// The integer division instruction's quotient of a real by a constant whose truncation t is an
// integer other than zero: what double(VM_Quotient64(VM_Trunc64(a), t)) gives, bit for bit.
inline double VM_QuotientByConstant(double a, double t, const VMConstantDivisor& d)
{
    const double A = std::fabs(a);
    if (!(A < d.bound)) [[unlikely]]
        return double(VM_Quotient64(VM_Trunc64(a), int64_t(t)));
    // The truncation of |a| is that of a (a fraction is cut toward zero).
    const int64_t q = int64_t(VM_QuotientByMultiplier(uint64_t(VM_TruncateAny(A)), d));
    // An int64 quotient (a zero one is never negative), negated without a branch where the sign
    // bits differ (the signs may change from one dividend to the next; a is no NaN here, and -0
    // gives a zero quotient either way): -1 or 0 from the sign bit of their exclusive or.
    const int64_t negative = (std::bit_cast<int64_t>(a) ^ std::bit_cast<int64_t>(t)) >> 63;
    return double((q ^ negative) - negative);
}

// The int32 arithmetic of the instructions on two int32 operands: sums, differences and products
// wrap; a quotient or remainder by zero is an error (false); INT32_MIN by -1 gives INT32_MIN and 0.
enum class VMInt32Op { Add, Sub, Mul, Quotient, Remainder };
inline bool VM_Int32Arith(VMInt32Op op, int32_t x, int32_t y, int32_t& r)
{
    const uint32_t a = uint32_t(x), b = uint32_t(y);
    switch (op) {
    case VMInt32Op::Add: r = int32_t(a + b); return true;
    case VMInt32Op::Sub: r = int32_t(a - b); return true;
    case VMInt32Op::Mul: r = int32_t(a * b); return true;
    default:
        if (y == 0)
            return false;
        if (x == INT32_MIN && y == -1)
            r = op == VMInt32Op::Remainder ? 0 : INT32_MIN;
        else
            r = op == VMInt32Op::Remainder ? x % y : x / y;
        return true;
    }
}
