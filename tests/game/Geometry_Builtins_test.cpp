// The point and rectangle tests against rectangles, circles and triangles. The answers come from
// geometry_reference.py, a model of the same formulas rounded to single precision at every step;
// rows sit on edges, corners and touching sides, where that rounding decides.
#include "game/Function_Game_Routines.h"

#include "vm/RValue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One call and its answer. Point tests answer 0 or 1; the rectangle tests also answer 2, for a
// rectangle that touches or overlaps the shape without lying inside it.
struct ShapeCase
{
    std::string builtin;
    // In the order the builtin takes them: the tested point or rectangle first, then the shape it
    // is tested against.
    std::vector<double> args;
    int expected;
};

// Corner order matters to point_in_rectangle, where corners given as 10,10,0,0 hold nothing, but
// not to rectangle_in_rectangle. Triangle edges are not all alike: (5,0) counts as inside and
// (5,5), on the slanted side, does not. For the circle of radius 10, the square to 8,8 has its
// corners outside, as 64 + 64 = 128 is more than 100, yet it overlaps, so it answers 2. The point
// (0.1, 0.2) is outside radius 0.2236068 only through rounding: exact arithmetic would put it
// inside.
const ShapeCase kCases[] = {
    {"point_in_rectangle", {5, 5, 0, 0, 10, 10}, 1},
    {"point_in_rectangle", {10, 10, 0, 0, 10, 10}, 1},
    {"point_in_rectangle", {5, 5, 10, 10, 0, 0}, 0},
    {"point_in_rectangle", {10.001, 5, 0, 0, 10, 10}, 0},
    {"point_in_circle", {3, 4, 0, 0, 5}, 1},
    {"point_in_circle", {3, 4.0001, 0, 0, 5}, 0},
    {"point_in_circle", {0.1, 0.2, 0, 0, 0.2236068}, 0},
    {"point_in_circle", {0.1, 0.2, 0, 0, 0.22360681}, 1},
    {"point_in_triangle", {2, 2, 0, 0, 10, 0, 0, 10}, 1},
    {"point_in_triangle", {0, 0, 0, 0, 10, 0, 0, 10}, 1},
    {"point_in_triangle", {5, 0, 0, 0, 10, 0, 0, 10}, 1},
    {"point_in_triangle", {0, 5, 0, 0, 10, 0, 0, 10}, 1},
    {"point_in_triangle", {5, 5, 0, 0, 10, 0, 0, 10}, 0},
    {"point_in_triangle", {10, 0, 0, 0, 10, 0, 0, 10}, 0},
    {"point_in_triangle", {6, 6, 0, 0, 10, 0, 0, 10}, 0},
    {"point_in_triangle", {-1, 1, 0, 0, 10, 0, 0, 10}, 0},
    {"point_in_triangle", {4, 5, 1, 1, 7, 2, 3, 9}, 1},
    {"point_in_triangle", {5, 5.5, 1, 1, 7, 2, 3, 9}, 0},
    {"point_in_triangle", {10, 5, 0, 0, 10, -10, 10, 10}, 0},
    {"point_in_triangle", {10, 2, 0, 0, 10, -10, 10, 10}, 1},
    {"point_in_triangle", {5, 5, 0, 0, 5, 5, 10, 10}, 0},
    {"point_in_triangle", {0, 0, 0, 0, 0, 0, 0, 0}, 0},
    {"rectangle_in_rectangle", {2, 2, 4, 4, 0, 0, 10, 10}, 1},
    {"rectangle_in_rectangle", {4, 4, 2, 2, 10, 10, 0, 0}, 1},
    {"rectangle_in_rectangle", {10, 0, 20, 10, 0, 0, 10, 10}, 2},
    {"rectangle_in_rectangle", {11, 0, 20, 10, 0, 0, 10, 10}, 0},
    {"rectangle_in_rectangle", {0, 0, 10, 10, 2, 2, 4, 4}, 2},
    {"rectangle_in_circle", {-5, -5, 5, 5, 0, 0, 10}, 1},
    {"rectangle_in_circle", {-8, -8, 8, 8, 0, 0, 10}, 2},
    {"rectangle_in_circle", {10, 0, 20, 5, 0, 0, 10}, 2},
    {"rectangle_in_circle", {8, 8, 20, 20, 0, 0, 10}, 0},
    {"rectangle_in_circle", {5, 5, -5, -5, 0, 0, 10}, 1},
    {"rectangle_in_circle", {20, 20, 8, 8, 0, 0, 10}, 0},
    {"rectangle_in_triangle", {1, 1, 5, 5, 0, 0, 20, 0, 0, 20}, 1},
    {"rectangle_in_triangle", {5, 5, 15, 15, 0, 0, 20, 0, 0, 20}, 2},
    {"rectangle_in_triangle", {-5, -5, 30, 30, 0, 0, 20, 0, 0, 20}, 2},
    {"rectangle_in_triangle", {10, 10, 15, 15, 0, 0, 20, 0, 0, 20}, 0},
    {"rectangle_in_triangle", {11, 11, 14, 14, 0, 0, 20, 0, 0, 20}, 0},
    {"rectangle_in_triangle", {9, 9, 14, 14, 0, 0, 20, 0, 0, 20}, 2},
    {"rectangle_in_triangle", {10, 2, 15, 8, 0, 0, 10, 0, 10, 10}, 2},
    {"rectangle_in_triangle", {30, 30, 40, 40, 0, 0, 20, 0, 0, 20}, 0},
    {"rectangle_in_triangle", {4, 4, 6, 6, 0, 0, 10, 10, 20, 20}, 2},
    {"rectangle_in_triangle", {0, -5, 10, 0, 0, 0, 20, 0, 0, 20}, 2},
    {"rectangle_in_triangle", {-5, -5, 25, 0, 0, 0, 20, 0, 0, 20}, 0},
    {"rectangle_in_triangle", {10, -20, 15, 20, 0, 0, 10, -10, 10, 10}, 0},
};

// The last return takes whatever name is left over, so a new builtin in the table needs its own
// branch above it.
TRoutine RoutineOf(const std::string& name)
{
    if (name == "point_in_rectangle")
        return F_PointInRectangle;
    if (name == "point_in_circle")
        return F_PointInCircle;
    if (name == "point_in_triangle")
        return F_PointInTriangle;
    if (name == "rectangle_in_rectangle")
        return F_RectangleInRectangle;
    if (name == "rectangle_in_circle")
        return F_RectangleInCircle;
    return F_RectangleInTriangle;
}

} // namespace

TEST(GeometryBuiltins, AnswerAsTheSinglePrecisionModelDoes)
{
    for (const ShapeCase& c : kCases) {
        // The routines take their arguments as an array of RValue, so each double of the row is
        // wrapped as a real first.
        std::vector<RValue> args(c.args.size());
        for (size_t i = 0; i < args.size(); ++i)
            RValue_SetReal(&args[i], c.args[i]);
        RValue result;
        // Starting from undefined means a routine that never writes its result fails the kind
        // check below, instead of passing on a leftover number.
        RValue_SetUndefined(&result);
        // No instance is passed as self or other: the answer has to come from the arguments alone.
        RoutineOf(c.builtin)(result, nullptr, nullptr, int(args.size()), args.data());
        // A wrong kind ends the whole test here, because val could not be compared meaningfully as
        // a real.
        ASSERT_EQ(RValue_Kind(&result), VALUE_REAL) << c.builtin;
        // The call is spelled out for the failure message. std::to_string keeps six decimals, so
        // the two circle rows with radii 0.2236068 and 0.22360681 both print 0.223607 and are told
        // apart by their expected answer.
        std::string call = c.builtin + "(";
        for (double a : c.args)
            call += std::to_string(a) + ",";
        EXPECT_EQ(result.val, c.expected) << call << ")";
    }
}
