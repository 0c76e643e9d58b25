/*
 * Turns a path's control points into computed points with running distances, and answers
 * positions, speeds and drawing from those. The editing functions change the control points or the
 * shape settings and then call PathCompute, which rebuilds the computed points and the length from
 * scratch. The queries only read that stored result, so code that writes CPath fields directly has
 * to call PathCompute before it asks for anything. Straight paths copy their control points, while
 * smooth ones are refined recursively into quadratic curves. Drawing samples the path through
 * PathGetPosition, like the single-value getters.
 */
#include "game/Path_Class.h"

#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Primitive.h"
#include "gfx/Graphics_Vertex.h"
#include "gfx/Vertex_Builder.h"

#include <algorithm>
#include <cmath>

namespace {

// Smooth paths stop refining a curve once its control legs are at most this long (squared).
constexpr float kLegSquared = 16.0f;
// Each further level doubles the work: a curve refined to depth d adds at most 2^d - 1 points, so
// 15 at the default of 4 and 255 at this limit.
constexpr int kDeepest = 8;

PathPoint Mid(const PathPoint& a, const PathPoint& b)
{
    return {(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, (a.speed + b.speed) / 2.0f};
}

// The middle of the quadratic curve from s to e with control point k.
PathPoint CurveMiddle(const PathPoint& s, const PathPoint& k, const PathPoint& e)
{
    // This is the quadratic Bezier at t = 0.5, with weights 1/4, 1/2 and 1/4. For x values 0, 8
    // and 8 it gives (0 + 16 + 8) / 4 = 6. Speed is blended in the same way as the position.
    return {(s.x + 2.0f * k.x + e.x) / 4.0f, (s.y + 2.0f * k.y + e.y) / 4.0f, (s.speed + 2.0f * k.speed + e.speed) / 4.0f};
}

float DistanceSquared(const PathPoint& a, const PathPoint& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// The distance is stored as 0 here; PathCompute fills it in once the points are complete.
void AddComputed(CPath* path, const PathPoint& p)
{
    if (path->computed.size() == path->computed.capacity())
        path->computed.reserve(path->computed.size() + 10);
    path->computed.push_back({p.x, p.y, p.speed, 0.0f});
}

// Returns a copy, so a computed point can be added again even when that makes the vector
// reallocate.
PathPoint AsPoint(const PathComputedPoint& c)
{
    return {c.x, c.y, c.speed};
}

// Adds the points strictly between s and e, in path order: left half, middle, right half. The ends
// are left to the caller. Each half is itself a quadratic curve, whose control point is the middle
// of the matching leg, and it is refined only while that leg is longer than 4 units and depth
// remains.
void Subdivide(CPath* path, int depth, const PathPoint& s, const PathPoint& k, const PathPoint& e)
{
    if (depth == 0)
        return;
    const PathPoint m = CurveMiddle(s, k, e);
    if (DistanceSquared(s, k) > kLegSquared)
        Subdivide(path, depth - 1, s, Mid(s, k), m);
    AddComputed(path, m);
    if (DistanceSquared(k, e) > kLegSquared)
        Subdivide(path, depth - 1, m, Mid(k, e), e);
}

// Each three neighbouring control points give one curve, from the middle of the first leg to the
// middle of the second, pulled towards the point between them. The path therefore bends near its
// inner control points without having to pass through them. The middles where two curves meet are
// not added themselves.
void ComputeSmooth(CPath* path)
{
    const std::vector<PathPoint>& c = path->control;
    const int n = int(c.size());
    if (n == 0)
        return;
    // An open path starts exactly on its first control point and, below, ends exactly on its last.
    if (!path->closed)
        AddComputed(path, c[0]);
    // A closed path wraps round and has one curve per control point; an open one has two fewer.
    // Five points give 5 curves closed and 3 open. With one or two points an open path has no
    // curve and keeps only its ends.
    const int last = path->closed ? n - 1 : n - 3;
    // A precision from the game data outside the run-time range would let a long or non-finite
    // curve refine without end; it refines as deep as the deepest run-time setting instead.
    const int depth = path->precision < 0 || path->precision > kDeepest ? kDeepest : path->precision;
    for (int i = 0; i <= last; ++i) {
        const PathPoint& a = c[size_t(i % n)];
        const PathPoint& b = c[size_t((i + 1) % n)];
        const PathPoint& cc = c[size_t((i + 2) % n)];
        // At depth 0 no curve contributes a point, so an open path becomes a single straight line
        // between its ends.
        if (depth == 0)
            continue;
        const PathPoint m1 = Mid(a, b);
        const PathPoint m2 = Mid(b, cc);
        const PathPoint q = CurveMiddle(m1, b, m2);
        if (DistanceSquared(b, m1) > kLegSquared)
            Subdivide(path, depth - 1, m1, Mid(m1, b), q);
        AddComputed(path, q);
        if (DistanceSquared(b, m2) > kLegSquared)
            Subdivide(path, depth - 1, q, Mid(b, m2), m2);
    }
    // A closed path of precision 0 has no computed point to close on, and stays empty.
    if (path->closed) {
        if (!path->computed.empty())
            AddComputed(path, AsPoint(path->computed[0]));
    } else {
        AddComputed(path, c[size_t(n - 1)]);
    }
}

struct Centre
{
    float x, y;
};

// The centre of the bounding box, not the average of the points: x values 0, 0 and 10 give 5. With
// no control points the start values cancel out to (0, 0).
Centre BoxCentre(const CPath* path)
{
    float minX = 1e8f, minY = 1e8f, maxX = -1e8f, maxY = -1e8f;
    for (const PathPoint& p : path->control) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {(minX + maxX) / 2.0f, (minY + maxY) / 2.0f};
}

// Applies change to each point's offset from the box centre.
template <typename Change>
void TransformAboutCentre(CPath* path, Change change)
{
    // The centre is taken once, before any point moves; computing it inside the loop would let it
    // drift as the points change.
    const Centre c = BoxCentre(path);
    for (PathPoint& p : path->control) {
        float dx = p.x - c.x;
        float dy = p.y - c.y;
        change(dx, dy);
        p.x = dx + c.x;
        p.y = dy + c.y;
    }
    PathCompute(path);
}

} // namespace

// Rebuilds the computed points, then walks them to set each one's distance and the total length.
// For points (0, 0), (3, 4) and (3, 10) the distances are 0, 5 and 11, and the length is 11.
void PathCompute(CPath* path)
{
    path->computed.clear();
    if (path->kind == PATH_SMOOTH) {
        ComputeSmooth(path);
    } else {
        for (const PathPoint& p : path->control)
            AddComputed(path, p);
        // The repeated first point gives the closing segment a length of its own, so a closed
        // triangle has four computed points.
        if (path->closed && !path->control.empty())
            AddComputed(path, path->control[0]);
    }
    path->length = 0.0f;
    std::vector<PathComputedPoint>& pts = path->computed;
    for (size_t i = 0; i < pts.size(); ++i) {
        if (i > 0) {
            const float dx = pts[i].x - pts[i - 1].x;
            const float dy = pts[i].y - pts[i - 1].y;
            path->length = float(double(path->length) + std::sqrt(double(dx * dx + dy * dy)));
        }
        pts[i].l = path->length;
    }
}

void PathClear(CPath* path)
{
    // Swapping with an empty vector gives the memory back, which clear would not do. Kind, closed
    // and precision are kept.
    std::vector<PathPoint>().swap(path->control);
    std::vector<PathComputedPoint>().swap(path->computed);
    path->length = 0.0f;
}

int32_t PathAddPoint(CPath* path, float x, float y, float speed)
{
    const int32_t index = int32_t(path->control.size());
    PathInsertPoint(path, index, x, y, speed);
    return index;
}

void PathInsertPoint(CPath* path, int32_t index, float x, float y, float speed)
{
    // An index equal to the size is allowed and appends, which PathAddPoint relies on. Anything
    // beyond that is ignored.
    if (index < 0 || size_t(index) > path->control.size())
        return;
    if (path->control.size() == path->control.capacity())
        path->control.reserve(path->control.size() + 1 + 5);
    path->control.insert(path->control.begin() + index, PathPoint{x, y, speed});
    PathCompute(path);
}

void PathChangePoint(CPath* path, int32_t index, float x, float y, float speed)
{
    if (index < 0 || size_t(index) >= path->control.size())
        return;
    path->control[size_t(index)] = {x, y, speed};
    PathCompute(path);
}

void PathDeletePoint(CPath* path, int32_t index)
{
    if (index < 0 || size_t(index) >= path->control.size())
        return;
    path->control.erase(path->control.begin() + index);
    PathCompute(path);
}

void PathAppend(CPath* path, const CPath* other)
{
    if (!other || other->control.empty())
        return;
    // Copied first: the other path may be this one.
    const std::vector<PathPoint> added = other->control;
    path->control.insert(path->control.end(), added.begin(), added.end());
    PathCompute(path);
}

void PathCopyFrom(CPath* path, const CPath* other)
{
    // Assigning a vector from its own range is not allowed, so copying a path onto itself has to
    // stop here.
    if (path == other)
        return;
    path->kind = other->kind;
    path->closed = other->closed;
    path->precision = other->precision;
    path->control.assign(other->control.begin(), other->control.end());
    path->control.shrink_to_fit();
    PathCompute(path);
}

void PathShift(CPath* path, float dx, float dy)
{
    for (PathPoint& p : path->control) {
        p.x += dx;
        p.y += dy;
    }
    PathCompute(path);
}

// A factor of 2 takes x values 0 and 10, with centre 5, to -5 and 15. A negative factor also
// mirrors the path on that axis.
void PathRescale(CPath* path, float sx, float sy)
{
    TransformAboutCentre(path, [&](float& dx, float& dy) {
        dx *= sx;
        dy *= sy;
    });
}

// The angle is in degrees. A turn of 90 takes the offset (1, 0) to (0, -1), which is
// counterclockwise where y grows downwards.
void PathRotate(CPath* path, float angle)
{
    const float radians = angle * 3.1415927f / 180.0f;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    TransformAboutCentre(path, [&](float& dx, float& dy) {
        const float nx = c * dx + s * dy;
        const float ny = c * dy - s * dx;
        dx = nx;
        dy = ny;
    });
}

void PathMirror(CPath* path)
{
    TransformAboutCentre(path, [](float& dx, float&) { dx = -dx; });
}

void PathFlip(CPath* path)
{
    TransformAboutCentre(path, [](float&, float& dy) { dy = -dy; });
}

void PathReverse(CPath* path)
{
    // The points carry their speeds along with them, so the reversed path keeps each speed at its
    // place.
    if (path->control.size() < 2)
        return;
    std::reverse(path->control.begin(), path->control.end());
    PathCompute(path);
}

void PathSetKind(CPath* path, int32_t kind)
{
    // Any unknown kind is stored as straight, so PathGetKind reads back 0 for it.
    path->kind = kind == PATH_SMOOTH ? PATH_SMOOTH : PATH_STRAIGHT;
    PathCompute(path);
}

void PathSetClosed(CPath* path, bool closed)
{
    path->closed = closed;
    PathCompute(path);
}

void PathSetPrecision(CPath* path, int32_t precision)
{
    // Only settings made here are clamped. A path read from the game data keeps its raw precision,
    // and ComputeSmooth limits the depth itself.
    path->precision = std::clamp(precision, 0, kDeepest);
    PathCompute(path);
}

int32_t PathGetKind(const CPath* path)
{
    return path->kind;
}

bool PathGetClosed(const CPath* path)
{
    return path->closed;
}

int32_t PathGetPrecision(const CPath* path)
{
    return path->precision;
}

int32_t PathGetNumber(const CPath* path)
{
    return int32_t(path->control.size());
}

float PathGetLength(CPath* path)
{
    return path->length;
}

PathPoint PathGetPoint(const CPath* path, int32_t index)
{
    if (index < 0 || size_t(index) >= path->control.size())
        return {0.0f, 0.0f, 1.0f};
    return path->control[size_t(index)];
}

// Finds the segment that holds the wanted distance and interpolates within it, so equal steps of
// fraction are equal steps of length, however the points are spaced. With distances 0, 5 and 11
// and fraction 0.5, the distance is 5.5, in the second segment, at (5.5 - 5) / 6 of the way.
void PathGetPosition(CPath* path, float fraction, float* x, float* y, float* speed)
{
    *x = 0.0f;
    *y = 0.0f;
    *speed = 100.0f;
    const std::vector<PathComputedPoint>& pts = path->computed;
    if (pts.empty())
        return;
    const PathComputedPoint* at = nullptr;
    const float t = std::clamp(fraction, 0.0f, 1.0f);
    // A path whose points coincide has no length to measure along and answers with its first
    // point.
    if (pts.size() == 1 || path->length == 0.0f || t == 0.0f) {
        at = &pts.front();
    } else if (t == 1.0f) {
        at = &pts.back();
    } else {
        const float d = path->length * t;
        // The scan stops at the last segment at the latest, so reading point i + 1 stays in range
        // even if rounding pushes d up to the full length.
        const size_t lastSegment = pts.size() - 2;
        size_t i = 0;
        while (i < lastSegment && d >= pts[i + 1].l)
            ++i;
        const PathComputedPoint& a = pts[i];
        const PathComputedPoint& b = pts[i + 1];
        // The scan steps over segments without length, except for the last one, which it cannot
        // leave; there the division below would be by zero.
        if (b.l == a.l) {
            at = &a;
        } else {
            const float f = (d - a.l) / (b.l - a.l);
            *x = a.x + (b.x - a.x) * f;
            *y = a.y + (b.y - a.y) * f;
            *speed = a.speed + (b.speed - a.speed) * f;
            return;
        }
    }
    *x = at->x;
    *y = at->y;
    *speed = at->speed;
}

float PathGetX(CPath* path, float fraction)
{
    float x, y, speed;
    PathGetPosition(path, fraction, &x, &y, &speed);
    return x;
}

float PathGetY(CPath* path, float fraction)
{
    float x, y, speed;
    PathGetPosition(path, fraction, &x, &y, &speed);
    return y;
}

float PathGetSpeed(CPath* path, float fraction)
{
    float x, y, speed;
    PathGetPosition(path, fraction, &x, &y, &speed);
    return speed;
}

// Samples the path at equal fractions and sends the vertices as one or more line strips. Unless
// absolute, the offset takes away the path's own start, so that its first point lands on (x, y).
void PathDraw(CPath* path, float x, float y, bool absolute)
{
    float ox = x;
    float oy = y;
    if (!absolute) {
        ox -= PathGetX(path, 0.0f);
        oy -= PathGetY(path, 0.0f);
    }
    // One vertex every 4 units of length; nearbyint rounds halves to even.
    const int n = int(std::nearbyint(double(path->length) * 0.25));
    // Length 100 gives 25 vertices, or 26 when closed. Length 2 gives 0.5, which rounds to 0, so
    // nothing is drawn.
    if (n <= 0)
        return;
    const int count = n + (path->closed ? 1 : 0);
    const float step = 1.0f / float(count);
    // A strip longer than one batch goes in pieces, each starting where the last one ended.
    const int most = GetMaxBatchVerts();
    float fraction = 0.0f;
    GR_Vertex16 previous{};
    int done = 0;
    while (done < count) {
        const bool continuing = done > 0;
        // A continuing piece spends one slot on repeating the previous vertex. With a limit of
        // 1000, a strip of 2500 goes out as 1000, 999 and 501 fresh vertices. The limit must be at
        // least 2 for such pieces to advance.
        const int fresh = std::min(count - done, most - (continuing ? 1 : 0));
        auto* v = static_cast<GR_Vertex16*>(AllocVerts(PRIM_LINESTRIP, nullptr, 16, fresh + (continuing ? 1 : 0)));
        int k = 0;
        if (continuing)
            v[k++] = previous;
        for (int i = 0; i < fresh; ++i) {
            float px, py, speed;
            PathGetPosition(path, fraction, &px, &py, &speed);
            // The fraction runs on across pieces, so a split strip samples the same positions as a
            // whole one.
            fraction += step;
            v[k++] = GR_Vertex16{px + ox, py + oy, g_CurrentDepth, g_DrawColour};
        }
        previous = v[k - 1];
        done += fresh;
    }
}
