// Per-pixel collision tests of sprites, run once the callers' box tests have passed.
#include "sprite/Sprite_Class.h"

#include "core/Game_Data_Reader.h"
#include "core/Message_Box.h"
#include "core/Timing.h"
#include "vm/RuntimeError.h"
#include "sprite/Sprite_Profiling.h"
#include "vm/VM_Strings.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.1415927f;

// Floor and ceiling by offsetting into positive range and truncating.
inline float FloorOffset(float v) { return float(int(v + 32768.0f)) - 32768.0f; }
// Ceiling as a negated floor: 2.25 becomes -2.25, floors to -3 and returns 3. Truncation equals
// floor only while the offset sum is not negative, so this holds for v up to 32768.
inline float CeilOffset(float v) { return -FloorOffset(-v); }

// The frame mapping of a rotated, scaled instance.
struct FrameMap
{
    float c, s;
    FrameMap(float angle)
    {
        const float a = -angle * kPi / 180.0f;
        s = std::sin(a);
        c = std::cos(a);
    }
    // Takes an offset from the instance position back into the frame: the rotation is undone
    // first, then the scale, then the origin is added. At angle 90 and scale 1, c is 0 and s is
    // -1, so offset (0, -10) lands at (xo + 10, yo). Both scales must be non-zero.
    void Map(float dx, float dy, float xscale, float yscale, float xo, float yo, float* u, float* v) const
    {
        *u = (dx * c + dy * s) / xscale + xo;
        *v = (dy * c - dx * s) / yscale + yo;
    }
};

// Null means there are no masks to consult. The frame wraps by maskCount, not frameCount, so a
// single mask serves every frame, and with 3 masks frame 7 uses mask 1.
const SpriteMask* MaskOf(const CSprite* sprite, int frame)
{
    if (!sprite->masksBuilt || sprite->maskCount <= 0)
        return nullptr;
    return &sprite->masks[WrapFrame(frame, sprite->maskCount)];
}

// Does no bounds check; callers must have placed u and v inside the frame. At width 16, pixel (3,
// 2) is byte 2 * 16 + 3 = 35.
inline bool Solid(const CSprite* sprite, const SpriteMask* mask, int u, int v)
{
    return mask->bytes[size_t(v) * size_t(sprite->width) + size_t(u)] != 0;
}

// The test of one point in frame coordinates: inside the frame and solid in the mask.
bool FramePointSolid(const CSprite* sprite, const SpriteMask* mask, float u, float v)
{
    // Floor, not truncation: -0.3 must become -1 and be rejected, where a plain cast would turn it
    // into column 0.
    const int iu = int(std::floor(u)), iv = int(std::floor(v));
    if (iu < 0 || iv < 0 || iu >= sprite->width || iv >= sprite->height)
        return false;
    // Without a mask the whole frame counts as solid.
    return mask == nullptr || Solid(sprite, mask, iu, iv);
}

// One sprite's side of PreciseCollision, worked out once by Place so that the pixel loop repeats
// neither the trigonometry nor the mask lookup.
struct Placed
{
    const CSprite* sprite;
    const SpriteMask* mask;
    float x, y, xscale, yscale, angle;
    bool rotated;
    FrameMap map;
    float minU, maxU, minV, maxV; // acceptance box, upper limits exclusive
};

// Turns the inclusive bbox into limits with an exclusive upper end, hence the + 1. For a precise
// sprite they are also clamped to the frame, because mask bytes are read inside them: at width 16,
// a right edge of 20 gives maxU 16 when precise and 21 otherwise.
Placed Place(const CSprite* sprite, int frame, float x, float y, float xs, float ys, float angle)
{
    const float e = float(g_MathEpsilon);
    Placed p{sprite, MaskOf(sprite, frame), x, y, xs, ys, angle, angle < -e || angle > e, FrameMap(angle), 0, 0, 0, 0};
    if (sprite->precise) {
        p.minU = std::max(0.0f, sprite->bbox[0]);
        p.maxU = std::min(float(sprite->width), sprite->bbox[2] + 1);
        p.minV = std::max(0.0f, sprite->bbox[1]);
        p.maxV = std::min(float(sprite->height), sprite->bbox[3] + 1);
    } else {
        p.minU = sprite->bbox[0];
        p.maxU = sprite->bbox[2] + 1;
        p.minV = sprite->bbox[1];
        p.maxV = sprite->bbox[3] + 1;
    }
    return p;
}

// With checkV false the rows are left to the caller: PreciseCollision passes it when neither
// sprite is rotated and this one is not precise, as its loop already stays within the rows both
// boxes share. The mask is read for precise sprites only; their lower limits are never negative,
// so the int casts act as floor.
bool Accepts(const Placed& p, float u, float v, bool checkV)
{
    if (u < p.minU || u >= p.maxU)
        return false;
    if (checkV && (v < p.minV || v >= p.maxV))
        return false;
    if (p.sprite->precise && p.mask != nullptr) {
        const int iu = int(u), iv = int(v);
        if (iu < 0 || iv < 0 || iu >= p.sprite->width || iv >= p.sprite->height)
            return false;
        return Solid(p.sprite, p.mask, iu, iv);
    }
    return true;
}

// A negative scale mirrors through the division: x 100, xscale -2 and origin 8 take px 90 to -10 /
// -2 + 8 = 13.
void MapPoint(const Placed& p, float px, float py, float* u, float* v)
{
    if (p.rotated) {
        p.map.Map(px - p.x, py - p.y, p.xscale, p.yscale, float(p.sprite->xOrigin), float(p.sprite->yOrigin), u, v);
    } else {
        *u = (px - p.x) / p.xscale + float(p.sprite->xOrigin);
        *v = (py - p.y) / p.yscale + float(p.sprite->yOrigin);
    }
}

// The masks' own answer before any pixel is visited: 1 (no masks, the box stands), 0 (no frames),
// or -1 when the pixels decide.
int MaskDecides(CSprite* sprite)
{
    // Has to run before masksBuilt is read, so that masks still held in file form can count.
    sprite->ExpandFileMasks();
    if (!sprite->masksBuilt)
        return 1;
    return sprite->frameCount <= 0 ? 0 : -1;
}

} // namespace

// Visits the pixel centres in the overlap of both boxes and stops at the first one both sprites
// accept. An overlap from 10.2 to 12.6 is sampled at 10.5, 11.5 and 12.5. Zero scales are refused
// up front because the mapping divides by them.
bool CSprite::PreciseCollision(int frame, const float box[4], float x, float y, float xscale, float yscale, float angle,
                               CSprite* other, int otherFrame, const float otherBox[4], float otherX, float otherY,
                               float otherXscale, float otherYscale, float otherAngle)
{
    if (other == nullptr || xscale == 0 || yscale == 0 || otherXscale == 0 || otherYscale == 0)
        return false;
    const SpriteProfilerSample sample(SAMPLE_PRECISE_COLLISION);
    ExpandFileMasks();
    other->ExpandFileMasks();
    // Place captures the mask pointer, so both expansions must be done by now.
    const Placed a = Place(this, frame, x, y, xscale, yscale, angle);
    const Placed b = Place(other, otherFrame, otherX, otherY, otherXscale, otherYscale, otherAngle);
    const float left = std::max(box[0], otherBox[0]), right = std::min(box[2], otherBox[2]);
    const float top = std::max(box[1], otherBox[1]), bottom = std::min(box[3], otherBox[3]);
    const float endX = CeilOffset(right), endY = CeilOffset(bottom);
    const bool neitherRotated = !a.rotated && !b.rotated;
    for (float px = FloorOffset(left) + 0.5f; px < endX; px += 1.0f)
        for (float py = FloorOffset(top) + 0.5f; py < endY; py += 1.0f) {
            float ua, va, ub, vb;
            MapPoint(a, px, py, &ua, &va);
            if (!Accepts(a, ua, va, !neitherRotated || precise))
                continue;
            MapPoint(b, px, py, &ub, &vb);
            if (Accepts(b, ub, vb, !neitherRotated || other->precise))
                return true;
        }
    return false;
}

bool CSprite::PreciseCollisionCompat(int frame, const float box[4], float x, float y, float xscale, float yscale,
                                     float angle, CSprite* other, int otherFrame, const float otherBox[4], float otherX,
                                     float otherY, float otherXscale, float otherYscale, float otherAngle)
{
    if (other == nullptr || frameCount < 1 || other->frameCount < 1 || xscale == 0 || yscale == 0 ||
        otherXscale == 0 || otherYscale == 0)
        return false;
    const SpriteProfilerSample sample(SAMPLE_PRECISE_COLLISION);
    ExpandFileMasks();
    other->ExpandFileMasks();
    const float e = float(g_MathEpsilon);
    auto unit = [&](float s) { return s >= 1 - e && s <= 1 + e; };
    auto rotated = [&](float a) { return a < -e || a > e; };
    const bool plain = unit(xscale) && unit(yscale) && unit(otherXscale) && unit(otherYscale) && !rotated(angle) &&
                       !rotated(otherAngle);
    const bool anyRotated = rotated(angle) || rotated(otherAngle);
    const SpriteMask* maskA = MaskOf(this, frame);
    const SpriteMask* maskB = MaskOf(other, otherFrame);
    const FrameMap mapA(angle), mapB(otherAngle);
    // A mirrored sprite starts one pixel before its position. With x 100, xscale -1 and origin 0,
    // ax is 99, so column 99 reads frame column 0 and column 84 reads column 15.
    const float ax = xscale < 0 ? x - 1 : x, ay = yscale < 0 ? y - 1 : y;
    const float bx = otherXscale < 0 ? otherX - 1 : otherX, by = otherYscale < 0 ? otherY - 1 : otherY;

    auto accepts = [](const CSprite* s, const SpriteMask* m, float u, float v) {
        if (u < 0 || v < 0 || u >= float(s->width) || v >= float(s->height))
            return false;
        return m == nullptr || Solid(s, m, int(u), int(v));
    };
    const int x0 = int(std::max(box[0], otherBox[0])), x1 = int(std::min(box[2], otherBox[2]));
    const int y0 = int(std::max(box[1], otherBox[1])), y1 = int(std::min(box[3], otherBox[3]));
    for (int col = x0; col <= x1; ++col)
        for (int row = y0; row <= y1; ++row) {
            float ua, va, ub, vb;
            if (plain) {
                // Unscaled and unrotated pairs need only integer offsets from the rounded
                // position: origin 8, x 10.5 (rounded to 11) and col 14 give 11.
                ua = float(xOrigin - int(std::lround(x)) + col);
                va = float(yOrigin - int(std::lround(y)) + row);
                ub = float(other->xOrigin - int(std::lround(otherX)) + col);
                vb = float(other->yOrigin - int(std::lround(otherY)) + row);
            } else if (anyRotated) {
                // One rotated sprite sends both through their maps, and the results stay
                // untruncated, so a slightly negative coordinate is rejected by accepts.
                mapA.Map(float(col) - ax, float(row) - ay, xscale, yscale, float(xOrigin), float(yOrigin), &ua, &va);
                mapB.Map(float(col) - bx, float(row) - by, otherXscale, otherYscale, float(other->xOrigin),
                         float(other->yOrigin), &ub, &vb);
            } else {
                ua = std::trunc((float(col) - ax) / xscale + float(xOrigin));
                va = std::trunc((float(row) - ay) / yscale + float(yOrigin));
                ub = std::trunc((float(col) - bx) / otherXscale + float(other->xOrigin));
                vb = std::trunc((float(row) - by) / otherYscale + float(other->yOrigin));
            }
            if (accepts(this, maskA, ua, va) && accepts(other, maskB, ub, vb))
                return true;
        }
    return false;
}

bool CSprite::CollisionPoint(int frame, int x, int y, float xscale, float yscale, float angle, int px, int py)
{
    if (const int decided = MaskDecides(this); decided >= 0)
        return decided != 0;
    const SpriteMask* mask = MaskOf(this, frame);
    // Taking 0.5 off the position samples the middle of the pixel. At scale 2, px = x + 1 gives
    // 1.5 / 2 = 0.75, still the origin's column, while px = x + 2 gives 1.25, the next one.
    const float dx = float(px) - (float(x) - 0.5f), dy = float(py) - (float(y) - 0.5f);
    float u, v;
    if (std::fabs(angle) >= 0.0001f) {
        FrameMap(angle).Map(dx, dy, xscale, yscale, float(xOrigin), float(yOrigin), &u, &v);
    } else {
        u = dx / xscale + float(xOrigin);
        v = dy / yscale + float(yOrigin);
    }
    return FramePointSolid(this, mask, u, v);
}

namespace {

// Visits the whole-number points of an overlap, columns outer; true at the first solid one.
template <class Test>
bool AnyInOverlap(const float box[4], float left, float top, float right, float bottom, Test test)
{
    // Edges are truncated to whole numbers and both ends are visited. Spans 0 to 10 and 20 to 30
    // give x0 20 and x1 10, so nothing is visited and the answer is false.
    const int x0 = int(std::max(box[0], left)), x1 = int(std::min(box[2], right));
    const int y0 = int(std::max(box[1], top)), y1 = int(std::min(box[3], bottom));
    for (int col = x0; col <= x1; ++col)
        for (int row = y0; row <= y1; ++row)
            if (test(col, row))
                return true;
    return false;
}

} // namespace

bool CSprite::CollisionRectangle(int frame, const float box[4], int x, int y, float xscale, float yscale, float angle,
                                 float left, float top, float right, float bottom)
{
    if (const int decided = MaskDecides(this); decided >= 0)
        return decided != 0;
    const SpriteMask* mask = MaskOf(this, frame);
    const bool plain = xscale == 1 && yscale == 1 && std::fabs(angle) < 0.0001f;
    const FrameMap map(angle);
    return AnyInOverlap(box, left, top, right, bottom, [&](int col, int row) {
        const float dx = float(col) - (float(x) - 0.5f), dy = float(row) - (float(y) - 0.5f);
        float u, v;
        if (plain) {
            u = std::trunc(dx + float(xOrigin));
            v = std::trunc(dy + float(yOrigin));
        } else {
            map.Map(dx, dy, xscale, yscale, float(xOrigin), float(yOrigin), &u, &v);
        }
        return FramePointSolid(this, mask, u, v);
    });
}

bool CSprite::CollisionEllipse(int frame, const float box[4], int x, int y, float xscale, float yscale, float angle,
                               float left, float top, float right, float bottom)
{
    if (const int decided = MaskDecides(this); decided >= 0)
        return decided != 0;
    const SpriteMask* mask = MaskOf(this, frame);
    const bool plain = xscale == 1 && yscale == 1 && std::fabs(angle) < 0.0001f;
    const FrameMap map(angle);
    const float cx = (left + right) / 2, cy = (top + bottom) / 2;
    const float rx = (right - left) / 2, ry = (bottom - top) / 2;
    return AnyInOverlap(box, left, top, right, bottom, [&](int col, int row) {
        // Distances are scaled by the radii, so the rim is at 1 and counts as inside. For an
        // ellipse from (0, 0) to (10, 20), point (8, 16) gives 0.36 + 0.36 and goes on to the
        // mask, while (9, 18) gives 1.28 and is skipped before any mapping.
        const float ex = (float(col) - cx) / rx, ey = (float(row) - cy) / ry;
        if (ex * ex + ey * ey > 1)
            return false;
        float u, v;
        if (plain) {
            u = float(xOrigin + col - x);
            v = float(yOrigin + row - y);
        } else {
            map.Map(float(col) - (float(x) - 0.5f), float(row) - (float(y) - 0.5f), xscale, yscale, float(xOrigin),
                    float(yOrigin), &u, &v);
        }
        return FramePointSolid(this, mask, u, v);
    });
}

bool CSprite::CollisionLine(int frame, const float box[4], int x, int y, float xscale, float yscale, float angle, int x1,
                            int y1, int x2, int y2)
{
    if (const int decided = MaskDecides(this); decided >= 0)
        return decided != 0;
    // Past this branch neither difference is zero, so the slopes below have a non-zero divisor.
    if (x1 == x2 || y1 == y2)
        return CollisionRectangle(frame, box, x, y, xscale, yscale, angle, float(x1), float(std::min(y1, y2)), float(x2),
                                  float(std::max(y1, y2)));
    const SpriteMask* mask = MaskOf(this, frame);
    const FrameMap map(angle);
    auto hit = [&](float px, float py) {
        float u, v;
        map.Map(px - (float(x) - 0.5f), py - (float(y) - 0.5f), xscale, yscale, float(xOrigin), float(yOrigin), &u, &v);
        return FramePointSolid(this, mask, u, v);
    };
    // Steps along the longer axis so the samples leave no gaps: from (0, 0) to (3, 10) walking
    // rows gives 11 points, with row 5 at x 1.5, where walking columns would give 4.
    if (std::abs(x2 - x1) < std::abs(y2 - y1)) {
        // Both ends swap together, which keeps the slope and lets the loop count upwards.
        if (y1 > y2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        const float slope = float(x2 - x1) / float(y2 - y1);
        // Only the rows are clipped to the box; x may leave it, and FramePointSolid rejects points
        // outside the frame. The offset still counts from y1, so clipping does not shift the line.
        const int from = int(std::max(box[1], float(y1))), to = int(std::min(box[3], float(y2)));
        for (int row = from; row <= to; ++row)
            if (hit(float(x1) + float(row - y1) * slope, float(row)))
                return true;
        return false;
    }
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // Lines at exactly 45 degrees come here too, since the test above is strict.
    const float slope = float(y2 - y1) / float(x2 - x1);
    const int from = int(std::max(box[0], float(x1))), to = int(std::min(box[2], float(x2)));
    for (int col = from; col <= to; ++col)
        if (hit(float(col), float(y1) + float(col - x1) * slope))
            return true;
    return false;
}
