// Drawing surfaces: each draws the surface's render-target texture through the texture drawers.
#include "gfx/Surface.h"

#include "gfx/Graphics_TextureDraw.h"
#include "vm/RuntimeError.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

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
