// Nine-slice drawing: the all-stretch grid built on the spot, and tiled layouts replayed from
// the object's cache.
#include "sprite/NineSlice_Data.h"

#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Vertex.h"
#include "gfx/Texture_Table.h"
#include "gfx/Vertex_Builder.h"
#include "sprite/Sprite_Class.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kTriangleList = 4;
// Must equal the size of GR_Vertex24, because the allocated memory is filled through a pointer of
// that type.
constexpr int kVertexStride = 24;

// Alpha goes into the top byte over the low 24 colour bits. It is truncated, so 0.5 gives 127, and
// out-of-range values are clamped to 0 or 255.
uint32_t VertexColour(uint32_t colour, float alpha)
{
    const int a = std::clamp(int(alpha * 255.0f), 0, 255);
    return (colour & 0xFFFFFF) | (uint32_t(a) << 24);
}

// Lead width, trail width and centre factor of one axis.
void AxisSizes(float target, float lead, float trail, float centre, float* l, float* t, float* k)
{
    *k = 0;
    // These cases must stay in step with MakeAxis, or stretched and tiled slices would differ in
    // size. Lead 20, trail 30 and centre 50 at target 150 give a factor of 2.
    if (target >= lead + trail) {
        *l = lead;
        *t = trail;
        *k = centre != 0 ? (target - lead - trail) / centre : 0;
    } else if (target >= lead) {
        *l = lead;
        *t = target - lead;
    } else {
        *l = target;
        *t = 0;
    }
}

// Moves a point from slice space to the screen.
struct Placement
{
    float x, y, offsetX, offsetY, c, s;
    bool turned;
    Placement(float px, float py, float ox, float oy, float angle) : x(px), y(py), offsetX(ox), offsetY(oy)
    {
        // Sine and cosine are computed once per draw. An angle of exactly 0 takes the shorter path
        // in Place, which needs neither.
        turned = angle != 0;
        const float a = angle * 3.1415927f / 180.0f;
        c = std::cos(a);
        s = std::sin(a);
    }
    void Place(float X, float Y, float* outX, float* outY) const
    {
        if (!turned) {
            *outX = X + x - offsetX;
            *outY = Y + y - offsetY;
            return;
        }
        // Subtracting the origin first makes it the pivot, and it lands on x, y. At 90 degrees a
        // point 10 to the right of the origin ends at offset (0, -10).
        X -= offsetX;
        Y -= offsetY;
        *outX = c * X + s * Y + x;
        *outY = -s * X + c * Y + y;
    }
};

inline void Put(GR_Vertex24* v, float x, float y, float u, float tv, uint32_t colour)
{
    v->u = u;
    v->v = tv;
    v->colour = colour;
    v->x = x;
    v->y = y;
    // Depth is read as the vertex is written, so a cached layout picks up the current depth
    // whenever it is replayed.
    v->z = g_CurrentDepth;
}

} // namespace

void CNineSliceData::Draw(float x, float y, float targetWidth, float targetHeight, float angle, uint32_t colour,
                          float alpha, int frame, CSprite* sprite, bool originIgnored)
{
    // At least one frame must exist before the frame number can be wrapped into range.
    if (sprite == nullptr || sprite->kind != SPRITE_KIND_BITMAP || sprite->frameCount < 1)
        return;
    const int f = WrapFrame(frame, sprite->frameCount);
    if (!AllStretch()) {
        // An object holds one layout only. Drawing it in turn with different sizes, frames or
        // sprites rebuilds the layout each time.
        if (m_layoutStale || targetWidth != m_cachedWidth || targetHeight != m_cachedHeight || f != m_cachedFrame ||
            sprite->index != m_cachedSprite)
            BuildLayout(targetWidth, targetHeight, f, sprite);
        DrawCached(x, y, angle, colour, alpha, sprite, originIgnored);
        return;
    }
    NineSliceFrameImage src;
    if (!NineSlice_FindFrameImage(sprite, f, &src))
        return;
    const float sx = targetWidth < 0 ? -1.0f : 1.0f, sy = targetHeight < 0 ? -1.0f : 1.0f;
    const float W = std::fabs(targetWidth), H = std::fabs(targetHeight);
    const float SW = float(sprite->width), SH = float(sprite->height);
    const float CW = SW - float(m_left) - float(m_right), CH = SH - float(m_top) - float(m_bottom);
    float lw, rw, kx, th, bh, ky;
    AxisSizes(W, float(m_left), float(m_right), CW, &lw, &rw, &kx);
    AxisSizes(H, float(m_top), float(m_bottom), CH, &th, &bh, &ky);
    float xs[4] = {0, lw, lw + CW, lw + CW + rw};
    float ys[4] = {0, th, th + CH, th + CH + bh};
    // The cropped image: edges outside it are pulled in to it.
    for (float& e : xs)
        e = std::clamp(e, src.trimX, std::max(src.trimX, src.trimX + src.keptW));
    // The upper bound is kept from falling below the lower one, as std::clamp requires. With trim
    // 4 and kept size 56, edges 0, 20, 44, 64 become 4, 20, 44, 60.
    for (float& e : ys)
        e = std::clamp(e, src.trimY, std::max(src.trimY, src.trimY + src.keptH));
    float us[4], vs[4], X[4], Y[4];
    for (int i = 0; i < 4; ++i) {
        us[i] = (xs[i] - src.trimX + src.pageX) / src.pageW;
        vs[i] = (ys[i] - src.trimY + src.pageY) / src.pageH;
    }
    X[0] = xs[0];
    X[1] = xs[1];
    // Only the centre is scaled, and the trailing edge follows at its own size. Edges 4, 20, 44,
    // 60 with factor 3 become 4, 20, 92, 108.
    X[2] = xs[1] + (xs[2] - xs[1]) * kx;
    X[3] = X[2] + (xs[3] - xs[2]);
    Y[0] = ys[0];
    Y[1] = ys[1];
    Y[2] = ys[1] + (ys[2] - ys[1]) * ky;
    Y[3] = Y[2] + (ys[3] - ys[2]);
    for (int i = 0; i < 4; ++i) {
        X[i] *= sx;
        Y[i] *= sy;
    }
    // The same origin scaling as in BuildLayout, so both paths place the sprite alike.
    const float ox = originIgnored ? 0 : W / SW * float(sprite->xOrigin) * sx;
    const float oy = originIgnored ? 0 : H / SH * float(sprite->yOrigin) * sy;
    const Placement place(x, y, ox, oy, angle);
    // The sixteen grid points are placed once and shared by the cells that meet there.
    float px[4][4], py[4][4];
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            place.Place(X[i], Y[j], &px[j][i], &py[j][i]);

    const uint32_t c = VertexColour(colour, alpha);
    // Nine cells of two triangles make 9 * 6 = 54 vertices. Collapsed cells are still written, so
    // the loops below always fill the whole allocation.
    auto* v = static_cast<GR_Vertex24*>(AllocVerts(kTriangleList, TextureGet(src.texture), kVertexStride, 54));
    const bool mirrored = (sx < 0) != (sy < 0);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            auto corner = [&](int di, int dj) { Put(v++, px[j + dj][i + di], py[j + dj][i + di], us[i + di], vs[j + dj], c); };
            if (!mirrored) {
                corner(0, 0);
                corner(1, 0);
                corner(0, 1);
                corner(0, 1);
                corner(1, 0);
                corner(1, 1);
            } else {
                corner(0, 1);
                corner(1, 0);
                corner(0, 0);
                corner(1, 1);
                corner(1, 0);
                corner(0, 1);
            }
        }
}

void CNineSliceData::DrawCached(float x, float y, float angle, uint32_t colour, float alpha, CSprite* sprite,
                                bool originIgnored)
{
    NineSliceFrameImage src;
    // The cached frame is -1 until a layout has been built, so calling this before that draws
    // nothing.
    if (sprite == nullptr || m_cachedFrame < 0 || m_cachedFrame >= sprite->frameCount ||
        !NineSlice_FindFrameImage(sprite, m_cachedFrame, &src))
        return;
    const uint32_t c = VertexColour(colour, alpha);
    // Position, angle and colour are applied at replay and are not part of the cached layout, so
    // changing them needs no rebuild.
    const Placement place(x, y, originIgnored ? 0 : m_originOffsetX, originIgnored ? 0 : m_originOffsetY, angle);
    GR_Texture* texture = TextureGet(src.texture);
    // The batch limit is turned into whole triangles so that none is split. A limit of 100
    // vertices sends 80 triangles as 33, 33 and 14. The minimum of 1 keeps the loop advancing.
    const int chunkTriangles = std::max(1, GetMaxBatchVerts() / 3);
    const int triangles = m_vertexCount / 3;
    for (int done = 0; done < triangles;) {
        const int n = std::min(chunkTriangles, triangles - done);
        auto* v = static_cast<GR_Vertex24*>(AllocVerts(kTriangleList, texture, kVertexStride, 3 * n));
        for (int k = 3 * done; k < 3 * (done + n); ++k) {
            float vx, vy;
            place.Place(m_positions[2 * k], m_positions[2 * k + 1], &vx, &vy);
            Put(v++, vx, vy, m_uvs[2 * k], m_uvs[2 * k + 1], c);
        }
        done += n;
    }
}
