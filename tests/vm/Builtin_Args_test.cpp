/*
 * Checks the getters that built-ins use to read arguments as integers, reals, booleans, pointers
 * and text, by giving them values of many kinds. An accepted value is converted, and out-of-range
 * numbers wrap, clamp or become 0 depending on the getter; a wrong kind raises a runtime error,
 * which RuntimeErrorOf returns as text. Those messages begin with g_CurrentBuiltinName, so the
 * fixture sets it before each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Error_Capture.h"
#include "Value_Factory.h"
#include "vm/Builtin_Args.h"

namespace {

class ArgumentGetters : public ::testing::Test {
protected:
    void SetUp() override { g_CurrentBuiltinName = "test_builtin"; }
    void TearDown() override
    {
        g_CurrentBuiltinName = "";
        // Texts that ZqGS makes from numbers live in scratch memory until this call, so no pointer
        // to one may outlive its test.
        ArgScratch_Reset();
    }
};

TEST_F(ArgumentGetters, NumbersAndNumericStrings)
{
    EXPECT_EQ(ZqGI32(Val::Str("12"), 0), 12);
    EXPECT_EQ(ZqGI32(Val::Real(2.9), 0), 2);
    EXPECT_EQ(ZqGI32(Val::Real(-2.9), 0), -2);
    // 4294967297 is 2^32 + 1, and its low 32 bits give 1.
    EXPECT_EQ(ZqGI32(Val::Real(4294967297.0), 0), 1);
    // Too large even for 64 bits, so there are no low bits to keep and the result is 0, as for
    // NaN.
    EXPECT_EQ(ZqGI32(Val::Real(1e30), 0), 0);
    EXPECT_EQ(ZqGI32(Val::Real(NAN), 0), 0);
    EXPECT_EQ(ZqGI32(Val::Int64(4294967297LL), 0), 1);
    EXPECT_EQ(ZqGI32(Val::Bool(true), 0), 1);
    EXPECT_EQ(ZqGI32(Val::Ref(100001), 0), 100001);
    EXPECT_EQ(ZqGI32(Val::Str("0x10"), 0), 16);
    EXPECT_FLOAT_EQ(ZqGF(Val::Str("-12"), 0), -12.0f);
    EXPECT_FLOAT_EQ(ZqGF(Val::Int32(3), 0), 3.0f);
    EXPECT_DOUBLE_EQ(ZqGR(Val::Str("2.5"), 0), 2.5);
    EXPECT_DOUBLE_EQ(ZqGR(Val::Int64(-4), 0), -4.0);
    EXPECT_TRUE(std::isnan(ZqGR(Val::Str("1x"), 0))); // numeric by its first byte, then not a number
    EXPECT_EQ(ZqGU32(Val::Real(-1.0), 0), 0xFFFFFFFFu);
    EXPECT_EQ(ZqGU32(Val::Real(4294967295.0), 0), 4294967295u);
    // Below the 32-bit minimum the value stops at -2147483648, seen here as 0x80000000; wrapping
    // would have given 1294967296.
    EXPECT_EQ(ZqGU32(Val::Real(-3e9), 0), 0x80000000u);
    EXPECT_EQ(ArgAsInt64(Val::Real(-5.7), 0), -5);
    EXPECT_EQ(ArgAsInt64(Val::Int32(-3), 0), -3);
    EXPECT_EQ(ArgAsInt64(Val::Str("0xFFFFFFFFFF"), 0), 0xFFFFFFFFFFLL);
    EXPECT_EQ(ArgAsPointerOrNumber(Val::Real(-7.9), 0), -7);
    // Out of range gives INT32_MIN here, while a pointer, as on the next line, keeps its low 32
    // bits.
    EXPECT_EQ(ArgAsPointerOrNumber(Val::Real(1e12), 0), INT32_MIN);
    EXPECT_EQ(ArgAsPointerOrNumber(Val::Ptr(0x1234567800000042ull), 0), 0x42);
    EXPECT_EQ(ArgAsPointer(Val::Ptr(0xABCDEF), 0), uintptr_t(0xABCDEF));
}

TEST_F(ArgumentGetters, Booleans)
{
    // A real must be above 0.5 to be true; exactly 0.5 is still false.
    EXPECT_FALSE(ZqGB(Val::Real(0.5), 0));
    EXPECT_TRUE(ZqGB(Val::Real(0.51), 0));
    // A boolean does not use the 0.5 threshold: 0.2 stored in one is true, and so is NaN.
    EXPECT_TRUE(ZqGB(Val::BoolRaw(0.2), 0));
    EXPECT_TRUE(ZqGB(Val::BoolRaw(NAN), 0));
    EXPECT_FALSE(ZqGB(Val::Int32(0), 0));
    EXPECT_TRUE(ZqGB(Val::Int64(2), 0));
    EXPECT_FALSE(ZqGB(Val::Ref(-1), 0));
    EXPECT_TRUE(ZqGB(Val::Ptr(8), 0));
    EXPECT_FALSE(ZqGB(Val::Ptr(0), 0));
    EXPECT_FALSE(ZqGB(Val::Undefined(), 0));
}

TEST_F(ArgumentGetters, WrongKindsRaiseNamedMessages)
{
    struct Case {
        // A plain function pointer, so the lambdas below cannot capture and have to build their
        // values inside.
        std::string (*call)();
        const char* message;
    };
    const Case cases[] = {
        {[] { return RuntimeErrorOf([] { ZqGB(Val::Str("x"), 0); }); },
         "test_builtin argument 1 incorrect type (string) expecting a Boolean (ZqGB)"},
        {[] {
             return RuntimeErrorOf([] {
                 // ZqGI32 and ZqGR refuse text that starts with a minus sign, while ZqGF takes
                 // "-12" yet refuses a bare "-". The bad value sits at index 1 and is reported as
                 // argument 2.
                 Val args[2] = {Val::Real(0), Val::Str("-12")};
                 ZqGI32(args[0].get(), 1);
             });
         },
         "test_builtin argument 2 incorrect type (string) expecting a Number (ZqGI32)"},
        {[] { return RuntimeErrorOf([] { ZqGR(Val::Str("-12"), 0); }); },
         "test_builtin argument 1 incorrect type (string) expecting a Number (ZqGR)"},
        {[] { return RuntimeErrorOf([] { ZqGF(Val::Str("-"), 0); }); },
         "test_builtin argument 1 incorrect type (string) expecting a Number (ZqGF)"},
        {[] { return RuntimeErrorOf([] { ZqGU32(Val::Null(), 0); }); },
         "test_builtin argument 1 incorrect type (null) expecting a Number (ZqGU32)"},
        {[] { return RuntimeErrorOf([] { ArgAsInt64(Val::Ptr(1), 0); }); },
         "test_builtin argument 1 incorrect type (ptr) expecting a Number"},
        {[] { return RuntimeErrorOf([] { ArgAsPointer(Val::Real(1), 0); }); },
         "test_builtin argument 1 incorrect type (number) expecting a Pointer"},
        {[] { return RuntimeErrorOf([] { ArgAsPointerOrNumber(Val::Bool(true), 0); }); },
         "test_builtin argument 1 incorrect type (bool) expecting a Number or Pointer"},
        {[] { return RuntimeErrorOf([] { ZqGS(Val::Undefined(), 0); }); },
         "test_builtin argument 1 incorrect type (undefined) expecting a String (ZqGS)"},
        {[] { return RuntimeErrorOf([] { ZqGI32(Val::Unset(), 0); }); },
         "test_builtin argument 1 incorrect type (unknown) expecting a Number (ZqGI32)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), c.message);
}

TEST_F(ArgumentGetters, MessageNumbersTheArgumentFromOne)
{
    Val args[3] = {Val::Real(1), Val::Real(2), Val::Undefined()};
    // The getter takes the whole argument array and a zero-based index, so index 2 is reported as
    // argument 3.
    const std::string message = RuntimeErrorOf([&] { ZqGR(args[0].get(), 2); });
    EXPECT_EQ(message, "test_builtin argument 3 incorrect type (undefined) expecting a Number (ZqGR)");
}

TEST_F(ArgumentGetters, StringsOfOtherKinds)
{
    EXPECT_STREQ(ZqGS(Val::Str("plain"), 0), "plain");
    // A string value without text reads as an empty string, so the caller gets a usable pointer
    // and not null.
    EXPECT_STREQ(ZqGS(Val::Str(nullptr), 0), "");
    EXPECT_STREQ(ZqGS(Val::Real(2), 0), "2");
    // A whole real prints without decimals, a fractional one with two: 2 gives "2", 2.5 gives
    // "2.50".
    EXPECT_STREQ(ZqGS(Val::Real(2.5), 0), "2.50");
    EXPECT_STREQ(ZqGS(Val::Int32(-3), 0), "-3");
    EXPECT_STREQ(ZqGS(Val::Bool(true), 0), "1");
    EXPECT_STREQ(ZqGS(Val::Ref(7), 0), "ref 7");
}

TEST_F(ArgumentGetters, ScratchTextsSurviveGrowthUntilReset)
{
    // Taken before the other forty, so it would be the first to break if growth moved or reused
    // earlier texts.
    const char* first = ZqGS(Val::Real(1234567), 0);
    std::string texts[40];
    const char* kept[40];
    for (int i = 0; i < 40; ++i) {
        kept[i] = ZqGS(Val::Real(1000000 + i), 0);
        // A separate copy of the expected text, independent of the scratch memory under test.
        texts[i] = std::to_string(1000000 + i);
    }
    // Compared only after the last call: every number differs, so a shared or overwritten buffer
    // would show.
    EXPECT_STREQ(first, "1234567");
    for (int i = 0; i < 40; ++i)
        EXPECT_STREQ(kept[i], texts[i].c_str());
}

} // namespace
