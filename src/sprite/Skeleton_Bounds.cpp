// Bounding-box polygons of a posed skeleton, their extent, and the point and segment tests the
// instance collision functions build on.
#include "sprite/Skeleton_Runtime.h"

#include <algorithm>

namespace {

// Whether segments p1-p2 and q1-q2 meet (touching counts).
bool SegmentsMeet(float p1x, float p1y, float p2x, float p2y, float q1x, float q1y, float q2x, float q2y)
{
    // Positive when b lies to the left of the line from o to a (y up), negative to the right, zero
    // when the three are in line.
    auto cross = [](float ox, float oy, float ax, float ay, float bx, float by) {
        return (ax - ox) * (by - oy) - (ay - oy) * (bx - ox);
    };
    const float d1 = cross(q1x, q1y, q2x, q2y, p1x, p1y);
    const float d2 = cross(q1x, q1y, q2x, q2y, p2x, p2y);
    const float d3 = cross(p1x, p1y, p2x, p2y, q1x, q1y);
    const float d4 = cross(p1x, p1y, p2x, p2y, q2x, q2y);
    // A proper crossing: each segment's ends lie strictly on opposite sides of the other.
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    // A plain box test is enough here, because it is consulted only for points already found to be
    // on the segment's line.
    auto onSegment = [](float ax, float ay, float bx, float by, float px, float py) {
        return std::min(ax, bx) <= px && px <= std::max(ax, bx) && std::min(ay, by) <= py && py <= std::max(ay, by);
    };
    return (d1 == 0 && onSegment(q1x, q1y, q2x, q2y, p1x, p1y)) ||
           (d2 == 0 && onSegment(q1x, q1y, q2x, q2y, p2x, p2y)) ||
           (d3 == 0 && onSegment(p1x, p1y, p2x, p2y, q1x, q1y)) ||
           (d4 == 0 && onSegment(p1x, p1y, p2x, p2y, q2x, q2y));
}

} // namespace

// Counts the edges crossed to the left of the point; an odd number means inside. In a square from
// (0,0) to (10,10), the point (5,5) has only the edge at x = 0 to its left, so inside flips once.
bool SkPolygon::ContainsPoint(float x, float y) const
{
    const int n = static_cast<int>(vertices.size() / 2);
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const float xi = vertices[i * 2], yi = vertices[i * 2 + 1];
        const float xj = vertices[j * 2], yj = vertices[j * 2 + 1];
        // Counting one end as below and the other as at or above y makes a shared vertex count
        // once when the outline passes through it. It also skips horizontal edges, so yj - yi is
        // never zero below.
        if ((yi < y && yj >= y) || (yj < y && yi >= y))
            if (xi + (y - yi) / (yj - yi) * (xj - xi) < x)
                inside = !inside;
    }
    return inside;
}

// Tests the outline only, including the closing edge from last vertex to first. A segment lying
// wholly inside the polygon gives false.
bool SkPolygon::IntersectsSegment(float x1, float y1, float x2, float y2) const
{
    const int n = static_cast<int>(vertices.size() / 2);
    for (int i = 0, j = n - 1; i < n; j = i++)
        if (SegmentsMeet(x1, y1, x2, y2, vertices[j * 2], vertices[j * 2 + 1], vertices[i * 2], vertices[i * 2 + 1]))
            return true;
    return false;
}

SkBounds* SkBounds_Create() { return SkNew<SkBounds>(); }
void SkBounds_Dispose(SkBounds* bounds) { SkDelete(bounds); }

// Rebuilds the world polygons from the current pose, so it has to run again after the bones move.
// Entry i of boundingBoxes belongs to polygons[i].
void SkBounds::Update(const SkSkeleton& skeleton, bool updateAabb)
{
    boundingBoxes.clear();
    count = 0;
    for (const SkSlot* slot : skeleton.slots) {
        if (!slot->bone->active || !slot->attachment || slot->attachment->type != SkAttachmentType::BoundingBox)
            continue;
        auto* box = static_cast<SkBoundingBoxAttachment*>(slot->attachment);
        boundingBoxes.push_back(box);
        // Polygons are kept between calls to reuse their storage, so the list may be longer than
        // count; entries from count on are stale and must not be read.
        if (static_cast<int>(polygons.size()) <= count)
            polygons.emplace_back();
        SkPolygon& polygon = polygons[count++];
        polygon.vertices.resize(static_cast<size_t>(box->worldVerticesLength));
        box->ComputeWorldVertices(*slot, 0, box->worldVerticesLength, polygon.vertices.data(), 0, 2);
    }
    // The extent then keeps its earlier values, which may no longer match the polygons.
    if (!updateAabb)
        return;
    if (count == 0) {
        minX = minY = maxX = maxY = 0;
        return;
    }
    // Start values beyond any expected coordinate, so the first vertex replaces all four.
    minX = minY = 3.0e38f;
    maxX = maxY = -3.0e38f;
    for (int i = 0; i < count; ++i) {
        const SkVector<float>& v = polygons[i].vertices;
        for (size_t k = 0; k + 1 < v.size(); k += 2) {
            minX = std::min(minX, v[k]);
            maxX = std::max(maxX, v[k]);
            minY = std::min(minY, v[k + 1]);
            maxY = std::max(maxY, v[k + 1]);
        }
    }
}

// Edges count as inside. The result reflects the last Update that was called with updateAabb true.
bool SkBounds::AabbContainsPoint(float x, float y) const { return x >= minX && x <= maxX && y >= minY && y <= maxY; }

// Returns the first hit in slot order when boxes overlap. The extent is not consulted, so a caller
// wanting a cheap early rejection calls AabbContainsPoint first.
SkBoundingBoxAttachment* SkBounds::ContainsPoint(float x, float y) const
{
    for (int i = 0; i < count; ++i)
        if (polygons[i].ContainsPoint(x, y))
            return boundingBoxes[i];
    return nullptr;
}

// Slot order decides here too: the result is the first box whose outline is met, not the one
// nearest to the segment's start.
SkBoundingBoxAttachment* SkBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const
{
    for (int i = 0; i < count; ++i)
        if (polygons[i].IntersectsSegment(x1, y1, x2, y2))
            return boundingBoxes[i];
    return nullptr;
}
