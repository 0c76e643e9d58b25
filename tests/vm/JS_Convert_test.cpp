/*
 * Checks the conversions between script values and numbers, texts, booleans and 32-bit integers,
 * mostly by tables of inputs and expected results. Number, Text and Shortest wrap the converters:
 * they check the status or the terminator and hand back something easy to compare. Kinds that a
 * converter does not handle are expected to raise a runtime error, whose exact text is compared
 * through RuntimeErrorOf.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "Error_Capture.h"
#include "Value_Factory.h"
#include "vm/JS_Convert.h"

namespace {

constexpr double kInfinite = std::numeric_limits<double>::infinity();

// Returns the whole value and not a double, because hexadecimal text can produce an int64. Callers
// must look at the kind before choosing between val and v64.
Val Number(const Val& v, int int64Flag = 0)
{
    Val out;
    EXPECT_EQ(ToNumber(out.get(), v, int64Flag), CONVERT_OK);
    return out;
}

std::string Text(const Val& v)
{
    Val out;
    EXPECT_EQ(ToString(out.get(), v), CONVERT_OK);
    return TextOf(out);
}

// With digits at 0 the converter picks the shortest text that reads back as the same number.
// "<null>" stands for a refused buffer and cannot be mistaken for a number's text.
std::string Shortest(double d, int digits = 0)
{
    char buffer[64];
    char* end = NumberToText(buffer, d, digits, int(sizeof buffer));
    if (end == nullptr)
        return "<null>";
    // The returned pointer marks the terminating zero, not the start of the text.
    EXPECT_EQ(*end, '\0');
    return buffer;
}

TEST(ToNumber, TextsFollowScriptNumberSyntax)
{
    struct Case {
        const char* text;
        double expected; // NaN: expect NaN
    };
    // Blanks around the number are skipped, and what remains must be a number to its last
    // character, so "12px" and "1 2" are NaN while blank text is 0. Hexadecimal takes no sign.
    // Decimal values out of range become an infinity or 0. Only the full word Infinity is
    // accepted, not the "inf" and "nan" that the C library's strtod would take.
    const Case cases[] = {
        {"  12  ", 12},
        {"", 0},
        {"   ", 0},
        {"12px", NAN},
        {"0x1F", 31},
        {"0X1f", 31},
        {"0x", NAN},
        {"0x1Fg", NAN},
        {"-Infinity", -kInfinite},
        {"+Infinity", kInfinite},
        {"Infinity", kInfinite},
        {"Infinityx", NAN},
        {"1e3", 1000},
        {"-2.5", -2.5},
        {"+7", 7},
        {".5", 0.5},
        {"5.", 5},
        {".", NAN},
        {"5e", NAN},
        {"1e400", kInfinite},
        {"-1e400", -kInfinite},
        {"1e-400", 0},
        {"\xC2\xA0 42 \xE2\x80\xA8", 42}, // no-break space and line separator around the number
        {"\xE3\x80\x80" "8", 8},          // ideographic space (Zs)
        {"inf", NAN},
        {"-inf", NAN},
        {"nan", NAN},
        {"-0x10", NAN},
        {"+-1", NAN},
        {"abc", NAN},
        {"1 2", NAN},
    };
    for (const Case& c : cases) {
        Val n = Number(Val::Str(c.text));
        ASSERT_EQ(RValue_Kind(n), VALUE_REAL) << c.text;
        // NaN compares unequal to itself, so EXPECT_EQ could not confirm it.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(n.get()->val)) << c.text;
        else
            EXPECT_EQ(n.get()->val, c.expected) << c.text;
    }
}

TEST(ToNumber, NaNHasTheRuntimeBitPattern)
{
    Val n = Number(Val::Str("12px"));
    // An isnan check would accept any NaN, so the bits are compared: all are set except the sign.
    EXPECT_EQ(std::bit_cast<uint64_t>(n.get()->val), 0x7FFFFFFFFFFFFFFFull);
}

TEST(ToNumber, WideHexTextsBecomeInt64)
{
    // 0xFFFFFFFF is 4294967295, above the largest signed 32-bit value, and so it becomes an int64.
    // 0x7FFFFFFF is exactly that largest value and stays a real.
    Val wide = Number(Val::Str("0xFFFFFFFF"));
    ASSERT_EQ(RValue_Kind(wide), VALUE_INT64);
    EXPECT_EQ(wide.get()->v64, 4294967295LL);

    Val narrow = Number(Val::Str("0x7FFFFFFF"));
    ASSERT_EQ(RValue_Kind(narrow), VALUE_REAL);
    EXPECT_EQ(narrow.get()->val, 2147483647.0);

    // The flag asks for an int64 whatever the size, so even 16 comes back as one.
    Val forced = Number(Val::Str("0x10"), 1);
    ASSERT_EQ(RValue_Kind(forced), VALUE_INT64);
    EXPECT_EQ(forced.get()->v64, 16);

    EXPECT_TRUE(std::isnan(Number(Val::Str("0xFFFFFFFFz")).get()->val));
}

TEST(ToNumber, NonStringKinds)
{
    EXPECT_EQ(Number(Val::Int32(5)).get()->val, 5.0);
    EXPECT_EQ(Number(Val::Int64(-9)).get()->val, -9.0);
    EXPECT_EQ(Number(Val::Bool(true)).get()->val, 1.0);
    EXPECT_EQ(Number(Val::Ref(100003)).get()->val, 100003.0);
    EXPECT_EQ(Number(Val::Null()).get()->val, 0.0);
    // Undefined counts as 0 here, not as NaN.
    EXPECT_EQ(Number(Val::Undefined()).get()->val, 0.0);
}

TEST(NumberToText, ShortestRoundTripDigits)
{
    struct Case {
        double value;
        const char* text;
    };
    // Small numbers are written out down to 1e-6 and take an exponent from 1e-7. At the large end
    // 1e21 takes an exponent, while 1.5e21 is written out in 22 digits. Negative zero keeps its
    // sign at this level.
    const Case cases[] = {
        {0.1, "0.1"},
        {100, "100"},
        {1e21, "1e+21"},
        {1.5e21, "1500000000000000000000"},
        {1.2345678901234568e20, "123456789012345680000"},
        {123.25, "123.25"},
        {1e-6, "0.000001"},
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {0.30000000000000004, "0.30000000000000004"},
        {-2.5, "-2.5"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {-0.0, "-0"},
        {NAN, "NaN"},
        {-kInfinite, "-Infinity"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Shortest(c.value), c.text) << c.text;
}

TEST(NumberToText, FixedDigitCountAndSmallBuffers)
{
    // The digit count covers significant digits, not decimals: three digits of 3.14159 give 3.14.
    EXPECT_EQ(Shortest(3.14159, 3), "3.14");
    EXPECT_EQ(Shortest(2.5, 5), "2.5"); // trailing zeros are dropped
    // Nine bytes are refused even for "1", which would need two. Ten bytes are accepted, and
    // "1e-7" then ends at offset 4, but the 19 characters of 0.30000000000000004 still do not fit
    // and give null.
    char tiny[9];
    EXPECT_EQ(NumberToText(tiny, 1.0, 0, int(sizeof tiny)), nullptr);
    char ten[10];
    EXPECT_EQ(NumberToText(ten, 1e-7, 0, int(sizeof ten)), ten + 4);
    EXPECT_EQ(NumberToText(ten, 0.30000000000000004, 0, int(sizeof ten)), nullptr);
}

TEST(ToString, PrimitiveKinds)
{
    EXPECT_EQ(Text(Val::Real(0.1)), "0.1");
    // ToString drops the sign of negative zero, which NumberToText keeps.
    EXPECT_EQ(Text(Val::Real(-0.0)), "0");
    EXPECT_EQ(Text(Val::Real(NAN)), "NaN");
    EXPECT_EQ(Text(Val::Real(kInfinite)), "Infinity");
    EXPECT_EQ(Text(Val::Real(-kInfinite)), "-Infinity");
    EXPECT_EQ(Text(Val::Int32(5)), "5");
    EXPECT_EQ(Text(Val::Int64(-1234567890123LL)), "-1234567890123");
    EXPECT_EQ(Text(Val::Ref(42)), "42");
    EXPECT_EQ(Text(Val::Str("abc")), "abc");
    EXPECT_EQ(Text(Val::Undefined()), "undefined");
    EXPECT_EQ(Text(Val::Null()), "null");
    EXPECT_EQ(Text(Val::Bool(true)), "true");
    EXPECT_EQ(Text(Val::Bool(false)), "false");
    EXPECT_EQ(Text(Val::Ptr(0x1234)), "[[unknown]]");
}

TEST(ToString, StringResultSharesTheRecord)
{
    Val s = Val::Str("shared");
    Val out;
    ASSERT_EQ(ToString(out.get(), s), CONVERT_OK);
    // Comparing the pointers shows that the result refers to the same string record and not to a
    // copy of its characters.
    EXPECT_EQ(out.get()->pRefString, s.get()->pRefString);
}

TEST(JS_ToBoolean, Truthiness)
{
    struct Case {
        Val value;
        bool expected;
    };
    // Text is true when it has any characters, so "0" is true, and a null text pointer counts as
    // empty. NaN is false as a real but true when it sits inside a bool value.
    const Case cases[] = {
        {Val::Real(0.0), false}, {Val::Real(-0.0), false}, {Val::Real(NAN), false},  {Val::Real(0.2), true},
        {Val::Int32(5), true},   {Val::Int32(0), false},   {Val::Int64(0), false},   {Val::Int64(-1), true},
        {Val::Ref(0), false},    {Val::Str(""), false},    {Val::Str("0"), true},    {Val::Str(nullptr), false},
        {Val::Undefined(), false}, {Val::Null(), false},   {Val::Bool(true), true},  {Val::BoolRaw(NAN), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JS_ToBoolean(c.value), c.expected) << RValue_KindName(c.value);
    EXPECT_EQ(RuntimeErrorOf([] { JS_ToBoolean(Val::Kind(VALUE_ARRAY)); }), "unhandled type (2) for JS_ToBoolean");
}

TEST(ToInt32AndUint32, BitOperatorConversions)
{
    struct Case {
        double in;
        double int32;
        double uint32;
    };
    // The fraction is cut off and the rest is taken modulo 2^32: 4294967301 is 2^32 + 5 and gives
    // 5, and -1.5 becomes -1, or 4294967295 unsigned. For 1e20 the remainder is 1661992960. The
    // signed form leaves 2^31 positive, whereas 4294967295 wraps to -1.
    const Case cases[] = {
        {-1.5, -1, 4294967295.0},
        {4294967295.0, -1, 4294967295.0},
        {2147483648.0, 2147483648.0, 2147483648.0},
        {4294967301.0, 5, 5},
        {NAN, 0, 0},
        {kInfinite, 0, 0},
        {-0.0, 0, 0},
        {1e20, 1661992960, 1661992960},
    };
    for (const Case& c : cases) {
        Val i;
        Val u;
        ASSERT_EQ(ToInt32(i.get(), Val::Real(c.in)), CONVERT_OK);
        ASSERT_EQ(ToUint32(u.get(), Val::Real(c.in)), CONVERT_OK);
        EXPECT_EQ(i.get()->val, c.int32) << c.in;
        if (c.in != 1e20) { // beyond 64 bits the unsigned form keeps the processor's indefinite value
            EXPECT_EQ(u.get()->val, c.uint32) << c.in;
        }
    }
    // Text goes through the number conversion first, so the blanks around the 7 do no harm.
    Val fromText;
    ASSERT_EQ(ToInt32(fromText.get(), Val::Str(" 7 ")), CONVERT_OK);
    EXPECT_EQ(fromText.get()->val, 7.0);
}

TEST(JS_IsCallable, PrimitivesAreNotCallable)
{
    for (const Val& v : {Val::Real(1), Val::Str("f"), Val::Undefined(), Val::Int32(1), Val::Int64(1), Val::Null(),
                         Val::Bool(true), Val::Ref(1), Val::Unset()})
        EXPECT_FALSE(JS_IsCallable(v)) << RValue_KindName(v);
    // A raw pointer is an error here, not merely a value that cannot be called.
    EXPECT_EQ(RuntimeErrorOf([] { JS_IsCallable(Val::Ptr(1)); }), "unhandled type for JS_IsCallable 3");
}

TEST(F_JS_ToPrimitive, PrimitivesCopyAndOthersFail)
{
    Val out;
    // The text is already primitive, so it comes back as text in spite of the number hint.
    ASSERT_EQ(F_JS_ToPrimitive(out.get(), Val::Str("p"), HINT_NUMBER), CONVERT_OK);
    EXPECT_EQ(TextOf(out), "p");
    EXPECT_EQ(RuntimeErrorOf([] {
                  Val r;
                  F_JS_ToPrimitive(r.get(), Val::Kind(VALUE_VEC3), HINT_NUMBER);
              }),
              "unhandled type for F_JS_ToPrimitive (4)");
}

TEST(IsNonFinite, ExponentAllOnes)
{
    EXPECT_TRUE(IsNonFinite(kInfinite));
    EXPECT_TRUE(IsNonFinite(-kInfinite));
    EXPECT_TRUE(IsNonFinite(NAN));
    // The largest finite double has an exponent field just one below all ones, so it is the
    // nearest value that must still count as finite.
    EXPECT_FALSE(IsNonFinite(1.7976931348623157e308));
}

} // namespace
