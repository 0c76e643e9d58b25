#pragma once
// Textured quads: texture-page entries (honouring the trimming of page images) and whole
// texture-table textures, drawn plain, scaled, rotated, in part, with corner colours and tiled.
// Angles are radians; colours are engine colours; alpha runs from 0 to 1. Each answers false
// for a null entry or a texture index not in use (nothing drawn), else true.
#include <cstdint>

struct GR_Texture;
struct TexturePageEntry;

// Four colours for TL, TR, BR, BL: colour's low 24 bits under the alpha byte, with corner ids
// while g_CornerIdsEnabled is set. The answer is valid until the next call.
const uint32_t* GetCornerColours(uint32_t colour, float alpha);

bool TPE_Draw(TexturePageEntry* entry, float originX, float originY, float x, float y, float xscale, float yscale, float angle,
              uint32_t colour, float alpha);
bool TextureDraw(int index, float originX, float originY, float x, float y, float xscale, float yscale, float angle,
                 uint32_t colour, float alpha);
bool TPE_DrawPart(const TexturePageEntry* entry, float left, float top, float width, float height, float x, float y,
                  float xscale, float yscale, float angle, uint32_t colour, float alpha);
bool TextureDrawPart(int index, float left, float top, float width, float height, float x, float y, float xscale,
                     float yscale, float angle, uint32_t colour, float alpha);
bool TPE_DrawGeneral(const TexturePageEntry* entry, float left, float top, float width, float height, float x, float y,
                     float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
bool TextureDrawGeneral(int index, float left, float top, float width, float height, float x, float y, float xscale,
                        float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
bool TPE_DrawPos(const TexturePageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 uint32_t colour, float alpha);
bool TPE_DrawSimple(TexturePageEntry* entry, float x, float y);
bool TextureDrawSimple(int index, float x, float y);
bool TPE_DrawTiled(TexturePageEntry* entry, float originX, float originY, float x, float y, float xscale, float yscale,
                   uint8_t htile, uint8_t vtile, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                   uint32_t colour, float alpha);
bool TextureDrawTiled(int index, float originX, float originY, float x, float y, float xscale, float yscale, uint8_t htile,
                      uint8_t vtile, float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                      float alpha);
// One quad of six vertices TL, TR, BR, BR, BL, TL; corners are x, y pairs in that order.
void DrawTexturedQuad(GR_Texture* texture, const float corners[8], float uL, float vT, float uR, float vB,
                      const uint32_t colours[4]);
