// Collisions of a skeleton instance: its bounding-box polygons, posed without an instance, against
// points, segments, rectangles, ellipses, another skeleton and a sprite's mask.
#include "sprite/Skeleton_Instance.h"

#include "sprite/Skeleton_Runtime.h"
#include "sprite/Sprite_Class.h"

#include <algorithm>
#include <cmath>

namespace {

// Tests the polygons of a posed skeleton against simple shapes, a second skeleton and a sprite's
// mask. Each test calls Pose first and reads m_bounds only afterwards, taking null bounds as no
// collision. Points and segments are passed straight to the bounds, while rectangles and other
// skeletons are broken into segments. Ellipses and masks are sampled instead: the overlap of the
// two boxes is walked at whole coordinates until one point lies in both shapes.
constexpr float kPi = 3.14159265358979f;

bool InsideAny(const SkBounds& bounds, float x, float y)
{
    return bounds.ContainsPoint(x, y) != nullptr;
}

} // namespace

bool CSkeletonInstance::CollidePoint(const SkeletonPose& pose, float px, float py)
{
    Pose(pose);
    return m_bounds != nullptr && InsideAny(*m_bounds, px, py);
}

bool CSkeletonInstance::CollideLine(const SkeletonPose& pose, float x1, float y1, float x2, float y2)
{
    Pose(pose);
    return m_bounds != nullptr && m_bounds->IntersectsSegment(x1, y1, x2, y2) != nullptr;
}

bool CSkeletonInstance::CollideRectangle(const SkeletonPose& pose, float x1, float y1, float x2, float y2)
{
    Pose(pose);
    if (m_bounds == nullptr)
        return false;
    // A rectangle wholly inside a polygon crosses no edge and does not collide.
    const float segments[5][4] = {
        {x1, y1, x2, y2}, {x1, y1, x2, y1}, {x2, y1, x2, y2}, {x2, y2, x1, y2}, {x1, y2, x1, y1},
    };
    for (const auto& s : segments)
        if (m_bounds->IntersectsSegment(s[0], s[1], s[2], s[3]) != nullptr)
            return true;
    return false;
}

bool CSkeletonInstance::CollideEllipse(const SkeletonPose& pose, float left, float top, float right, float bottom)
{
    Pose(pose);
    if (m_bounds == nullptr || m_bounds->count == 0)
        return false;
    const SkBounds& b = *m_bounds;
    const float cx = (left + right) / 2, cy = (top + bottom) / 2;
    const float rx = std::fabs(right - left) / 2, ry = std::fabs(bottom - top) / 2;
    // Leaves before the division by rx and ry below, so a flat or empty ellipse never collides.
    if (rx <= 0 || ry <= 0)
        return false;
    const float width = b.maxX - b.minX, height = b.maxY - b.minY;
    const bool untransformed = pose.xscale == 1 && pose.yscale == 1 && std::fabs(pose.angle) < 0.0001f;
    const float a = pose.angle * kPi / 180.0f, c = std::cos(a), s = std::sin(a);
    // Both ends are truncated and included: an overlap from 2.7 to 9.2 is sampled at columns 2 to
    // 9.
    const int i0 = int(std::max(b.minX, left)), i1 = int(std::min(b.maxX, right));
    const int j0 = int(std::max(b.minY, top)), j1 = int(std::min(b.maxY, bottom));
    for (int j = j0; j <= j1; ++j) {
        for (int i = i0; i <= i1; ++i) {
            // Scales the ellipse to a unit circle. With sides 0, 0, 10, 4 the centre is (5, 2) and
            // the radii are 5 and 2, so (9, 3) gives 0.64 + 0.25 = 0.89 and is inside, while (10,
            // 3) gives 1.25 and is skipped.
            const float dx = (float(i) - cx) / rx, dy = (float(j) - cy) / ry;
            if (dx * dx + dy * dy > 1)
                continue;
            if (untransformed) {
                // Limits the offset from the box corner to whole cells, rounding the size: a width
                // of 10.4 allows offsets 0 to 9, and 10.6 allows 0 to 10.
                if (i - int(b.minX) > int(width - 0.5f) || j - int(b.minY) > int(height - 0.5f) || i < int(b.minX) ||
                    j < int(b.minY))
                    continue;
            } else {
                // Turns the offset from the pose position by the angle, divides it by the scale
                // and measures it from the box corner, so that u and v can be compared with width
                // and height.
                const float u = std::floor(((float(i) - pose.x) * c - (float(j) - pose.y) * s) / pose.xscale +
                                           (pose.x - b.minX));
                const float v = std::floor(((float(i) - pose.x) * s + (float(j) - pose.y) * c) / pose.yscale +
                                           (pose.y - b.minY));
                if (u < 0 || u >= width || v < 0 || v >= height)
                    continue;
            }
            if (InsideAny(b, float(i), float(j)))
                return true;
        }
    }
    return false;
}

// Checks every edge of the other skeleton's polygons against this one's bounds. Both must be posed
// before either is read, and other must not be null.
bool CSkeletonInstance::CollideSkeleton(const SkeletonPose& pose, CSkeletonInstance* other,
                                        const SkeletonPose& otherPose)
{
    Pose(pose);
    other->Pose(otherPose);
    if (m_bounds == nullptr || other->m_bounds == nullptr)
        return false;
    const SkBounds& theirs = *other->m_bounds;
    for (int p = 0; p < theirs.count; ++p) {
        const SkVector<float>& v = theirs.polygons[size_t(p)].vertices;
        const size_t n = v.size() / 2;
        for (size_t k = 0; k < n; ++k) {
            // The modulo closes the polygon: with 4 vertices, the edge starting at 3 ends at 0.
            const size_t next = (k + 1) % n;
            if (m_bounds->IntersectsSegment(v[2 * k], v[2 * k + 1], v[2 * next], v[2 * next + 1]) != nullptr)
                return true;
        }
    }
    return false;
}

bool CSkeletonInstance::CollideMask(const SkeletonPose& pose, CSprite* other, const float otherBox[4], int otherFrame,
                                    const SkeletonPose& o)
{
    Pose(pose);
    if (other == nullptr || other->frameCount < 1 || m_bounds == nullptr || m_bounds->count == 0)
        return false;
    // Masks are built on first use, so maskCount and masks may be read only after this.
    if (!other->masksBuilt)
        other->CreateMasks();
    const bool masked = other->maskCount > 0 && other->masks != nullptr;
    const SpriteMask* mask = masked ? &other->masks[WrapFrame(otherFrame, other->maskCount)] : nullptr;
    const SkBounds& b = *m_bounds;
    const float a = o.angle * kPi / 180.0f, c = std::cos(a), s = std::sin(a);
    const int i0 = int(std::max(b.minX, otherBox[0])), i1 = int(std::min(b.maxX, otherBox[2]));
    const int j0 = int(std::max(b.minY, otherBox[1])), j1 = int(std::min(b.maxY, otherBox[3]));
    for (int j = j0; j <= j1; ++j) {
        for (int i = i0; i <= i1; ++i) {
            // Maps the sample back into the sprite's own pixels. With o.x 100, scale 2, no
            // rotation and xOrigin 8, column 110 becomes 10 / 2 + 8 = 13.
            const int u = int(((float(i) - o.x) * c - (float(j) - o.y) * s) / o.xscale + float(other->xOrigin));
            const int v = int(((float(i) - o.x) * s + (float(j) - o.y) * c) / o.yscale + float(other->yOrigin));
            if (u < 0 || v < 0 || u >= other->width || v >= other->height)
                continue;
            // Without a mask the sprite's whole width by height area counts as solid. With one, a
            // zero byte is a hole.
            if (mask != nullptr) {
                // Masks hold one byte per pixel, row by row: at width 32, u 5 and v 2 give 69. The
                // size test below also covers a mask shorter than the frame.
                const size_t at = size_t(v) * size_t(other->width) + size_t(u);
                if (mask->bytes == nullptr || at >= size_t(mask->size) || mask->bytes[at] == 0)
                    continue;
            }
            if (InsideAny(b, float(i), float(j)))
                return true;
        }
    }
    return false;
}
