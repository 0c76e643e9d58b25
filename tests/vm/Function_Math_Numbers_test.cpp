/*
 * Runs the numeric built-ins, mostly from a table of names, arguments and results, with N making
 * each call and checking that it raised no error and gave a real number. Separate tests cover
 * messages, the choice made by min and max, the epsilon and the random generator. These work on
 * the globals g_Epsilon and g_RandomSeedLocked, so the fixture sets the epsilon before each test
 * and resets both afterwards.
 */
#include "Builtin_Call.h"

#include "vm/Array_Compare.h"

#include "core/Random_Numbers.h"
#include "core/Rollback_Seed.h"

#include <cmath>
#include <limits>

namespace {

struct NumberCase {
    const char* name;
    std::vector<double> args;
    double expected;
};

class MathNumbers : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        g_Epsilon = 1e-05;
    }
    void TearDown() override
    {
        // Some tests change the epsilon or lock the seed and do not undo it themselves. Both are
        // globals, so without this reset they would leak into tests of other fixtures.
        g_Epsilon = 1e-05;
        g_RandomSeedLocked = false;
        BuiltinTest::TearDown();
    }

    // Passes every argument as a real number and returns the result's val. A failed check in here
    // is recorded but does not stop the test, so the caller's own comparison still runs.
    double N(const char* name, const std::vector<double>& args)
    {
        BuiltinTest::Call call;
        for (double d : args)
            call.args.push_back(Number(d));
        Run(call, name);
        EXPECT_EQ(call.error, "") << name;
        EXPECT_EQ(RValue_Kind(&call.result), VALUE_REAL) << name;
        return call.result.val;
    }
};

TEST_F(MathNumbers, ResultsOfTheTable)
{
    const double pi = 3.141592653589793;
    // Halves round to the even neighbour: 0.5 to 0, 1.5 to 2, 2.5 to 2. clamp with swapped bounds,
    // 5 between 10 and 0, gives 0, as when the lower bound is applied first and the upper one
    // last. Directions treat y as growing downwards, so a target at y 10 lies at 270 degrees. logn
    // takes the base first, and median of an even count takes the upper middle value.
    const NumberCase cases[] = {
        {"round", {0.5}, 0}, {"round", {1.5}, 2}, {"round", {2.5}, 2}, {"round", {3.5}, 4}, {"round", {-2.5}, -2},
        {"round", {-0.5}, 0}, {"round", {1e300}, 0}, {"round", {std::nan("")}, 0},
        {"floor", {-1.5}, -2}, {"ceil", {-1.5}, -1}, {"frac", {-3.25}, -0.25}, {"abs", {-4}, 4},
        {"sign", {-0.1}, -1}, {"sign", {0}, 0}, {"sign", {std::nan("")}, -1}, {"sign", {7}, 1},
        {"sqr", {-3}, 9}, {"sqrt", {16}, 4}, {"power", {2, 10}, 1024}, {"log2", {8}, 3}, {"log10", {1000}, 3},
        {"logn", {3, 81}, 4}, {"exp", {0}, 1}, {"ln", {1}, 0},
        {"clamp", {5, 10, 0}, 0}, {"clamp", {5, 0, 10}, 5}, {"lerp", {0, 10, 1.5}, 15},
        {"degtorad", {180}, pi}, {"radtodeg", {pi}, 180},
        {"dsin", {180}, 0}, {"dcos", {90}, 0}, {"sin", {pi}, 0}, {"dsin", {0.0001}, 0}, {"dsin", {90}, 1},
        {"arccos", {1.000001}, 0}, {"darcsin", {1}, 90}, {"darctan2", {1, 1}, 45}, {"dtan", {45}, 1},
        {"point_direction", {0, 0, 0, 10}, 270}, {"point_direction", {0, 0, 10, 0}, 0},
        {"point_direction", {0, 0, -10, 0}, 180}, {"point_direction", {0, 0, 0, -10}, 90},
        {"point_direction", {0, 0, 10, -10}, 45}, {"point_direction", {3, 3, 3, 3}, 0},
        {"point_distance", {0, 0, 3, 4}, 5}, {"point_distance_3d", {0, 0, 0, 2, 3, 6}, 7},
        {"lengthdir_x", {10, 90}, 0}, {"lengthdir_y", {10, 90}, -10}, {"lengthdir_x", {10, 180}, -10},
        {"angle_difference", {10, 350}, 20}, {"angle_difference", {350, 10}, -20},
        {"dot_product", {1, 2, 3, 4}, 11}, {"dot_product_3d", {1, 2, 3, 4, 5, 6}, 32},
        {"dot_product_normalised", {2, 0, 0, 5}, 0}, {"dot_product_3d_normalized", {0, 0, 3, 0, 0, 9}, 1},
        {"mean", {1, 2, 6}, 3}, {"median", {1, 2, 3, 4}, 3}, {"median", {5, 1, 3}, 3}, {"mean", {}, 0},
        {"median", {}, 0}, {"min", {}, 0}, {"irandom", {0}, 0},
    };
    // EXPECT_DOUBLE_EQ allows a difference of a few units in the last place, which conversions
    // such as radtodeg may need.
    for (const NumberCase& c : cases)
        EXPECT_DOUBLE_EQ(N(c.name, c.args), c.expected) << c.name << " of " << (c.args.empty() ? 0 : c.args[0]);
}

// In doubles the sine of pi comes out near 1.2e-16, not 0. Results this far below the epsilon are
// replaced by 0, and the checks here compare exactly.
TEST_F(MathNumbers, FlushedResultsAreExactlyZero)
{
    EXPECT_EQ(N("dsin", {180}), 0.0);
    EXPECT_EQ(N("dcos", {90}), 0.0);
    EXPECT_EQ(N("cos", {3.141592653589793 / 2}), 0.0);
    EXPECT_EQ(N("lengthdir_x", {10, 90}), 0.0);
}

TEST_F(MathNumbers, ErrorsAndTheirMessages)
{
    EXPECT_EQ(Error("sqrt", {Number(-1)}), "Cannot apply sqrt to negative number.");
    EXPECT_EQ(Error("sqrt", {Number(std::nan(""))}), "Cannot apply sqrt to NaN");
    EXPECT_EQ(Error("arccos", {Number(1.1)}), "Error in function arccos().");
    // The degree versions report the name of the radian function, without the leading d.
    EXPECT_EQ(Error("darccos", {Number(-1.1)}), "Error in function arccos().");
    EXPECT_EQ(Error("arcsin", {Number(2)}), "Error in function arcsin().");
    EXPECT_EQ(Error("darcsin", {Number(2)}), "Error in function arcsin().");
    // The argument is over 1 by only 0.000001, less than the epsilon, so it is accepted; 1.1 and 2
    // are not.
    EXPECT_EQ(Error("arcsin", {Number(1.000001)}), "");
    Held text(Text("abc"));
    EXPECT_NE(Error("floor", {text}), "");
    // -0.0 compares equal to 0.0, so only the sign bit can show that the sign was kept.
    EXPECT_TRUE(std::signbit(N("sqrt", {-0.0})));
}

TEST_F(MathNumbers, MinAndMaxGiveTheArgumentItself)
{
    Held three(Text("3"));
    Call call;
    // The text "3" is compared as a number and wins over 2, but the result keeps the kind of the
    // winning argument and stays a string.
    Invoke(call, "max", {Number(2), three, Number(1)});
    ASSERT_EQ(RValue_Kind(&call.result), VALUE_STRING);
    EXPECT_EQ(StringOf(&call.result), "3");
    Call tie;
    Held first(Text("1"));
    Invoke(tie, "min", {first, Number(1)});
    EXPECT_EQ(RValue_Kind(&tie.result), VALUE_STRING); // on ties the earlier argument wins
}

TEST_F(MathNumbers, EpsilonSetting)
{
    // Zero is raised to the smallest setting, 1e-11. The calls with 1, a negative number and NaN
    // that follow are ignored, so the second reading is unchanged.
    N("math_set_epsilon", {0});
    EXPECT_EQ(N("math_get_epsilon", {}), 1e-11);
    N("math_set_epsilon", {1});
    N("math_set_epsilon", {-0.5});
    N("math_set_epsilon", {std::nan("")});
    EXPECT_EQ(N("math_get_epsilon", {}), 1e-11);
    N("math_set_epsilon", {0.01});
    EXPECT_EQ(N("dsin", {0.5}), 0.0); // 0.0087 is now below the epsilon
}

TEST_F(MathNumbers, RandomRangesIncludeBothEnds)
{
    N("random_set_seed", {12345});
    EXPECT_EQ(N("random_get_seed", {}), 12345);
    bool seen[3] = {};
    for (int i = 0; i < 200; ++i) {
        // The bounds are given in reverse, and both ends must still be reachable. The fixed seed
        // makes the 200 draws repeatable.
        double n = N("irandom_range", {5, 3});
        ASSERT_TRUE(n == 3 || n == 4 || n == 5) << n;
        seen[int(n) - 3] = true;
        double m = N("irandom", {-2});
        ASSERT_TRUE(m == 0 || m == -1 || m == -2) << m;
        double r = N("random_range", {4, 2});
        // Unlike the whole-number functions, random_range leaves out the upper end.
        ASSERT_TRUE(r >= 2 && r < 4) << r;
        double c = N("choose", {7, 8});
        ASSERT_TRUE(c == 7 || c == 8);
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
    double whole = N("irandom_range", {-9.2e18, 9.2e18}); // the span wraps the 64-bit range
    EXPECT_TRUE(whole >= -9.2e18 && whole <= 9.2e18);
    // Setting the same seed again must restart the sequence, so the first draw repeats.
    N("random_set_seed", {99});
    double a = N("random", {10});
    N("random_set_seed", {99});
    EXPECT_EQ(N("random", {10}), a);
}

TEST_F(MathNumbers, LockedSeedRefusesReseeding)
{
    // TearDown unlocks the seed again. randomize and randomise are both tried, so neither spelling
    // gets around the lock.
    g_RandomSeedLocked = true;
    const char* message = "The random number seed is set to be read-only";
    EXPECT_EQ(Error("random_set_seed", {Number(1)}), message);
    EXPECT_EQ(Error("randomize", {}), message);
    EXPECT_EQ(Error("randomise", {}), message);
}

} // namespace
