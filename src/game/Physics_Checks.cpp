/*
 * Tests numbers and point lists against the physics kit's limits before they are handed over. The
 * public checks funnel their results through Physics_Check, which passes the result back
 * unchanged, so callers can return or branch on it directly. Polygons are first reduced to a
 * convex hull, and the count and area are judged on that hull; chains are judged on their points
 * as given.
 */
#include "game/Physics_Checks.h"

#include "core/CommandLine_Switches.h"
#include "vm/RuntimeError.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

bool Physics_Check(bool ok, const wchar_t* text)
{
    if (!ok && g_PhysicsChecksToErrorReport)
        RuntimeError("%ls %s", text, "");
    return ok;
}

bool Physics_CheckFinite(float value) { return Physics_Check(std::isfinite(value), L"b2IsValid(value)"); }

bool Physics_CheckVector(float x, float y)
{
    return Physics_Check(std::isfinite(x) && std::isfinite(y), L"v.IsValid()");
}

namespace {

float Cross(const b2Vec2& o, const b2Vec2& a, const b2Vec2& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The kit's hull: points closer than half the linear slop are one point, collinear points drop.
std::vector<b2Vec2> Hull(const b2Vec2* points, int32_t count)
{
    // The result is empty when a coordinate is not finite, and Physics_CheckPolygon then fails it
    // for having fewer than 3 points.
    std::vector<b2Vec2> welded;
    for (int32_t i = 0; i < count; ++i) {
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y))
            return {};
        const bool unique = std::none_of(welded.begin(), welded.end(), [&](const b2Vec2& p) {
            return b2DistanceSquared(p, points[i]) < (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
        });
        if (unique)
            welded.push_back(points[i]);
    }
    std::sort(welded.begin(), welded.end(), [](const b2Vec2& a, const b2Vec2& b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
    if (welded.size() < 3)
        return welded;
    std::vector<b2Vec2> hull(2 * welded.size());
    size_t k = 0;
    // Left to right, this builds the lower side; a point that makes no strict left turn is popped,
    // so (0,0), (1,0), (2,0) keeps only its two ends.
    for (const b2Vec2& p : welded) {
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], p) <= 0.0f)
            --k;
        hull[k++] = p;
    }
    // The way back builds the upper side, and the lower bound on k keeps the finished lower side
    // from being popped.
    for (size_t i = welded.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && Cross(hull[k - 2], hull[k - 1], welded[i]) <= 0.0f)
            --k;
        hull[k++] = welded[i];
    }
    // The walk ends on its starting point again, so the last entry is dropped.
    hull.resize(k - 1);
    return hull;
}

} // namespace

bool Physics_CheckPolygon(const b2Vec2* points, int32_t count)
{
    if (!Physics_Check(count >= 3 && count <= b2_maxPolygonVertices,
                       L"3 <= count && count <= b2_maxPolygonVertices"))
        return false;
    const std::vector<b2Vec2> hull = Hull(points, count);
    if (!Physics_Check(hull.size() >= 3, L"hull has fewer than 3 points"))
        return false;
    // A fan from hull[0]; the hull runs counter-clockwise, so the terms add up: a unit square
    // gives 0.5 + 0.5 = 1.
    float area = 0.0f;
    for (size_t i = 1; i + 1 < hull.size(); ++i)
        area += 0.5f * Cross(hull[0], hull[i], hull[i + 1]);
    return Physics_Check(area > FLT_EPSILON, L"area > b2_epsilon");
}

bool Physics_CheckChain(const b2Vec2* points, int32_t count, bool closed)
{
    if (!Physics_Check(count >= (closed ? 3 : 2), closed ? L"count >= 3" : L"count >= 2"))
        return false;
    for (int32_t i = 0; i < count; ++i)
        if (!Physics_CheckVector(points[i].x, points[i].y))
            return false;
    for (int32_t i = 1; i < count; ++i)
        if (!Physics_Check(b2DistanceSquared(points[i - 1], points[i]) > b2_linearSlop * b2_linearSlop,
                           L"b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop"))
            return false;
    // Only a loop has an edge from the last point back to the first; an open chain may end where
    // it began.
    return !closed || Physics_Check(b2DistanceSquared(points[count - 1], points[0]) > b2_linearSlop * b2_linearSlop,
                                    L"b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop");
}
