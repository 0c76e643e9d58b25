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

// A constant divisor of the translated statements, kept with its reciprocal so that an integral
// dividend is divided by a multiplication: a division instruction takes many cycles, and
// divisions do not overlap one another.
struct VMConstantDivisor {
    double magnitude;  // |b|, an integer of at least 1
    double reciprocal; // 1 / magnitude, rounded
};

// Dividends below 2^50 take the multiplication: the estimate |a| * (1 / |b|) is then within a
// quarter of the true quotient, and every product below is exact.
constexpr double kVM_ReciprocalDividendBound = 1125899906842624.0;
// Adding and taking away 2^52 rounds a real below 2^51 to the nearest integer.
constexpr double kVM_RoundingShift = 4503599627370496.0;

// The quotient of an integral A (0 <= A < 2^50) by the divisor, truncated; r becomes the remainder.
inline double VM_QuotientByReciprocal(double A, const VMConstantDivisor& d, double& r)
{
    // The rounded estimate is the quotient or one more: one correction, without a branch (it
    // falls either way from one dividend to the next).
    const __m128d q = _mm_set_sd((A * d.reciprocal + kVM_RoundingShift) - kVM_RoundingShift);
    const __m128d m = _mm_set_sd(d.magnitude);
    const __m128d rest = _mm_sub_sd(_mm_set_sd(A), _mm_mul_sd(q, m));
    const __m128d over = _mm_cmplt_sd(rest, _mm_setzero_pd());
    r = _mm_cvtsd_f64(_mm_add_sd(rest, _mm_and_pd(over, m)));
    return _mm_cvtsd_f64(_mm_sub_sd(q, _mm_and_pd(over, _mm_set_sd(1.0))));
}

// a mod b for a constant integral b other than zero: what VM_RemainderInline gives, bit for bit.
inline double VM_RemainderByConstant(double a, double b, const VMConstantDivisor& d)
{
    const double A = std::fabs(a);
    if (!(A < kVM_ReciprocalDividendBound) || (A + kVM_RoundingShift) - kVM_RoundingShift != A)
        return VM_RemainderInline(a, b); // a fraction, a NaN, or too large
    double r;
    VM_QuotientByReciprocal(A, d, r);
    // The remainder takes the dividend's sign, a zero included.
    return std::copysign(r, a);
}

// The integer division instruction's quotient of a real by a constant whose truncation t is an
// integer other than zero: what double(VM_Quotient64(VM_Trunc64(a), t)) gives, bit for bit.
inline double VM_QuotientByConstant(double a, double t, const VMConstantDivisor& d)
{
    const double A = std::fabs(a);
    if (!(A < kVM_ReciprocalDividendBound))
        return double(VM_Quotient64(VM_Trunc64(a), int64_t(t)));
    double r;
    const int64_t q = int64_t(VM_QuotientByReciprocal(double(int64_t(A)), d, r));
    // An int64 quotient: a zero one is never negative.
    return double((a < 0) != (t < 0) ? -q : q);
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
