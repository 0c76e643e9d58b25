/*
 * Checks loose equality, strict equality and ordering of script values against tables of operand
 * pairs. The helpers Loose and Less call the function under test, check its status and the kind of
 * its answer, and reduce that answer to a bool or an int which the tables can state. StrictEquals
 * returns its answer directly and needs no helper.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Value_Factory.h"
#include "vm/JS_Compare.h"
#include "vm/JS_Convert.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// LooseEquals reports success by its status and the answer by a real of 1 or 0, so both are
// checked here before the number becomes a bool.
bool Loose(const Val& x, const Val& y)
{
    Val answer;
    EXPECT_EQ(LooseEquals(answer.get(), x, y), CONVERT_OK);
    EXPECT_EQ(RValue_Kind(answer), VALUE_REAL);
    return answer.get()->val == 1.0;
}

// 1 true, 0 false, -1 unordered.
int Less(const Val& x, const Val& y, bool leftFirst = true)
{
    Val answer;
    EXPECT_EQ(LessThan(answer.get(), x, y, leftFirst), CONVERT_OK);
    // An undefined answer means that the operands have no order, which happens when either becomes
    // NaN. It has to be sorted out before the kind check below, which accepts only reals.
    if (RValue_Kind(answer) == VALUE_UNDEFINED)
        return -1;
    EXPECT_EQ(RValue_Kind(answer), VALUE_REAL);
    return answer.get()->val == 1.0 ? 1 : 0;
}

// One pair of operands with the expected answer of both equalities. No row is strictly equal
// without being loosely equal too; the rows where the two differ pair a text with a number or
// bool, or undefined with null.
struct EqualityCase {
    const char* name;
    Val x;
    Val y;
    bool loose;
    bool strict;
};

TEST(ScriptEquality, PrimitiveKindTable)
{
    // A text beside a number or bool is converted first, so ' 5 ' equals 5 and '' equals false,
    // both being 0. Null is not converted: it differs from 0 loosely as well, although ToNumber
    // would turn it into 0. A string value with a null text pointer counts as the empty string.
    const EqualityCase cases[] = {
        {"'10' vs 10", Val::Str("10"), Val::Real(10), true, false},
        {"'abc' vs 5", Val::Str("abc"), Val::Real(5), false, false},
        {"undefined vs null", Val::Undefined(), Val::Null(), true, false},
        {"null vs undefined", Val::Null(), Val::Undefined(), true, false},
        {"null vs 0", Val::Null(), Val::Real(0), false, false},
        {"undefined vs 0", Val::Undefined(), Val::Real(0), false, false},
        {"int32 5 vs 5", Val::Int32(5), Val::Real(5), true, true},
        {"5 vs int32 5", Val::Real(5), Val::Int32(5), true, true},
        {"int64 vs ref", Val::Int64(7), Val::Ref(7), true, true},
        {"+0 vs -0", Val::Real(0.0), Val::Real(-0.0), true, true},
        {"NaN vs NaN", Val::Real(NAN), Val::Real(NAN), false, false},
        {"true vs 1", Val::Bool(true), Val::Real(1), true, true}, // bool is in the number group
        {"1 vs true", Val::Real(1), Val::Bool(true), true, true},
        {"true vs '1'", Val::Bool(true), Val::Str("1"), true, false},
        {"'1' vs true", Val::Str("1"), Val::Bool(true), true, false},
        {"false vs ''", Val::Bool(false), Val::Str(""), true, false},
        {"true vs true", Val::Bool(true), Val::Bool(true), true, true},
        {"true vs false", Val::Bool(true), Val::Bool(false), false, false},
        {"'a' vs 'a'", Val::Str("a"), Val::Str("a"), true, true},
        {"'a' vs 'b'", Val::Str("a"), Val::Str("b"), false, false},
        {"null text vs ''", Val::Str(nullptr), Val::Str(""), true, true},
        {"'5' vs int32 5", Val::Str("5"), Val::Int32(5), true, false},
        {"' 5 ' vs 5", Val::Str(" 5 "), Val::Real(5), true, false},
        {"undefined vs undefined", Val::Undefined(), Val::Undefined(), true, true},
        {"null vs null", Val::Null(), Val::Null(), true, true},
        {"'null' vs null", Val::Str("null"), Val::Null(), false, false},
        {"same ptr", Val::Ptr(0x10), Val::Ptr(0x10), false, false}, // other kinds never equal
        {"ptr vs number", Val::Ptr(0x10), Val::Real(16), false, false},
    };
    for (const EqualityCase& c : cases) {
        EXPECT_EQ(Loose(c.x, c.y), c.loose) << c.name;
        EXPECT_EQ(StrictEquals(c.x, c.y), c.strict) << c.name;
    }
}

TEST(ScriptEquality, SameValueOfAnOtherKindIsNeverEqualToItself)
{
    // The same value stands on both sides, so a shortcut that compares identity first would make
    // these checks fail.
    const Val vec = Val::Kind(VALUE_VEC3);
    EXPECT_FALSE(StrictEquals(vec, vec));
    EXPECT_FALSE(Loose(vec, vec));
}

TEST(ScriptOrder, LessThanTable)
{
    struct Case {
        const char* name;
        Val x;
        Val y;
        int expected;
    };
    // Two texts compare character by character, so '10' comes before '9' because '1' precedes '9'.
    // With a number on one side the text is converted instead: '10' < 9 becomes 10 < 9, and 'x'
    // becomes NaN, which leaves the pair unordered.
    const Case cases[] = {
        {"'ab' < 'abc'", Val::Str("ab"), Val::Str("abc"), 1},
        {"'abc' < 'ab'", Val::Str("abc"), Val::Str("ab"), 0},
        {"'ab' < 'ab'", Val::Str("ab"), Val::Str("ab"), 0},
        {"'' < 'a'", Val::Str(""), Val::Str("a"), 1},
        {"'b' < 'a'", Val::Str("b"), Val::Str("a"), 0},
        {"'a' < 'b'", Val::Str("a"), Val::Str("b"), 1},
        {"'z' < 'e-acute' (by code point)", Val::Str("z"), Val::Str("\xC3\xA9"), 1},
        {"'10' < '9' (as text)", Val::Str("10"), Val::Str("9"), 1},
        {"'10' < 9 (as numbers)", Val::Str("10"), Val::Real(9), 0},
        {"1 < NaN", Val::Real(1), Val::Real(NAN), -1},
        {"'x' < 1", Val::Str("x"), Val::Real(1), -1},
        {"1 < 2", Val::Real(1), Val::Real(2), 1},
        {"int32 1 < int64 2", Val::Int32(1), Val::Int64(2), 1},
        {"-0 < +0", Val::Real(-0.0), Val::Real(0.0), 0},
        {"-inf < inf", Val::Real(-kInf), Val::Real(kInf), 1},
        {"inf < inf", Val::Real(kInf), Val::Real(kInf), 0},
        {"null < 1", Val::Null(), Val::Real(1), 1},
        {"undefined < 1", Val::Undefined(), Val::Real(1), 1}, // undefined converts to 0 here
        {"false < true", Val::Bool(false), Val::Bool(true), 1},
    };
    for (const Case& c : cases) {
        // For primitive operands the answer must not depend on leftFirst, so each row runs with
        // both settings.
        EXPECT_EQ(Less(c.x, c.y, true), c.expected) << c.name;
        EXPECT_EQ(Less(c.x, c.y, false), c.expected) << c.name;
    }
}

} // namespace
