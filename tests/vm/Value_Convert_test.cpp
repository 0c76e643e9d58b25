/*
 * Pins down how script values turn into bool, 32-bit and 64-bit integers, reals, pointers and
 * hashes. Each test builds a temporary through the Val factory, passes it to one conversion and
 * compares the result, or runs the conversion in a lambda under RuntimeErrorOf and compares the
 * exact error text. The same input can be accepted by one conversion and refused by another:
 * undefined is false as a bool but an error as an integer. No state is carried from one test to
 * the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Error_Capture.h"
#include "Value_Factory.h"
#include "vm/Value_Convert.h"

namespace {

// Text may be a truth word in any of the letter cases shown or a number, of which the leading part
// counts: "0.2abc" reads as 0.2 and is false. Other text, such as "yes", raises an error rather
// than giving false.
TEST(ValueConversions, Bool)
{
    EXPECT_TRUE(RValue_ToBool(Val::Str("TRUE")));
    EXPECT_FALSE(RValue_ToBool(Val::Str("False")));
    EXPECT_TRUE(RValue_ToBool(Val::Str("0.7")));
    EXPECT_TRUE(RValue_ToBool(Val::Str("  1")));
    EXPECT_FALSE(RValue_ToBool(Val::Str("0.2abc")));
    EXPECT_FALSE(RValue_ToBool(Val::Str(nullptr)));
    // Exactly 0.5 is still false, so this is a threshold and not a test for non-zero.
    EXPECT_FALSE(RValue_ToBool(Val::Real(0.5)));
    EXPECT_TRUE(RValue_ToBool(Val::Int32(1)));
    EXPECT_FALSE(RValue_ToBool(Val::Undefined()));
    EXPECT_TRUE(RValue_ToBool(Val::Ptr(4)));
    EXPECT_EQ(RuntimeErrorOf([] { RValue_ToBool(Val::Str("yes")); }), "unable to convert string \"yes\" to bool");
    EXPECT_EQ(RuntimeErrorOf([] { RValue_ToBool(Val::Kind(VALUE_ARRAY)); }), "bool argument is array");
    EXPECT_EQ(RuntimeErrorOf([] { RValue_ToBool(Val::Unset()); }), "bool argument is unset");
    EXPECT_EQ(RuntimeErrorOf([] { RValue_ToBool(Val::Null()); }), "bool argument incorrect type 12");
}

TEST(ValueConversions, Int32)
{
    EXPECT_EQ(RValue_ToInt32(Val::Real(-2.9)), -2);
    // 3e9 exceeds the 32-bit range and gives the lowest integer. Going through 64 bits first would
    // have wrapped it to -1294967296.
    EXPECT_EQ(RValue_ToInt32(Val::Real(3e9)), INT32_MIN); // straight to 32 bits
    EXPECT_EQ(RValue_ToInt32(Val::Str("12abc")), 12);
    EXPECT_EQ(RValue_ToInt32(Val::Str("-40")), -40);
    EXPECT_EQ(RValue_ToInt32(Val::Str("\t+8")), 8);
    // Text that is too large stops at the maximum, unlike a real that is too large.
    EXPECT_EQ(RValue_ToInt32(Val::Str("99999999999")), INT32_MAX);
    EXPECT_EQ(RValue_ToInt32(Val::Str(nullptr)), 0);
    // A 64-bit value keeps its low 32 bits, so the high 1 is dropped and 5 remains.
    EXPECT_EQ(RValue_ToInt32(Val::Int64(0x100000005LL)), 5);
    EXPECT_EQ(RValue_ToInt32(Val::Ptr(0xFFFFFFFFull)), -1);
    // A number must come first in the text: "12abc" gives 12, but "x1" is an error.
    EXPECT_EQ(RuntimeErrorOf([] { RValue_ToInt32(Val::Str("x1")); }), "unable to convert string \"x1\" to integer");
    EXPECT_EQ(RuntimeErrorOf([] { RValue_ToInt32(Val::Kind(VALUE_ARRAY)); }), "I32 argument is array");
    EXPECT_EQ(RuntimeErrorOf([] { RValue_ToInt32(Val::Undefined()); }), "I32 argument is undefined");
    EXPECT_EQ(RuntimeErrorOf([] { RValue_ToInt32(Val::Unset()); }), "I32 argument is unset");
    EXPECT_EQ(RuntimeErrorOf([] { RValue_ToInt32(Val::Null()); }), "I32 argument incorrect type 12");
}

TEST(ValueConversions, Int64)
{
    EXPECT_EQ(RValue_ToInt64(Val::Real(-1e15)), -1000000000000000LL);
    // This is 2^53 + 1, which a double cannot hold. A detour through a real would give a result
    // ending in 992.
    EXPECT_EQ(RValue_ToInt64(Val::Str("9007199254740993")), 9007199254740993LL);
    EXPECT_EQ(RValue_ToInt64(Val::Int32(-1)), -1);
    EXPECT_EQ(RValue_ToInt64(Val::Ptr(0xFFFFFFFFull)), -1); // sign-extended from 32 bits
    EXPECT_EQ(RuntimeErrorOf([] { RValue_ToInt64(Val::Str("q")); }), "unable to convert string \"q\" to int64");
    EXPECT_EQ(RuntimeErrorOf([] { RValue_ToInt64(Val::Kind(VALUE_ARRAY)); }), "INT64 argument is array");
    EXPECT_EQ(RuntimeErrorOf([] { RValue_ToInt64(Val::Undefined()); }), "I64 argument is undefined");
    EXPECT_EQ(RuntimeErrorOf([] { RValue_ToInt64(Val::Unset()); }), "I64 argument is unset");
}

TEST(ValueConversions, Real)
{
    EXPECT_DOUBLE_EQ(RValue_ToReal(Val::Str("12abc")), 12.0);
    EXPECT_DOUBLE_EQ(RValue_ToReal(Val::Str("-1.25e2")), -125.0);
    // The payload of a reference sits in the low 32 bits. Read as a double, its whole bit pattern
    // would be NaN.
    EXPECT_DOUBLE_EQ(RValue_ToReal(Val::Ref(9)), 9.0);
    EXPECT_DOUBLE_EQ(RValue_ToReal(Val::Bool(true)), 1.0);
    EXPECT_EQ(RuntimeErrorOf([] { RValue_ToReal(Val::Str("abc")); }), "unable to convert string \"abc\" to number");
    EXPECT_EQ(RuntimeErrorOf([] { RValue_ToReal(Val::Unset()); }), "REAL argument is unset");
    EXPECT_EQ(RuntimeErrorOf([] { RValue_ToReal(Val::Undefined()); }), "REAL argument incorrect type undefined");
    // A pointer has no real value, although both integer conversions accept one.
    EXPECT_EQ(RuntimeErrorOf([] { RValue_ToReal(Val::Ptr(1)); }), "REAL argument incorrect type ptr");
}

TEST(ValueConversions, PointerIsAnOpaque32BitValue)
{
    EXPECT_EQ(RValue_ToPointer(Val::Real(4096.9)), uintptr_t(4096));
    // Text is read as hexadecimal, with or without the 0x prefix.
    EXPECT_EQ(RValue_ToPointer(Val::Str("1fA0")), uintptr_t(0x1FA0));
    // Nine hex digits do not fit in 32 bits, so the leading 1 is lost.
    EXPECT_EQ(RValue_ToPointer(Val::Str("0x123456789")), uintptr_t(0x23456789));
    EXPECT_EQ(RValue_ToPointer(Val::Str(nullptr)), uintptr_t(0));
    EXPECT_EQ(RValue_ToPointer(Val::Ptr(0x00007FFF12345678ull)), uintptr_t(0x12345678));
    // The result is zero-extended: -1 becomes 0xFFFFFFFF, where a 64-bit conversion of the same
    // low bits gives -1.
    EXPECT_EQ(RValue_ToPointer(Val::Int64(-1)), uintptr_t(0xFFFFFFFFu));
    EXPECT_EQ(RuntimeErrorOf([] { RValue_ToPointer(Val::Undefined()); }), "PTR argument is undefined");
    EXPECT_EQ(RuntimeErrorOf([] { RValue_ToPointer(Val::Unset()); }), "PTR argument is unset");
    EXPECT_EQ(RuntimeErrorOf([] { RValue_ToPointer(Val::Null()); }), "PTR argument incorrect type 12");
}

TEST(ValueConversions, Hash)
{
    // The fraction is cut off toward zero, so -7.8 hashes to -7 and not -8.
    EXPECT_EQ(RValue_Hash(Val::Real(-7.8)), -7);
    EXPECT_EQ(RValue_Hash(Val::Str("abc")), int32_t(0xCADBBE3Du)); // CRC-32 without final inversion
    EXPECT_EQ(RValue_Hash(Val::Str(nullptr)), 0);
    // Undefined hashes to 1, which keeps it apart from the 0 of a null string.
    EXPECT_EQ(RValue_Hash(Val::Undefined()), 1);
    EXPECT_EQ(RValue_Hash(Val::Int32(77)), 77);
    EXPECT_EQ(RuntimeErrorOf([] { RValue_Hash(Val::Unset()); }), "HASH argument is unset");
}

} // namespace
