// The ordering of values of every kind pair.
#include "DsFixture.h"

#include <cmath>
#include <limits>

#include "vm/Value_Factory.h"

namespace {
// One row of the comparison table; the name is printed when the row fails.
struct Case {
    const char* name;
    Val a, b;
    // The largest difference at which two numbers still count as equal: 1 and 1.4 match at 0.5.
    double precision;
    // Either an order of -1, 0 or 1, or -2 for a number paired with undefined, in both directions.
    int expected;
};
} // namespace

TEST_F(DsTest, CompareValuesFollowsTheKindTable)
{
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    // The results are not a strict ordering. "abc" against 10 gives 1 both ways round, and the
    // lower pointer gives 1 where the lower number gives -1. The int32 value 2^24 + 1 has no exact
    // float, so it rounds to 2^24 and compares equal. The byte 0xC3 sorts after "z" only when
    // bytes are compared as unsigned.
    const Case cases[] = {
        {"sum within default precision", Val::Real(0.1 + 0.2), Val::Real(0.3), 1e-08, 0},
        {"sum at precision zero", Val::Real(0.1 + 0.2), Val::Real(0.3), 0, 1},
        {"coarse precision", Val::Real(1), Val::Real(1.4), 0.5, 0},
        {"nan at zero precision", Val::Real(nan), Val::Real(5), 0, 0},
        {"nan after numbers", Val::Real(5), Val::Real(nan), 1e-08, 1},
        {"infinities", Val::Real(inf), Val::Real(inf), 1e-08, 0},
        {"text number equals number", Val::Str("10"), Val::Real(10), 1e-08, 0},
        {"letters after a number", Val::Str("abc"), Val::Real(10), 1e-08, 1},
        {"number before letters", Val::Real(10), Val::Str("abc"), 1e-08, 1},
        {"single precision int32", Val::Int32((1 << 24) + 1), Val::Real(1 << 24), 1e-08, 0},
        {"int32 order", Val::Int32(INT32_MIN), Val::Int32(1), 1e-08, -1},
        {"int64 against int32", Val::Int64(5), Val::Int32(7), 1e-08, -1},
        {"bool against int32", Val::Bool(true), Val::Int32(1), 1e-08, 0},
        {"strings bytewise", Val::Str("a"), Val::Str("b"), 1e-08, -1},
        {"high bytes after ascii", Val::Str("\xc3\xa9"), Val::Str("z"), 1e-08, 1},
        {"no text equals empty", Val::Str(nullptr), Val::Str(""), 1e-08, 0},
        {"no text against text", Val::Str(nullptr), Val::Str("a"), 1e-08, 1},
        {"text against no text", Val::Str("a"), Val::Str(nullptr), 1e-08, 1},
        {"undefined pair", Val(), Val(), 1e-08, 0},
        {"number against undefined", Val::Real(1), Val(), 1e-08, -2},
        {"undefined against number", Val(), Val::Real(1), 1e-08, -2},
        {"undefined against text", Val(), Val::Str("a"), 1e-08, 1},
        {"number against ptr", Val::Real(1), Val::Ptr(4), 1e-08, -1},
        {"lower pointer first", Val::Ptr(4), Val::Ptr(8), 1e-08, 1},
        {"text bool", Val::Str("true"), Val::Bool(true), 1e-08, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DS_CompareValues(c.a, c.b, c.precision, false), c.expected) << c.name;
}

TEST_F(DsTest, UnsetValuesCannotBeCompared)
{
    // An unset value raises an error against a number, but against text it gives 1 like an
    // undefined one.
    Val unset = Val::Unset();
    EXPECT_EQ(RuntimeErrorOf([&] { DS_CompareValues(unset, Val::Real(1), 1e-08, false); }),
              "Cannot compare unset variables");
    EXPECT_EQ(DS_CompareValues(unset, Val::Str("a"), 1e-08, false), 1);
}
