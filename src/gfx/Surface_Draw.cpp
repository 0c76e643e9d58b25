// Drawing surfaces: each draws the surface's render-target texture through the texture drawers.
#include "gfx/Surface.h"

#include "gfx/Game_Shaders.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/Graphics_TextureDraw.h"
#include "gfx/State_Manager.h"
#include "gfx/Vertex_Builder.h"
#include "gfx/Texture_Table.h"
#include "gfx/Textures.h"
#include "vm/RuntimeError.h"

#include <cmath>

bool g_SurfaceCopyWhenExact = true;

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

// The software rasterizer runs a whole-target draw through the pixel shader on its threads after
// the scene it samples is finished; a copy of the same pixels costs the main thread a memcpy.
bool NothingBetweenTexelAndPixel()
{
    const GR_BackendRenderState& s = g_BackendRenderState;
    return g_pCurrentShader == nullptr && s.blendEnable == 0 && s.alphaTestEnable == 0 && s.fogEnable == 0 &&
           s.stencilEnable == 0 && s.depthEnable == 0 && s.colourWriteMask == 15 && s.fillMode != 1 && s.fillMode != 2 &&
           s.cullMode != 1 && s.cullMode != 2;
}

// Whether the current transform takes the engine point (x, y) to the point (wx, wy) of a target
// texture (rows from its first, the upper-left origin and zero-to-one depth its targets are drawn
// with), unclipped. A thousandth of a pixel off leaves every pixel centre, and the texel under it,
// where it was.
bool LandsAt(float x, float y, float wx, float wy)
{
    const float* m = g_Matrices[MATRIX_WORLD_VIEW_PROJECTION];
    const float z = g_CurrentDepth;
    float clip[4];
    for (int j = 0; j < 4; ++j)
        clip[j] = x * m[j] + y * m[4 + j] + z * m[8 + j] + m[12 + j];
    if (!(clip[3] > 0.0f) || !(clip[2] >= 0.0f) || clip[2] > clip[3])
        return false;
    const GR_Rect& v = g_ViewportRect;
    const float px = float(v.x) + (clip[0] / clip[3] + 1.0f) * 0.5f * float(v.width);
    const float py = float(v.y) + (1.0f - clip[1] / clip[3]) * 0.5f * float(v.height);
    constexpr float kTolerance = 1e-3f;
    return std::fabs(px - wx) <= kTolerance && std::fabs(py - wy) <= kTolerance;
}

} // namespace

bool SurfaceDraw(int32_t id, float x, float y)
{
    const SurfaceEntry* surface = SurfaceGet(id);
    return surface != nullptr && TextureDrawSimple(surface->texture, x, y);
}

bool SurfaceDrawExt(int32_t id, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha)
{
    const SurfaceEntry* surface = SurfaceGet(id);
    return surface != nullptr &&
           TextureDraw(surface->texture, 0.0f, 0.0f, x, y, xscale, yscale, angle * kDegreesToRadians, colour, alpha);
}

bool SurfaceDrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha)
{
    const SurfaceEntry* surface = SurfaceGet(id);
    if (surface == nullptr)
        return false;
    if (width <= 0.0f || height <= 0.0f || surface->width <= 0 || surface->height <= 0)
        return true;
    return TextureDraw(surface->texture, 0.0f, 0.0f, x, y, width / float(surface->width),
                       height / float(surface->height), 0.0f, colour, alpha);
}

bool SurfaceDrawByCopy(int32_t id, float x, float y, float width, float height)
{
    // The draw would begin a batch with the states requested so far; so does the copy.
    FlushVerts();
    const SurfaceEntry* surface = SurfaceGet(id);
    if (!g_SurfaceCopyWhenExact || surface == nullptr || !NothingBetweenTexelAndPixel())
        return false;
    const TextureEntry* texture = TextureGetUsedEntry(surface->texture);
    if (texture == nullptr || texture->pTexture == nullptr)
        return false;
    const float w = float(surface->width), h = float(surface->height);
    const GR_Rect& v = g_ViewportRect;
    // The draw spans the texture entry's texels; they must be the surface's, the viewport the
    // whole target, and each corner must land on the viewport's own corner.
    if (width != w || height != h || texture->width != surface->width || texture->height != surface->height ||
        std::fabs(texture->texelWidth * w - 1.0f) > 1e-6f || std::fabs(texture->texelHeight * h - 1.0f) > 1e-6f ||
        v.x != 0 || v.y != 0 || v.width != surface->width || v.height != surface->height)
        return false;
    if (!LandsAt(x, y, 0.0f, 0.0f) || !LandsAt(x + w, y, w, 0.0f) || !LandsAt(x + w, y + h, w, h) ||
        !LandsAt(x, y + h, 0.0f, h))
        return false;
    return CopyTextureOntoTarget(texture->pTexture);
}

bool SurfaceDrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                     float yscale, uint32_t colour, float alpha)
{
    const SurfaceEntry* surface = SurfaceGet(id);
    if (surface == nullptr) {
        RuntimeError("Trying to use non-existing surface.");
        return false;
    }
    return TextureDrawPart(surface->texture, left, top, width, height, x, y, xscale, yscale, 0.0f, colour, alpha);
}

bool SurfaceDrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                        float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    const SurfaceEntry* surface = SurfaceGet(id);
    return surface != nullptr && TextureDrawGeneral(surface->texture, left, top, width, height, x, y, xscale, yscale,
                                                    angle * kDegreesToRadians, c1, c2, c3, c4, alpha);
}

bool SurfaceDrawTiled(int32_t id, float x, float y, float xscale, float yscale, bool htile, bool vtile, float areaLeft,
                      float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha)
{
    const SurfaceEntry* surface = SurfaceGet(id);
    return surface != nullptr && TextureDrawTiled(surface->texture, 0.0f, 0.0f, x, y, xscale, yscale, htile, vtile,
                                                  areaLeft, areaTop, areaWidth, areaHeight, colour, alpha);
}
