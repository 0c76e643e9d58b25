// The built-ins that test points and rectangles against rectangles, circles and triangles. All of
// it is single-precision arithmetic on the arguments; the results are 0 (outside or apart), 1
// (inside) and, for rectangles, 2 (overlapping).
#include "game/Function_Game_Routines.h"

#include "vm/Builtin_Args.h"
#include "vm/RValue.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Classifies a point or a rectangle against a rectangle, circle or triangle. Each routine reads
// its coordinates as floats, runs comparisons that keep no state between calls, and hands one of
// the three codes to SetCount. The triangle cases build on two helpers: a point-in-triangle test,
// and a separating-axis test for rectangles with no corner inside. Whether a shared edge counts as
// contact differs from shape to shape, so the comparison operators matter.
struct Point
{
    float x, y;
};

constexpr int kApart = 0, kInside = 1, kOverlap = 2;

float Dot(Point a, Point b)
{
    return a.x * b.x + a.y * b.y;
}

// Barycentric test. Points on the edge opposite the first vertex count as outside, points on the
// two edges through it as inside; a degenerate triangle contains nothing (its denominator is 0,
// which makes every comparison fail).
bool InTriangle(Point p, Point a, Point b, Point c)
{
    // Everything is taken relative to a, which makes a the origin and the two edges the basis that
    // q is expressed in.
    const Point e1{b.x - a.x, b.y - a.y}, e2{c.x - a.x, c.y - a.y}, q{p.x - a.x, p.y - a.y};
    const float d11 = Dot(e1, e1), d22 = Dot(e2, e2), d12 = Dot(e1, e2);
    const float p1 = Dot(q, e1), p2 = Dot(q, e2);
    const float inv = 1.0f / (d11 * d22 - d12 * d12);
    // u is the share of e2 in q and v the share of e1. With a (0,0), b (4,0), c (0,4), the point
    // (1,1) gives 0.25 and 0.25, inside; (2,2) gives 0.5 and 0.5, whose sum of 1 fails the strict
    // test.
    const float u = (d11 * p2 - p1 * d12) * inv;
    const float v = (d22 * p1 - p2 * d12) * inv;
    return u >= 0.0f && v >= 0.0f && u + v < 1.0f;
}

// The rectangle's projections onto the axis lie entirely on one side of the triangle's; touching
// counts as apart.
bool Separates(Point axis, const Point (&corners)[4], const Point (&triangle)[3])
{
    // The axis need not have unit length: it scales both projections alike, so their comparison is
    // unaffected.
    float rMin = Dot(axis, corners[0]), rMax = rMin;
    for (const Point& p : corners) {
        rMin = std::min(rMin, Dot(axis, p));
        rMax = std::max(rMax, Dot(axis, p));
    }
    float tMin = Dot(axis, triangle[0]), tMax = tMin;
    for (const Point& p : triangle) {
        tMin = std::min(tMin, Dot(axis, p));
        tMax = std::max(tMax, Dot(axis, p));
    }
    // Ranges 0..2 and 2..5 are separated. A zero axis, which two equal triangle vertices produce,
    // projects everything to 0 and therefore also separates.
    return rMax <= tMin || rMin >= tMax;
}

int RectangleInTriangle(const Point (&corners)[4], const Point (&t)[3])
{
    int inside = 0;
    for (const Point& p : corners)
        inside += InTriangle(p, t[0], t[1], t[2]) ? 1 : 0;
    // A triangle is convex, so four corners inside put the whole rectangle inside.
    if (inside == 4)
        return kInside;
    if (inside > 0)
        return kOverlap;
    // With no corner inside, the shapes may still cross, or the rectangle may surround the
    // triangle. The axes are the normals of the rectangle's sides and of the three triangle edges;
    // an edge from (0,0) to (4,0) gives (0,4).
    const Point axes[5] = {{0.0f, 1.0f},
                           {1.0f, 0.0f},
                           {-(t[1].y - t[0].y), t[1].x - t[0].x},
                           {-(t[2].y - t[1].y), t[2].x - t[1].x},
                           {-(t[0].y - t[2].y), t[0].x - t[2].x}};
    // One separating axis proves the shapes apart; convex shapes with none among these five
    // overlap.
    for (const Point& axis : axes)
        if (Separates(axis, corners, t))
            return kApart;
    return kOverlap;
}

void Ordered(float* low, float* high)
{
    if (*high < *low)
        std::swap(*low, *high);
}

void SetCount(RValue& result, int value)
{
    RValue_SetReal(&result, value);
}

} // namespace

void F_PointInRectangle(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const float px = ZqGF(args, 0), py = ZqGF(args, 1);
    const float x1 = ZqGF(args, 2), y1 = ZqGF(args, 3), x2 = ZqGF(args, 4), y2 = ZqGF(args, 5);
    // Edges count as inside. The bounds are not sorted, so a reversed pair contains no point.
    SetCount(result, x1 <= px && px <= x2 && y1 <= py && py <= y2 ? kInside : kApart);
}

void F_PointInCircle(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const float px = ZqGF(args, 0), py = ZqGF(args, 1);
    const float cx = ZqGF(args, 2), cy = ZqGF(args, 3), r = ZqGF(args, 4);
    const float dx = px - cx, dy = py - cy;
    // Comparing the distance itself, not its square, means a negative radius contains nothing.
    SetCount(result, std::sqrt(dx * dx + dy * dy) <= r ? kInside : kApart);
}

void F_PointInTriangle(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    float v[8];
    for (int i = 0; i < 8; ++i)
        v[i] = ZqGF(args, i);
    SetCount(result, InTriangle({v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, {v[6], v[7]}) ? kInside : kApart);
}

void F_RectangleInRectangle(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    float sx1 = ZqGF(args, 0), sy1 = ZqGF(args, 1), sx2 = ZqGF(args, 2), sy2 = ZqGF(args, 3);
    float dx1 = ZqGF(args, 4), dy1 = ZqGF(args, 5), dx2 = ZqGF(args, 6), dy2 = ZqGF(args, 7);
    Ordered(&sx1, &sx2);
    Ordered(&sy1, &sy2);
    Ordered(&dx1, &dx2);
    Ordered(&dy1, &dy2);
    int answer = kApart;
    // Containment also satisfies the overlap test, so it must be tried first. Touching counts
    // here: spans 0..2 and 2..4 overlap.
    if (dx1 <= sx1 && sx2 <= dx2 && dy1 <= sy1 && sy2 <= dy2)
        answer = kInside;
    else if (sx1 <= dx2 && dx1 <= sx2 && sy1 <= dy2 && dy1 <= sy2)
        answer = kOverlap;
    SetCount(result, answer);
}

void F_RectangleInCircle(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const float sx1 = ZqGF(args, 0), sy1 = ZqGF(args, 1), sx2 = ZqGF(args, 2), sy2 = ZqGF(args, 3);
    const float cx = ZqGF(args, 4), cy = ZqGF(args, 5), r = ZqGF(args, 6);
    const float rr = r * r;
    auto within = [&](float x, float y) {
        const float dx = x - cx, dy = y - cy;
        return dx * dx + dy * dy <= rr;
    };
    // The rectangle's point nearest the centre.
    const float qx = std::min(sx2, std::max(sx1, cx)), qy = std::min(sy2, std::max(sy1, cy));
    int answer = kApart;
    // If even the nearest point is outside the circle, the whole rectangle is. For (0,0)-(2,2) and
    // a circle at (5,1) of radius 3, the nearest point (2,1) is exactly 3 away and counts, but
    // corner (0,0) is not within, giving an overlap.
    if (within(qx, qy))
        answer = within(sx1, sy1) && within(sx2, sy1) && within(sx2, sy2) && within(sx1, sy2) ? kInside : kOverlap;
    SetCount(result, answer);
}

void F_RectangleInTriangle(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    float v[10];
    for (int i = 0; i < 10; ++i)
        v[i] = ZqGF(args, i);
    // Two opposite corners expand to four, so it does not matter which of the two comes first.
    const Point corners[4] = {{v[0], v[1]}, {v[2], v[1]}, {v[2], v[3]}, {v[0], v[3]}};
    const Point triangle[3] = {{v[4], v[5]}, {v[6], v[7]}, {v[8], v[9]}};
    SetCount(result, RectangleInTriangle(corners, triangle));
}
