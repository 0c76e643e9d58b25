// Division by a constant through a multiplication gives, bit for bit, what the general kernels give:
// the remainder of mod and the quotient of the integer division, for dividends of every sign,
// multiples of the divisor and their neighbours, the edges of the multiplication's range,
// fractions and values that are not finite.
#include "vm/VM_Number_Ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

uint64_t Bits(double d)
{
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

const double kDivisors[] = {1, -1, 2, -2, 3, 7, -7, 10, 977, 2048, 2049, 32767, 32768, 40009, -40009, 65536,
                            1000003, 1073741824, 2147483647, -2147483647, -2147483648.0};

// The divisors above and a spread of others of every size.
std::vector<double> Divisors()
{
    std::vector<double> out(std::begin(kDivisors), std::end(kDivisors));
    std::mt19937_64 random(12345);
    for (int n = 0; n < 64; ++n)
        out.push_back(std::floor(std::ldexp(1.0, int(random() % 31)) * (1.0 + double(random() >> 11) / 9007199254740992.0)));
    return out;
}

std::vector<double> Dividends(double divisor)
{
    const double b = std::fabs(divisor);
    // Where the multiplication stops, and where it would stop for any divisor.
    const double bound = b > 1 ? VM_ConstantDivisor(b).bound : kVM_ExactIntegerBound;
    std::vector<double> out = {0.0, -0.0, 1, -1, 0.5, -0.5, 7.25, -7.25, b, -b, b - 1, b + 1, 2 * b, -2 * b,
                               2147483647.0, -2147483648.0, 2147483648.0, 3000000000.0, -3000000000.0,
                               bound - 1, -(bound - 1), bound, -bound, bound + 2, 9007199254740991.0,
                               kVM_ExactIntegerBound, 8589934591.0, 8589934592.0, 1125899906842624.0,
                               1e300, std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    // Multiples of the divisor near the top of the range and their neighbours: where the estimate
    // of the quotient falls either side.
    for (double q : {1e6, 123456789.0, std::floor((bound - 1) / b)})
        for (double k : {-1.0, -0.5, -0.125, 0.0, 0.125, 0.5, 1.0})
            if (std::fabs(q * b + k) < bound) {
                out.push_back(q * b + k);
                out.push_back(-(q * b + k));
            }
    std::mt19937_64 random(uint64_t(b) * 2654435761u);
    for (int n = 0; n < 2000; ++n) {
        const double magnitude = std::ldexp(1.0, int(random() % 54));
        const double a = std::floor(double(random() >> 11) / 9007199254740992.0 * magnitude);
        out.push_back(n % 2 ? a : -a);
        // A fraction as fine as the dividend's size allows.
        const double fraction = a + std::ldexp(double(random() % 7 + 1), -3);
        out.push_back(n % 2 ? fraction : -fraction);
    }
    return out;
}

TEST(NumberOps, RemainderByAConstantIsTheGeneralRemainder)
{
    for (double b : Divisors()) {
        const VMConstantDivisor d = VM_ConstantDivisor(std::fabs(b));
        for (double a : Dividends(b))
            ASSERT_EQ(Bits(VM_RemainderByConstant(a, b, d)), Bits(VM_RemainderInline(a, b))) << a << " mod " << b;
    }
}

TEST(NumberOps, QuotientByAConstantIsTheGeneralQuotient)
{
    // The integer division truncates its divisor too: 2.5 divides as 2.
    for (double divisor : {2.5, -7.75, 1.5}) {
        const double t = std::trunc(divisor);
        const VMConstantDivisor d = VM_ConstantDivisor(std::fabs(t));
        for (double a : Dividends(t))
            ASSERT_EQ(Bits(VM_QuotientByConstant(a, t, d)), Bits(double(VM_Quotient64(VM_Trunc64(a), int64_t(t)))))
                << a << " div " << divisor;
    }
    for (double t : Divisors()) {
        const VMConstantDivisor d = VM_ConstantDivisor(std::fabs(t));
        for (double a : Dividends(t))
            ASSERT_EQ(Bits(VM_QuotientByConstant(a, t, d)), Bits(double(VM_Quotient64(VM_Trunc64(a), int64_t(t)))))
                << a << " div " << t;
    }
}

} // namespace
