#include "game/Instance_Collision.h"

#include "game/Instance.h"
#include "game/Instance_Services.h"

#include <cmath>
#include <initializer_list>

namespace {

constexpr int32_t SPRITE_KIND_SKELETON = 2;

CSprite* MaskSprite(CInstance* inst)
{
    return Sprite_Data(inst->i_maskindex >= 0 ? inst->i_maskindex : inst->i_spriteindex);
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

} // namespace

void GetInstanceQuad(CInstance* inst, float quad[8])
{
    CSprite* sprite = MaskSprite(inst);
    float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (sprite != nullptr) {
        const float ox = float(sprite->xOrigin), oy = float(sprite->yOrigin);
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
        quad[2 * i] = inst->i_x - 0.5f + c * px + s * py;
        quad[2 * i + 1] = inst->i_y - 0.5f + c * py - s * px;
    }
}

namespace {

// The unit normal of the quad's edge from corner `edge` to the next; false for a collapsed edge.
bool QuadAxis(const float quad[8], int edge, float* ax, float* ay)
{
    const float dx = quad[2 * edge + 2] - quad[2 * edge];
    const float dy = quad[2 * edge + 3] - quad[2 * edge + 1];
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0f)
        return false;
    *ax = -dy / length;
    *ay = dx / length;
    return true;
}

// The pixel centres covered by the overlap of two spans along one axis.
bool CoversPixelCentre(float low, float high)
{
    return std::floor(low + 0.5f) != std::floor(high + 0.5f);
}

} // namespace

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
            if (aHigh <= bLow || aLow >= bHigh)
                return false;
        }
    }
    return true;
}

bool CInstance::CollisionPoint(float x, float y, bool precise)
{
    if (m_instFlags & (INST_DEAD | INST_DESTROY_DEFERRED))
        return false;
    if (m_instFlags & INST_BBOX_DIRTY)
        ComputeBoundingBox(true);
    CSprite* sprite = MaskSprite(this);
    if (sprite == nullptr || sprite->frameCount < 1)
        return false;
    const float t = g_PixelAlignedCollisions ? 1.0f : -0.00001f;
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
    if (sprite->kind == SPRITE_KIND_SKELETON)
        return Skeleton_PointCollision(this, x, y);
    const int frame = int(GetImageIndex());
    return Sprite_PointCollision(i_maskindex >= 0 ? i_maskindex : i_spriteindex, frame, i_bbox, int(std::lround(i_x)),
                                 int(std::lround(i_y)), i_imagescalex, i_imagescaley, i_imageangle,
                                 int(std::lround(x)), int(std::lround(y)));
}

bool CInstance::CollisionInstance(CInstance* other, bool refreshBoxes)
{
    constexpr uint32_t kNeverCollides = INST_DEAD | INST_DESTROY_DEFERRED;
    if (other == nullptr || other == this || (m_instFlags & kNeverCollides) || (other->m_instFlags & kNeverCollides))
        return false;
    // STAND-IN: an instance with a skeleton and no mask is tested by the skeleton's bounds;
    // skeleton sprites come with the sprite Parts, so no instance has one yet.
    if (refreshBoxes) {
        if (other->m_instFlags & INST_BBOX_DIRTY)
            other->ComputeBoundingBox(true);
        if (m_instFlags & INST_BBOX_DIRTY)
            ComputeBoundingBox(true);
    }
    const float t = g_PixelAlignedCollisions ? 1.0f : 0.0f;
    const float* a = i_bbox;
    const float* b = other->i_bbox;
    if (b[0] >= a[2] + t || a[0] >= b[2] + t || b[1] >= a[3] + t || a[1] >= b[3] + t)
        return false;
    CSprite* mine = MaskSprite(this);
    CSprite* theirs = MaskSprite(other);
    if (mine == nullptr || theirs == nullptr || mine->frameCount < 1 || theirs->frameCount < 1)
        return false;
    if (mine->rotatedRect || theirs->rotatedRect) {
        float quadA[8], quadB[8];
        GetInstanceQuad(this, quadA);
        GetInstanceQuad(other, quadB);
        if (!QuadsOverlap(quadA, quadB))
            return false;
    }
    if (mine->precise || theirs->precise)
        return Sprite_InstanceCollision(this, other);
    if (g_PixelAlignedCollisions)
        return true;
    return CoversPixelCentre(std::fmax(a[0], b[0]), std::fmin(a[2], b[2])) &&
           CoversPixelCentre(std::fmax(a[1], b[1]), std::fmin(a[3], b[3]));
}

// STAND-IN: see the declaration.
bool Sprite_InstanceCollision(CInstance*, CInstance*)
{
    return true;
}

// STAND-IN: see the declaration.
bool Sprite_PointCollision(int, int, const float*, int, int, float, float, float, int, int)
{
    return true;
}

// STAND-IN: see the declaration.
bool Skeleton_PointCollision(CInstance*, float, float)
{
    return true;
}
