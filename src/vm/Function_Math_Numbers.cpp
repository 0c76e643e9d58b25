// Numeric built-ins: rounding, powers, trigonometry with the shared epsilon, single-precision
// geometry, aggregates over any number of arguments, and random numbers.
#include "vm/Array_Compare.h"
#include "vm/Builtin_Args.h"
#include "vm/Function_Math_Routines.h"
#include "vm/RuntimeError.h"
#include "vm/VM_Strings.h"

#include "core/Random_Numbers.h"
#include "core/Rollback_Seed.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

// One tolerance serves the built-ins and the comparison instruction.
double& g_Epsilon = g_MathEpsilon;

namespace {

// Used by the double-precision trigonometry. The float version below serves the geometry, where a
// double constant would lift the whole expression to double and change the last digits.
constexpr double kPi = 3.141592653589793;
constexpr float kPiF = 3.1415927f;

using Args = RValue*;

// Tiny trigonometric results become exactly 0, so that dsin(180) and friends compare equal to 0.
double Flush(double d)
{
    // The comparison is strict and false for NaN, so NaN passes through unchanged. With a
    // tolerance of 1e-11, the 1.2e-16 that the sine of pi gives becomes 0.
    return std::fabs(d) < g_Epsilon ? 0.0 : d;
}

void Number(RValue& result, double d)
{
    RValue_SetReal(&result, d);
}

// The inverse sine and cosine accept an argument just outside [-1, 1] (rounding noise) and
// clamp it; further out they raise their own message.
double InverseRange(double x, const char* message)
{
    // With a tolerance of 1e-11, 1.0000000000001 is clamped to 1, while 1.1 raises. The NaN
    // returned after the error then passes through asin or acos and Flush as NaN.
    if (x < -1.0 - g_Epsilon || x > 1.0 + g_Epsilon) {
        RuntimeError("%s", message);
        return std::nan("");
    }
    return std::clamp(x, -1.0, 1.0);
}

constexpr char kArcsinError[] = "Error in function arcsin().";
constexpr char kArccosError[] = "Error in function arccos().";

// A one-argument built-in that is a function of the real its argument reads as.
template <double (*F)(double)> void RealRoutine(RValue& r, CInstance*, CInstance*, int, Args a) { Number(r, F(ZqGR(a, 0))); }

// The plain double-to-double functions serve twice: RealRoutine wraps them as built-ins, and
// kRealForms hands them out for direct calls. They must therefore stay free of errors and of
// instance access.
double Abs(double x) { return std::fabs(x); }

double Round(double x)
{
    // Anything a 64-bit integer cannot hold (NaN and the infinities too) rounds to 0.
    return x >= -9223372036854775808.0 && x < 9223372036854775808.0 ? static_cast<double>(std::llrint(x)) : 0.0;
}

double Floor(double x) { return std::floor(x); }
double Ceil(double x) { return std::ceil(x); }

// The fraction keeps the sign of x: -1.25 gives -0.25.
double Frac(double x)
{
    double whole;
    return std::modf(x, &whole);
}

double Sign(double x) { return x > 0.0 ? 1.0 : (x == 0.0 ? 0.0 : -1.0); }
double Sqr(double x) { return x * x; }

void F_Sqrt(RValue& r, CInstance*, CInstance*, int, Args a)
{
    // Stored first so that r holds a number when one of the errors below is raised.
    Number(r, 0.0);
    double x = ZqGR(a, 0);
    // NaN needs its own test, because the comparison with 0 below is false for it.
    if (std::isnan(x))
        RuntimeError("Cannot apply sqrt to NaN");
    else if (x < 0.0)
        RuntimeError("Cannot apply sqrt to negative number.");
    else
        Number(r, std::sqrt(x));
}

void F_Exp(RValue& r, CInstance*, CInstance*, int, Args a) { Number(r, std::exp(ZqGR(a, 0))); }
// The logarithms check no range: 0 gives minus infinity and a negative number NaN, without an
// error. That is what lets them be listed as pure.
void F_Ln(RValue& r, CInstance*, CInstance*, int, Args a) { Number(r, std::log(ZqGR(a, 0))); }
void F_Log10(RValue& r, CInstance*, CInstance*, int, Args a) { Number(r, std::log10(ZqGR(a, 0))); }
// A quotient of natural logarithms, which can differ from std::log2 in the last bits; swapping one
// for the other would change results.
void F_Log2(RValue& r, CInstance*, CInstance*, int, Args a) { Number(r, std::log(ZqGR(a, 0)) / std::log(2.0)); }
void F_Logn(RValue& r, CInstance*, CInstance*, int, Args a)
{
    // The base comes first: logn(10, 100) is 2. It is read into a local so that the arguments are
    // converted in their order, which a single expression would not guarantee.
    double n = ZqGR(a, 0);
    Number(r, std::log(ZqGR(a, 1)) / std::log(n));
}
void F_Power(RValue& r, CInstance*, CInstance*, int, Args a)
{
    double x = ZqGR(a, 0);
    Number(r, std::pow(x, ZqGR(a, 1)));
}
void F_DegToRad(RValue& r, CInstance*, CInstance*, int, Args a) { Number(r, ZqGR(a, 0) * kPi / 180.0); }
void F_RadToDeg(RValue& r, CInstance*, CInstance*, int, Args a) { Number(r, ZqGR(a, 0) * 180.0 / kPi); }

void F_Clamp(RValue& r, CInstance*, CInstance*, int, Args a)
{
    double value = ZqGR(a, 0);
    double lo = ZqGR(a, 1);
    double hi = ZqGR(a, 2);
    // The upper limit is applied last and so wins when the limits are crossed: clamp(5, 10, 1)
    // gives 1. std::clamp requires ordered limits and could not replace this.
    Number(r, std::min(hi, std::max(value, lo)));
}

void F_Lerp(RValue& r, CInstance*, CInstance*, int, Args a)
{
    double from = ZqGR(a, 0);
    double to = ZqGR(a, 1);
    // The amount is not limited to 0..1: lerp(10, 20, 0.25) is 12.5 and lerp(10, 20, 1.5) is 25.
    Number(r, ZqGR(a, 2) * (to - from) + from);
}

// Trigonometry.
double Sin(double x) { return Flush(std::sin(x)); }
double Tan(double x) { return Flush(std::tan(x)); }
// Both the argument and the result are rounded to float, unlike in Sin and Tan. At pi/2 this gives
// about -4.4e-8 instead of 6e-17, which Flush clears only with a larger tolerance.
double Cos(double x) { return Flush(static_cast<float>(std::cos(static_cast<double>(static_cast<float>(x))))); }
void F_Arcsin(RValue& r, CInstance*, CInstance*, int, Args a)
{
    Number(r, 0.0);
    // The argument is read in single precision here, while F_Arccos and the degree versions read a
    // double.
    double x = InverseRange(ZqGF(a, 0), kArcsinError);
    Number(r, Flush(std::asin(x)));
}
void F_Arccos(RValue& r, CInstance*, CInstance*, int, Args a)
{
    Number(r, 0.0);
    double x = InverseRange(ZqGR(a, 0), kArccosError);
    Number(r, Flush(std::acos(x)));
}
void F_Arctan(RValue& r, CInstance*, CInstance*, int, Args a) { Number(r, Flush(std::atan(ZqGR(a, 0)))); }
// y is the first argument, as in std::atan2, and is read into a local so that it is converted
// before x.
void F_Arctan2(RValue& r, CInstance*, CInstance*, int, Args a)
{
    double y = ZqGR(a, 0);
    Number(r, Flush(std::atan2(y, ZqGR(a, 1))));
}
double DSin(double x) { return Flush(std::sin(x * kPi / 180.0)); }
// Stays in double throughout, unlike Cos, so dcos(90) comes out near 6e-17 and is flushed to 0.
double DCos(double x) { return Flush(std::cos(x * kPi / 180.0)); }
double DTan(double x) { return Flush(std::tan(x * kPi / 180.0)); }
void F_DArcsin(RValue& r, CInstance*, CInstance*, int, Args a)
{
    Number(r, 0.0);
    double x = InverseRange(ZqGR(a, 0), kArcsinError);
    // The tolerance is applied after the conversion, so it is measured in degrees here and in
    // radians in F_Arcsin.
    Number(r, Flush(std::asin(x) * 180.0 / kPi));
}
void F_DArccos(RValue& r, CInstance*, CInstance*, int, Args a)
{
    Number(r, 0.0);
    double x = InverseRange(ZqGR(a, 0), kArccosError);
    Number(r, Flush(std::acos(x) * 180.0 / kPi));
}
void F_DArctan(RValue& r, CInstance*, CInstance*, int, Args a) { Number(r, Flush(std::atan(ZqGR(a, 0)) * 180.0 / kPi)); }
// The angle lies between -180 and 180 with y upwards: darctan2(1, 0) is 90. point_direction uses 0
// to 360 and a downward y instead.
void F_DArctan2(RValue& r, CInstance*, CInstance*, int, Args a)
{
    double y = ZqGR(a, 0);
    Number(r, Flush(std::atan2(y, ZqGR(a, 1)) * 180.0 / kPi));
}

// Geometry, in single precision as games expect its exact results.
void F_PointDistance(RValue& r, CInstance*, CInstance*, int, Args a)
{
    // The arguments are x1, y1, x2, y2. The float operands select the float square root, and only
    // the finished result is widened to double.
    float dx = ZqGF(a, 2) - ZqGF(a, 0);
    float dy = ZqGF(a, 3) - ZqGF(a, 1);
    Number(r, std::sqrt(dx * dx + dy * dy));
}

void F_PointDistance3d(RValue& r, CInstance*, CInstance*, int, Args a)
{
    // The first point takes arguments 0 to 2 and the second 3 to 5, so matching coordinates are
    // three apart.
    float dx = ZqGF(a, 3) - ZqGF(a, 0);
    float dy = ZqGF(a, 4) - ZqGF(a, 1);
    float dz = ZqGF(a, 5) - ZqGF(a, 2);
    Number(r, std::sqrt(dx * dx + dy * dy + dz * dz));
}

void F_PointDirection(RValue& r, CInstance*, CInstance*, int, Args a)
{
    float dx = ZqGF(a, 2) - ZqGF(a, 0);
    float dy = ZqGF(a, 3) - ZqGF(a, 1);
    float angle;
    if (dx != 0.0f) {
        // From (0, 0) to (1, 1), down and to the right, d is 45 and the result 315; to (1, -1) d
        // is -45 and the result 45. Writing 0 - d rather than -d turns a d of 0 into plain 0 and
        // not -0.
        float d = std::atan2(dy, dx) * 180.0f / kPiF;
        // y grows downwards, so the screen angle is the mirror of the maths one.
        angle = d <= 0.0f ? 0.0f - d : 360.0f - d;
    } else {
        // Vertical directions skip atan2 and so are exact: 270 straight down, 90 straight up, and
        // 0 when both points coincide.
        angle = dy > 0.0f ? 270.0f : (dy < 0.0f ? 90.0f : 0.0f);
    }
    Number(r, angle);
}

// A product a hair away from a whole number is that whole number (lengthdir_x(10, 90) is 0).
float SnapWhole(float product)
{
    // modf cuts towards zero, so only a small excess over the whole part is snapped: 5.00005
    // becomes 5, while 4.99995 stays as it is.
    float whole;
    float fraction = std::modf(product, &whole);
    return std::fabs(fraction) < 0.0001f ? whole : product;
}

void F_LengthdirX(RValue& r, CInstance*, CInstance*, int, Args a)
{
    float length = ZqGF(a, 0);
    float direction = ZqGF(a, 1);
    Number(r, SnapWhole(length * std::cos(direction * kPiF / 180.0f)));
}

void F_LengthdirY(RValue& r, CInstance*, CInstance*, int, Args a)
{
    float length = ZqGF(a, 0);
    float direction = ZqGF(a, 1);
    // Negated because y grows downwards: lengthdir_y(10, 90) is -10, which is up and agrees with
    // point_direction.
    Number(r, SnapWhole(-(length * std::sin(direction * kPiF / 180.0f))));
}

void F_AngleDifference(RValue& r, CInstance*, CInstance*, int, Args a)
{
    float from = ZqGF(a, 0);
    float to = ZqGF(a, 1);
    // The shortest signed turn from the second angle to the first, in -180 up to but not including
    // 180. For 350 and 10: 340 + 540 = 880, the remainder is 160, and the result -20. Adding 540
    // keeps the outer fmod's operand positive, so its remainder is not negative.
    Number(r, std::fmod(std::fmod(from - to, 360.0f) + 540.0f, 360.0f) - 180.0f);
}

void F_DotProduct(RValue& r, CInstance*, CInstance*, int, Args a)
{
    // Reads doubles, while the normalised versions below work in single precision.
    Number(r, ZqGR(a, 0) * ZqGR(a, 2) + ZqGR(a, 1) * ZqGR(a, 3));
}

void F_DotProduct3d(RValue& r, CInstance*, CInstance*, int, Args a)
{
    Number(r, ZqGR(a, 0) * ZqGR(a, 3) + ZqGR(a, 1) * ZqGR(a, 4) + ZqGR(a, 2) * ZqGR(a, 5));
}

void F_DotProductNormalised(RValue& r, CInstance*, CInstance*, int, Args a)
{
    float x1 = ZqGF(a, 0), y1 = ZqGF(a, 1), x2 = ZqGF(a, 2), y2 = ZqGF(a, 3);
    // Two roots are multiplied instead of taking one root of the product, which keeps the
    // intermediate small: for vectors of length 1e10 the product of the squares, 1e40, would not
    // fit a float.
    float lengths = std::sqrt(x1 * x1 + y1 * y1) * std::sqrt(x2 * x2 + y2 * y2);
    Number(r, (x1 * x2 + y1 * y2) / lengths);
}

void F_DotProduct3dNormalised(RValue& r, CInstance*, CInstance*, int, Args a)
{
    float x1 = ZqGF(a, 0), y1 = ZqGF(a, 1), z1 = ZqGF(a, 2);
    float x2 = ZqGF(a, 3), y2 = ZqGF(a, 4), z2 = ZqGF(a, 5);
    float lengths = std::sqrt(x1 * x1 + y1 * y1 + z1 * z1) * std::sqrt(x2 * x2 + y2 * y2 + z2 * z2);
    Number(r, (x1 * x2 + y1 * y2 + z1 * z2) / lengths);
}

// Aggregates.
template <bool Smallest> void PickExtreme(RValue& r, int argc, Args a)
{
    Number(r, 0.0);
    if (argc <= 0)
        return;
    // The position is kept along with the number, so that the result is the original argument with
    // its kind and not the double used for comparing. The comparisons are strict: on a tie the
    // earlier argument stays.
    int best = 0;
    double bestValue = ZqGR(a, 0);
    for (int i = 1; i < argc; ++i) {
        double v = ZqGR(a, i);
        if (Smallest ? v < bestValue : v > bestValue) {
            best = i;
            bestValue = v;
        }
    }
    // A number (nearly always) is copied as it is; a value with a reference takes one.
    if (RValue_KindIsRefCounted(a[best].kind))
        RValue_Assign(&r, &a[best]);
    else
        r = a[best];
}

void F_Min(RValue& r, CInstance*, CInstance*, int argc, Args a) { PickExtreme<true>(r, argc, a); }
void F_Max(RValue& r, CInstance*, CInstance*, int argc, Args a) { PickExtreme<false>(r, argc, a); }

void F_Mean(RValue& r, CInstance*, CInstance*, int argc, Args a)
{
    Number(r, 0.0);
    if (argc <= 0)
        return;
    double sum = 0.0;
    for (int i = 0; i < argc; ++i)
        sum += ZqGR(a, i);
    Number(r, sum / argc);
}

void F_Median(RValue& r, CInstance*, CInstance*, int argc, Args a)
{
    Number(r, 0.0);
    if (argc <= 0)
        return;
    std::vector<double> values(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i)
        values[static_cast<size_t>(i)] = ZqGR(a, i);
    // Sorts the converted copies, so the arguments themselves keep their order.
    std::sort(values.begin(), values.end());
    // An even count gives the upper of the two middle values, not their mean: for 1, 2, 3, 4 the
    // index is 2 and the result 3.
    Number(r, values[static_cast<size_t>(argc / 2)]);
}

void F_Choose(RValue& r, CInstance*, CInstance*, int argc, Args a)
{
    Number(r, 0.0);
    if (argc > 0)
        RValue_Assign(&r, &a[RandomInt(argc)]);
}

// Random numbers.
uint64_t Random63()
{
    // Two draws in separate statements, so their order is fixed and a given seed repeats the same
    // sequence. The mask clears the top bit, which keeps the number within a signed 64-bit
    // integer.
    uint64_t high = RandomNext();
    uint64_t low = RandomNext();
    return ((high << 32) | low) & 0x7fffffffffffffffull;
}

// Raises as well as answers: both built-ins that change the seed ask here first and leave the
// generator alone on true.
bool SeedLocked()
{
    if (g_RandomSeedLocked)
        RuntimeError("The random number seed is set to be read-only");
    return g_RandomSeedLocked;
}

void F_Random(RValue& r, CInstance*, CInstance*, int, Args a) { Number(r, RandomReal(1.0) * ZqGR(a, 0)); }

void F_RandomRange(RValue& r, CInstance*, CInstance*, int, Args a)
{
    double from = ZqGR(a, 0);
    double to = ZqGR(a, 1);
    // The bounds may come in either order: for 10 and 4 the span is 6 and the base 4, so a draw of
    // 0.5 gives 7.
    Number(r, RandomReal(1.0) * std::fabs(to - from) + std::min(from, to));
}

void F_IRandom(RValue& r, CInstance*, CInstance*, int, Args a)
{
    int64_t n = ArgAsInt64(a, 0);
    // Unsigned spans: -INT64_MIN and INT64_MAX + 1 still fit.
    if (n >= 0) {
        // The bound itself can be drawn: n = 5 gives a span of 6 and results 0 to 5. For n = 0 the
        // span is 1 and the result 0, but the generator still moves.
        uint64_t span = static_cast<uint64_t>(n) + 1u;
        Number(r, static_cast<double>(Random63() % span));
    } else {
        // For n = -3 the span is 4 and the results run from 0 down to -3.
        uint64_t span = 0u - static_cast<uint64_t>(n) + 1u;
        Number(r, -static_cast<double>(Random63() % span));
    }
}

void F_IRandomRange(RValue& r, CInstance*, CInstance*, int, Args a)
{
    int64_t x = ArgAsInt64(a, 0);
    int64_t y = ArgAsInt64(a, 1);
    int64_t lo = std::min(x, y);
    // Inclusive at both ends and independent of the order: 3 and 1 give lo = 1, a span of 3 and
    // results 1 to 3. The subtraction is unsigned, so bounds far apart cannot overflow a signed
    // integer.
    uint64_t span = static_cast<uint64_t>(std::max(x, y)) - static_cast<uint64_t>(lo) + 1u;
    uint64_t draw = Random63();
    // A span of the whole 64-bit range wraps to 0: every draw is then in range as it is.
    uint64_t offset = span == 0 ? draw : draw % span;
    // The sum wraps in unsigned arithmetic and the cast brings back the sign: lo = -2 with an
    // offset of 4 gives 2.
    Number(r, static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(lo) + offset)));
}

void F_RandomSetSeed(RValue& r, CInstance*, CInstance*, int, Args a)
{
    Number(r, 0.0);
    if (!SeedLocked())
        SetRandomSeed(ZqGU32(a, 0));
}

void F_RandomGetSeed(RValue& r, CInstance*, CInstance*, int, Args)
{
    RandomState state;
    GetRandomState(&state);
    Number(r, static_cast<double>(state.seed));
}

// The wall clock, read once when the program's statics are initialised. It sets runs apart even
// where the steady clock, whose starting point is not fixed, shows the same count.
const int64_t s_startMicroseconds =
    std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();

void F_Randomize(RValue& r, CInstance*, CInstance*, int, Args)
{
    Number(r, 0.0);
    if (SeedLocked())
        return;
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    uint64_t micros = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
    // The multiplication binds tighter than the xor: it spreads a small change in the microseconds
    // over the upper bits, and then the start time is mixed in.
    uint64_t mixed = micros * 6364136223846793005ull ^ static_cast<uint64_t>(s_startMicroseconds);
    // The upper half is folded into the lower one before the cut to 32 bits, so that it still
    // affects the seed.
    uint32_t seed = static_cast<uint32_t>(mixed ^ (mixed >> 32));
    Number(r, static_cast<double>(SetRandomSeed(seed)));
}

void F_MathGetEpsilon(RValue& r, CInstance*, CInstance*, int, Args) { Number(r, g_Epsilon); }

void F_MathSetEpsilon(RValue& r, CInstance*, CInstance*, int, Args a)
{
    Number(r, 0.0);
    double e = ZqGR(a, 0);
    // Written as a negated range test so that NaN is refused too. A value outside 0 up to but not
    // including 1 is ignored without an error.
    if (!(e >= 0.0 && e < 1.0))
        return;
    // Zero stands for the smallest preset, 1e-11: with a true 0 the strict test in Flush would
    // never clear anything.
    g_Epsilon = e == 0.0 ? 1e-11 : e;
}

// Pure: on reals no error, no change of state, no instance. Not so: sqrt and the inverse sines and
// cosines (they raise on some reals), the random numbers (they move the generator).
constexpr BuiltinRoutine kRoutines[] = {
    {"random", F_Random, kInPlace}, {"random_range", F_RandomRange, kInPlace}, {"irandom", F_IRandom, kInPlace},
    {"irandom_range", F_IRandomRange, kInPlace}, {"random_set_seed", F_RandomSetSeed}, {"random_get_seed", F_RandomGetSeed},
    {"randomize", F_Randomize}, {"randomise", F_Randomize}, {"abs", RealRoutine<Abs>, kPure}, {"round", RealRoutine<Round>, kPure},
    {"floor", RealRoutine<Floor>, kPure}, {"ceil", RealRoutine<Ceil>, kPure}, {"sign", RealRoutine<Sign>, kPure}, {"frac", RealRoutine<Frac>, kPure}, {"sqrt", F_Sqrt, kInPlace}, {"sqr", RealRoutine<Sqr>, kPure},
    {"exp", F_Exp, kPure}, {"ln", F_Ln, kPure}, {"log2", F_Log2, kPure}, {"log10", F_Log10, kPure}, {"sin", RealRoutine<Sin>, kPure}, {"cos", RealRoutine<Cos>, kPure},
    {"tan", RealRoutine<Tan>, kPure}, {"arcsin", F_Arcsin, kInPlace}, {"arccos", F_Arccos, kInPlace}, {"arctan", F_Arctan, kPure}, {"arctan2", F_Arctan2, kPure},
    {"dsin", RealRoutine<DSin>, kPure}, {"dcos", RealRoutine<DCos>, kPure}, {"dtan", RealRoutine<DTan>, kPure}, {"darcsin", F_DArcsin, kInPlace}, {"darccos", F_DArccos, kInPlace},
    {"darctan", F_DArctan, kPure}, {"darctan2", F_DArctan2, kPure}, {"degtorad", F_DegToRad, kPure}, {"radtodeg", F_RadToDeg, kPure},
    {"power", F_Power, kPure}, {"logn", F_Logn, kPure}, {"min", F_Min, kPure}, {"max", F_Max, kPure}, {"mean", F_Mean, kPure},
    {"median", F_Median, kPure}, {"choose", F_Choose}, {"clamp", F_Clamp, kPure}, {"lerp", F_Lerp, kPure},
    {"point_distance", F_PointDistance, kPure}, {"point_direction", F_PointDirection, kPure}, {"lengthdir_x", F_LengthdirX, kPure},
    {"lengthdir_y", F_LengthdirY, kPure}, {"point_distance_3d", F_PointDistance3d, kPure}, {"dot_product", F_DotProduct, kPure},
    {"dot_product_normalised", F_DotProductNormalised, kPure}, {"dot_product_normalized", F_DotProductNormalised, kPure},
    {"dot_product_3d", F_DotProduct3d, kPure}, {"dot_product_3d_normalised", F_DotProduct3dNormalised, kPure},
    {"dot_product_3d_normalized", F_DotProduct3dNormalised, kPure}, {"math_set_epsilon", F_MathSetEpsilon},
    {"math_get_epsilon", F_MathGetEpsilon}, {"angle_difference", F_AngleDifference, kPure},
};

// Ties a built-in's address to the plain function behind it, so that a caller who already has a
// double can skip the argument array.
struct RealForm {
    TRoutine routine;
    MathRealForm real;
};

// Both fields come from the same F, so the built-in and its direct form cannot drift apart.
template <double (*F)(double)> constexpr RealForm Real() { return {RealRoutine<F>, F}; }

// Only built-ins made with RealRoutine can be listed. sqrt and the inverse sines and cosines have
// their own bodies because they may raise.
constexpr RealForm kRealForms[] = {Real<Abs>(), Real<Round>(), Real<Floor>(), Real<Ceil>(), Real<Sign>(),
                                   Real<Frac>(), Real<Sqr>(),  Real<Sin>(),   Real<Cos>(),  Real<Tan>(),
                                   Real<DSin>(), Real<DCos>(), Real<DTan>()};

} // namespace

BuiltinRoutines Math_NumberRoutines()
{
    return kRoutines;
}

// Searches by address and gives null for a routine without a direct form, so the caller must test
// the answer before calling it.
MathRealForm Math_RealFormOf(TRoutine routine)
{
    for (const RealForm& form : kRealForms)
        if (form.routine == routine)
            return form.real;
    return nullptr;
}
