/*
 * Decides whether an instance touches a point, rectangle, line, ellipse or another instance, going
 * from cheap tests to costly ones. The shape tests first bring the bounding box up to date through
 * PrepareTest, then reject on that box, then on the rotated quad if the mask sprite asks for one,
 * and last ask the sprite or skeleton for a pixel or pose test. Two instances take the same path,
 * except that a skeleton with no mask of its own goes to CollisionSkeleton.
 * g_PixelAlignedCollisions switches the edge tolerances, the rounding and the pixel-centre rule,
 * so a change to one of these has to be checked in both modes.
 */
#include "game/Instance_Collision.h"

#include "game/Instance.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "game/Option_Main.h"
#include "core/Game_Data_Reader.h"
#include "core/Message_Box.h"
#include "core/Timing.h"
#include "vm/Profiler.h"
#include "vm/RuntimeError.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

// INST_DEACTIVATED is not part of this, so a deactivated instance handed straight to a test can
// still be hit.
constexpr uint32_t kNeverCollides = INST_DEAD | INST_DESTROY_DEFERRED;

// Index 0 is a valid mask; a negative i_maskindex falls back to the instance's own sprite.
int32_t MaskIndex(const CInstance* inst)
{
    return inst->i_maskindex >= 0 ? inst->i_maskindex : inst->i_spriteindex;
}

CSprite* MaskSprite(const CInstance* inst)
{
    return Sprite_Data(MaskIndex(inst));
}

// The mask sprite when the instance can collide at all: alive and with a mask of some frame.
CSprite* CollidingMask(const CInstance* inst)
{
    if (inst->m_instFlags & kNeverCollides)
        return nullptr;
    CSprite* sprite = MaskSprite(inst);
    return sprite != nullptr && sprite->frameCount >= 1 ? sprite : nullptr;
}

// Tolerances: with pixel-aligned boxes every test reaches one pixel past the inclusive edges;
// otherwise the point-like tests stop just short of the exclusive ones.
float PointTolerance()
{
    // With a right edge of 10, aligned mode still accepts x = 10.5 and rejects 11, while the other
    // mode rejects from about 9.99999. At large coordinates a float cannot hold so small an offset
    // and the sum rounds back to the edge, which the >= comparisons still exclude.
    return g_PixelAlignedCollisions ? 1.0f : -0.00001f;
}

float AreaTolerance()
{
    return g_PixelAlignedCollisions ? 1.0f : 0.0f;
}

// A skeleton's pose gives the box directly; otherwise an out-of-date box is recomputed.
void RefreshCollisionBox(CInstance* inst)
{
    // Success clears the dirty bit, so the recompute below does not replace the pose's box, and
    // sets INST_PRECISE, which lets the shape tests go on to the skeleton. On failure the flags
    // stay as they were and a dirty box is recomputed as usual.
    if (inst->m_pSkeleton != nullptr && Skeleton_GetBounds(inst, inst->i_bbox))
        inst->m_instFlags = (inst->m_instFlags & ~INST_BBOX_DIRTY) | INST_PRECISE;
    if (inst->m_instFlags & INST_BBOX_DIRTY)
        inst->ComputeBoundingBox(true);
}

// The mask sprite with the box brought up to date, or null when the instance cannot collide.
CSprite* PrepareTest(CInstance* inst)
{
    if (inst->m_instFlags & kNeverCollides)
        return nullptr;
    // Must come before the caller looks at the instance: i_bbox and INST_PRECISE may both change
    // here.
    RefreshCollisionBox(inst);
    return CollidingMask(inst);
}

// The interval of the quad's corners projected on the axis.
void Project(const float quad[8], float ax, float ay, float* low, float* high)
{
    *low = *high = quad[0] * ax + quad[1] * ay;
    for (int i = 1; i < 4; ++i) {
        const float p = quad[2 * i] * ax + quad[2 * i + 1] * ay;
        *low = std::fmin(*low, p);
        *high = std::fmax(*high, p);
    }
}

// The unit normal of the segment; false for a segment of no length.
bool Normal(float x1, float y1, float x2, float y2, float* ax, float* ay)
{
    const float dx = x2 - x1, dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Guards the division below; a quad with a zero scale has such edges, and its tests then
    // report no hit.
    if (length == 0.0f)
        return false;
    *ax = -dy / length;
    *ay = dx / length;
    return true;
}

// The unit normal of the quad's edge from corner `edge` to the next.
bool QuadAxis(const float quad[8], int edge, float* ax, float* ay)
{
    // The edge may be 0 to 2; 3 would read past the eight floats, as the index does not wrap to
    // the first corner. Callers need just 0 and 1, because opposite sides are parallel and share
    // an axis.
    return Normal(quad[2 * edge], quad[2 * edge + 1], quad[2 * edge + 2], quad[2 * edge + 3], ax, ay);
}

bool Separated(float aLow, float aHigh, float bLow, float bHigh)
{
    // Spans that merely touch count as separated: 0..4 and 4..9 do not overlap.
    return aHigh <= bLow || aLow >= bHigh;
}

// The pixel centres covered by the overlap of two spans along one axis.
bool CoversPixelCentre(float low, float high)
{
    // Centres lie at .5. The span 2.6..3.4 gives 3 and 3, so it covers none; 2.4..2.6 gives 2 and
    // 3, so it covers 2.5. A reversed span could also give true, so the box test must have passed
    // first.
    return std::floor(low + 0.5f) != std::floor(high + 0.5f);
}

// The box test of the area tests: the box and the normalised rectangle do not overlap.
bool BoxMisses(const float* box, float minX, float minY, float maxX, float maxY, float t)
{
    // The right and bottom edges are exclusive and the left and top inclusive: with t = 0 and a
    // box of 0..10, a rectangle starting at 10 misses but one ending at 0 does not.
    return box[2] + t <= minX || box[0] > maxX || box[3] + t <= minY || box[1] > maxY;
}

int RoundToInt(float v)
{
    return int(std::lround(v));
}

} // namespace

// Writes the mask's corners as x, y pairs in order round the shape, so neighbouring pairs form its
// edges. A negative scale mirrors the order, which does no harm because Project takes the minimum
// and maximum.
void GetInstanceQuad(CInstance* inst, float quad[8])
{
    CSprite* sprite = MaskSprite(inst);
    // Without a sprite these stay 0 and all corners fall on one point, which gives no axis, so the
    // quad tests return false.
    float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (sprite != nullptr && sprite->HasActiveNineSlice()) {
        float box[4];
        sprite->GetScaledBBox(box, inst->i_imagescalex, inst->i_imagescaley);
        x0 = box[0];
        y0 = box[1];
        x1 = box[2];
        y1 = box[3];
    } else if (sprite != nullptr) {
        const float ox = float(sprite->xOrigin), oy = float(sprite->yOrigin);
        // The sprite's bounds are inclusive pixels, hence the + 1 on the far side. Bounds 0..15
        // with origin 8 and scale 2 give -16 to 16, a width of 32.
        x0 = (std::fmin(sprite->bbox[0], sprite->bbox[2]) - ox) * inst->i_imagescalex;
        x1 = (std::fmax(sprite->bbox[0], sprite->bbox[2]) - ox + 1.0f) * inst->i_imagescalex;
        y0 = (std::fmin(sprite->bbox[1], sprite->bbox[3]) - oy) * inst->i_imagescaley;
        y1 = (std::fmax(sprite->bbox[1], sprite->bbox[3]) - oy + 1.0f) * inst->i_imagescaley;
    }
    const double theta = double(inst->i_imageangle) * 3.141592653589793 / 180.0;
    const float c = float(std::cos(theta)), s = float(std::sin(theta));
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int i = 0; i < 4; ++i) {
        const float px = corners[i][0], py = corners[i][1];
        // With y pointing down, a positive angle turns counter-clockwise: at 90 the corner (10, 0)
        // lands 10 above the position. The half pixel puts whole coordinates inside the quad: at x
        // = 100 an unrotated span of 0..16 becomes 99.5..115.5, which holds 100 to 115.
        quad[2 * i] = inst->i_x - 0.5f + c * px + s * py;
        quad[2 * i + 1] = inst->i_y - 0.5f + c * py - s * px;
    }
}

// The point has to project strictly between the quad's limits on both edge normals; a point
// exactly on an edge is outside.
bool QuadContainsPoint(const float quad[8], float x, float y)
{
    for (int edge = 0; edge < 2; ++edge) {
        float ax = 0, ay = 0;
        if (!QuadAxis(quad, edge, &ax, &ay))
            return false;
        float low = 0, high = 0;
        Project(quad, ax, ay, &low, &high);
        const float p = x * ax + y * ay;
        if (!(p > low && p < high))
            return false;
    }
    return true;
}

// Separating axis test: two rectangles are apart exactly when a normal of one of their edges shows
// a gap, so the two axes of each are enough.
bool QuadsOverlap(const float a[8], const float b[8])
{
    for (const float* quad : {a, b}) {
        for (int edge = 0; edge < 2; ++edge) {
            float ax = 0, ay = 0;
            if (!QuadAxis(quad, edge, &ax, &ay))
                return false;
            float aLow = 0, aHigh = 0, bLow = 0, bHigh = 0;
            Project(a, ax, ay, &aLow, &aHigh);
            Project(b, ax, ay, &bLow, &bHigh);
            if (Separated(aLow, aHigh, bLow, bHigh))
                return false;
        }
    }
    return true;
}

// Tries the quad's two axes and then the segment's own normal, which catches a slanted segment
// that passes a corner without touching.
bool QuadOverlapsSegment(const float quad[8], float x1, float y1, float x2, float y2)
{
    for (int axis = 0; axis < 3; ++axis) {
        float ax = 0, ay = 0;
        if (axis < 2) {
            if (!QuadAxis(quad, axis, &ax, &ay))
                return false;
        } else if (!Normal(x1, y1, x2, y2, &ax, &ay)) {
            continue; // a point has no normal of its own; the quad's axes decide
        }
        float low = 0, high = 0;
        Project(quad, ax, ay, &low, &high);
        const float p1 = x1 * ax + y1 * ay, p2 = x2 * ax + y2 * ay;
        if (Separated(low, high, std::fmin(p1, p2), std::fmax(p1, p2)))
            return false;
    }
    return true;
}

// Scales x so that the ellipse becomes a circle of radius |ry|, then compares spans on the scaled
// quad's edge normals. With rx 20 and ry 10, x is halved and the radius is 10. rx must not be 0;
// CollisionEllipse sends flat ellipses elsewhere first.
bool QuadOverlapsEllipse(const float quad[8], float cx, float cy, float rx, float ry)
{
    const float scale = std::fabs(ry / rx);
    const float radius = std::fabs(ry);
    float scaled[8];
    for (int i = 0; i < 4; ++i) {
        scaled[2 * i] = quad[2 * i] * scale;
        scaled[2 * i + 1] = quad[2 * i + 1];
    }
    const float sx = cx * scale;
    for (int edge = 0; edge < 2; ++edge) {
        float ax = 0, ay = 0;
        if (!QuadAxis(scaled, edge, &ax, &ay))
            return false;
        float low = 0, high = 0;
        Project(scaled, ax, ay, &low, &high);
        // A circle spans its centre plus and minus its radius on any axis of unit length, so this
        // relies on QuadAxis normalising.
        const float centre = sx * ax + cy * ay;
        if (Separated(low, high, centre - radius, centre + radius))
            return false;
    }
    return true;
}

bool CInstance::CollisionPoint(float x, float y, bool precise)
{
    CSprite* sprite = PrepareTest(this);
    if (sprite == nullptr)
        return false;
    const float t = PointTolerance();
    if (x >= i_bbox[2] + t || x < i_bbox[0] || y >= i_bbox[3] + t || y < i_bbox[1])
        return false;
    if (sprite->rotatedRect) {
        float quad[8];
        GetInstanceQuad(this, quad);
        if (!QuadContainsPoint(quad, x, y))
            return false;
    }
    if (!precise || !sprite->precise)
        return true;
    if (m_pSkeleton != nullptr)
        return Skeleton_PointCollision(this, x, y);
    // The frame is truncated to a whole number, while the position and the point are rounded to
    // the nearest pixel.
    return sprite->CollisionPoint(int(GetImageIndex()), RoundToInt(i_x), RoundToInt(i_y), i_imagescalex, i_imagescaley,
                                  i_imageangle, RoundToInt(x), RoundToInt(y));
}

bool CInstance::CollisionRectangle(float x1, float y1, float x2, float y2, bool precise)
{
    CSprite* sprite = PrepareTest(this);
    if (sprite == nullptr)
        return false;
    const float minX = std::fmin(x1, x2), maxX = std::fmax(x1, x2);
    const float minY = std::fmin(y1, y2), maxY = std::fmax(y1, y2);
    if (BoxMisses(i_bbox, minX, minY, maxX, maxY, AreaTolerance()))
        return false;
    if (sprite->rotatedRect) {
        // The rectangle's own axes are x and y, which the box test has already tried.
        float quad[8];
        GetInstanceQuad(this, quad);
        const float rect[8] = {minX, minY, maxX, minY, maxX, maxY, minX, maxY};
        for (int edge = 0; edge < 2; ++edge) {
            float ax = 0, ay = 0;
            if (!QuadAxis(quad, edge, &ax, &ay))
                return false;
            float qLow = 0, qHigh = 0, rLow = 0, rHigh = 0;
            Project(quad, ax, ay, &qLow, &qHigh);
            Project(rect, ax, ay, &rLow, &rHigh);
            if (Separated(qLow, qHigh, rLow, rHigh))
                return false;
        }
    }
    // INST_PRECISE is read after PrepareTest, which may just have set it for a skeleton.
    if (precise && (m_instFlags & INST_PRECISE)) {
        if (m_pSkeleton != nullptr)
            return Skeleton_RectangleCollision(this, minX, minY, maxX, maxY);
        float r[4] = {minX, minY, maxX, maxY};
        if (g_PixelAlignedCollisions)
            for (float& v : r)
                v = std::round(v);
        return sprite->CollisionRectangle(int(GetImageIndex()), i_bbox, RoundToInt(i_x), RoundToInt(i_y), i_imagescalex,
                                          i_imagescaley, i_imageangle, r[0], r[1], r[2], r[3]);
    }
    if (g_PixelAlignedCollisions)
        return true;
    // The overlap has to cover a pixel centre on both axes. A box of 0..10 against a rectangle
    // starting at 9.6 shares 9.6..10, which holds no centre, so it is a miss.
    return CoversPixelCentre(std::fmax(i_bbox[0], minX), std::fmin(i_bbox[2], maxX)) &&
           CoversPixelCentre(std::fmax(i_bbox[1], minY), std::fmin(i_bbox[3], maxY));
}

bool CInstance::CollisionLine(float x1, float y1, float x2, float y2, bool precise)
{
    CSprite* sprite = PrepareTest(this);
    if (sprite == nullptr)
        return false;
    const float t = PointTolerance();
    if (BoxMisses(i_bbox, std::fmin(x1, x2), std::fmin(y1, y2), std::fmax(x1, x2), std::fmax(y1, y2), t))
        return false;
    // The ends are swapped as pairs so that the segment runs left to right, as the clipping below
    // assumes.
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // Clip to the box's columns; a vertical segment already lies within them.
    const float left = i_bbox[0], right = i_bbox[2] + t;
    float ya = y1, yb = y2, xa = x1, xb = x2;
    if (x2 != x1) {
        // Both clips start from the unclipped x1, y1, so neither disturbs the other. From (0, 0)
        // to (20, 10) with the left edge at 10, the slope is 0.5 and the clipped start is (10, 5).
        const float slope = (y2 - y1) / (x2 - x1);
        if (xa < left) {
            ya = y1 + (left - x1) * slope;
            xa = left;
        }
        if (xb > right) {
            yb = y1 + (right - x1) * slope;
            xb = right;
        }
    }
    const float top = i_bbox[1], bottom = i_bbox[3] + t;
    // Rejects only when both clipped ends lie on the same side; one above and one below means the
    // segment crosses the box.
    if ((ya < top && yb < top) || (ya >= bottom && yb >= bottom))
        return false;
    if (sprite->rotatedRect) {
        float quad[8];
        GetInstanceQuad(this, quad);
        if (!QuadOverlapsSegment(quad, x1, y1, x2, y2))
            return false;
    }
    if (!precise || !(m_instFlags & INST_PRECISE))
        return true;
    if (m_pSkeleton != nullptr)
        return Skeleton_LineCollision(this, xa, ya, xb, yb);
    return sprite->CollisionLine(int(GetImageIndex()), i_bbox, RoundToInt(i_x), RoundToInt(i_y), i_imagescalex,
                                 i_imagescaley, i_imageangle, RoundToInt(xa), RoundToInt(ya), RoundToInt(xb),
                                 RoundToInt(yb));
}

bool CInstance::CollisionEllipse(float x1, float y1, float x2, float y2, bool precise)
{
    CSprite* sprite = PrepareTest(this);
    if (sprite == nullptr)
        return false;
    const float minX = std::fmin(x1, x2), maxX = std::fmax(x1, x2);
    const float minY = std::fmin(y1, y2), maxY = std::fmax(y1, y2);
    if (BoxMisses(i_bbox, minX, minY, maxX, maxY, PointTolerance()))
        return false;
    const float left = std::round(minX), right = std::round(maxX);
    const float top = std::round(minY), bottom = std::round(maxY);
    // An ellipse one pixel thin has no curve to speak of; it is its rectangle.
    if (left == right || top == bottom)
        return CollisionRectangle(x1, y1, x2, y2, precise);
    // The rounded edges are now distinct whole numbers, so both radii are at least 0.5 and the
    // divisions below cannot be by zero.
    const float cx = (left + right) * 0.5f, cy = (top + bottom) * 0.5f;
    const float rx = (right - left) * 0.5f, ry = (bottom - top) * 0.5f;
    const float centreX = (x1 + x2) * 0.5f, centreY = (y1 + y2) * 0.5f;
    const bool outsideX = centreX < i_bbox[0] || centreX > i_bbox[2];
    const bool outsideY = centreY < i_bbox[1] || centreY > i_bbox[3];
    if (outsideX && outsideY) {
        // Diagonal from the box: only a corner of the box can reach into the ellipse.
        bool cornerInside = false;
        for (float X : {i_bbox[0], i_bbox[2]})
            for (float Y : {i_bbox[1], i_bbox[3]}) {
                // The ellipse equation, with the curve itself counted as inside. For radii 10 and
                // 5, an offset of (6, 3) gives 0.72 and is in; (8, 4) gives 1.28 and is out.
                const float dx = (X - cx) / rx, dy = (Y - cy) / ry;
                cornerInside = cornerInside || dx * dx + dy * dy <= 1.0f;
            }
        if (!cornerInside)
            return false;
    }
    if (sprite->rotatedRect) {
        float quad[8];
        GetInstanceQuad(this, quad);
        if (!QuadOverlapsEllipse(quad, cx, cy, rx, ry))
            return false;
    }
    if (!precise || !(m_instFlags & INST_PRECISE))
        return true;
    if (m_pSkeleton != nullptr)
        return Skeleton_EllipseCollision(this, left, top, right, bottom);
    return sprite->CollisionEllipse(int(GetImageIndex()), i_bbox, RoundToInt(i_x), RoundToInt(i_y), i_imagescalex,
                                    i_imagescaley, i_imageangle, left, top, right, bottom);
}

namespace {

bool BoxesApart(const float* a, const float* b, float t)
{
    // With t = 0 boxes sharing an edge are apart. With t = 1 a box ending at 10 still meets one
    // starting at 10.5, but not one starting at 11.
    return b[0] >= a[2] + t || a[0] >= b[2] + t || b[1] >= a[3] + t || a[1] >= b[3] + t;
}

bool InstanceCollision(CInstance* self, CInstance* other, bool refreshBoxes)
{
    if (other == nullptr || other == self || (self->m_instFlags & kNeverCollides) ||
        (other->m_instFlags & kNeverCollides))
        return false;
    // A skeleton with an explicit mask is tested by that mask like any sprite. If both instances
    // qualify, self's pose is used.
    if (self->m_pSkeleton != nullptr && self->i_maskindex < 0)
        return self->CollisionSkeleton(other, true);
    if (other->m_pSkeleton != nullptr && other->i_maskindex < 0)
        return other->CollisionSkeleton(self, true);
    // When false, the boxes are used as they stand, even if dirty; the skeleton branches above
    // refresh them regardless.
    if (refreshBoxes) {
        if (other->m_instFlags & INST_BBOX_DIRTY)
            other->ComputeBoundingBox(true);
        if (self->m_instFlags & INST_BBOX_DIRTY)
            self->ComputeBoundingBox(true);
    }
    const float* a = self->i_bbox;
    const float* b = other->i_bbox;
    if (BoxesApart(a, b, AreaTolerance()))
        return false;
    CSprite* mine = MaskSprite(self);
    CSprite* theirs = MaskSprite(other);
    if (mine == nullptr || theirs == nullptr || mine->frameCount < 1 || theirs->frameCount < 1)
        return false;
    // One rotated mask is enough to need quads for both; an unrotated instance simply gives an
    // upright one.
    if (mine->rotatedRect || theirs->rotatedRect) {
        float quadA[8], quadB[8];
        GetInstanceQuad(self, quadA);
        GetInstanceQuad(other, quadB);
        if (!QuadsOverlap(quadA, quadB))
            return false;
    }
    if (mine->precise || theirs->precise) {
        // The pixel test runs if either mask is precise. Both member functions must keep the same
        // signature for this choice to compile, and they receive the positions unrounded.
        auto test = g_PixelAlignedCollisions ? &CSprite::PreciseCollisionCompat : &CSprite::PreciseCollision;
        return (mine->*test)(int(self->GetImageIndex()), a, self->i_x, self->i_y, self->i_imagescalex,
                             self->i_imagescaley, self->i_imageangle, theirs, int(other->GetImageIndex()), b, other->i_x,
                             other->i_y, other->i_imagescalex, other->i_imagescaley, other->i_imageangle);
    }
    if (g_PixelAlignedCollisions)
        return true;
    return CoversPixelCentre(std::fmax(a[0], b[0]), std::fmin(a[2], b[2])) &&
           CoversPixelCentre(std::fmax(a[1], b[1]), std::fmin(a[3], b[3]));
}

} // namespace

bool CInstance::CollisionInstance(CInstance* other, bool refreshBoxes)
{
    // Named so that it lives until the method returns; an unnamed temporary would be destroyed
    // before the test ran.
    const ProfilerScope sample(PROFILE_SECTION, PROFILE_COLLISION_INSTANCE);
    return InstanceCollision(this, other, refreshBoxes);
}

// Dead and deferred instances are not filtered here; InstanceCollision does that before it calls.
bool CInstance::CollisionSkeleton(CInstance* other, bool precise)
{
    RefreshCollisionBox(this);
    RefreshCollisionBox(other);
    if (BoxesApart(i_bbox, other->i_bbox, PointTolerance()))
        return false;
    CSprite* theirs = MaskSprite(other);
    if (theirs == nullptr || theirs->frameCount < 1)
        return false;
    // Uses the instance's own sprite and not its mask. Either side being precise is enough to go
    // on from the boxes to the pose test.
    CSprite* mine = Sprite_Data(i_spriteindex);
    if (!precise || !((mine != nullptr && mine->precise) || theirs->precise))
        return true;
    return Skeleton_InstanceCollision(this, other);
}
