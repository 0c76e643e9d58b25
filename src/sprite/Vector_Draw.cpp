// Drawing vector sprites: a frame's display objects in order, their tessellated fills and lines
// as triangle lists, masks through the stencil buffer (each active mask adds one, and later
// objects show only where the count equals the number of active masks), and anti-aliasing
// fringes that fade each edge out over about a pixel.
#include "sprite/Sprite_Class.h"

#include "core/Console.h"
#include "core/Matrix.h"
#include "gfx/Game_Shaders.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/Graphics_Primitive.h"
#include "gfx/Graphics_Vertex.h"
#include "gfx/State_Block.h"
#include "gfx/Texture_Table.h"
#include "gfx/Vertex_Builder.h"
#include "sprite/Vector_Data.h"
#include "sprite/Vector_Sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Pixels per twip. DrawVector divides the pixel origin by it to reach twips and multiplies the
// scale by it to come back: an origin of 16 pixels is 320 twips.
constexpr float kTwips = 0.05f;
// Points each scratch array holds. Mesh indices are 16 bits, so 65535 is the highest point a
// triangle or fringe edge can name.
constexpr size_t kScratchPoints = 65536;

// Comparison and stencil operation codes of the render states.
constexpr uint32_t kCompareEqual = 3, kCompareAlways = 8;
constexpr uint32_t kStencilKeep = 1, kStencilIncrement = 4, kStencilDecrement = 5;
constexpr uint32_t kAddressRepeat = 0, kAddressClamp = 1;

// Transformed positions of the mesh being drawn: fill part, line part, and their fringe points.
float s_FillInner[kScratchPoints * 2];
// Like the other three arrays this is shared by all vector draws and overwritten mesh by mesh, so
// a Part that points here must be emitted before the next mesh is transformed.
float s_FillOuter[kScratchPoints * 2];
float s_LineInner[kScratchPoints * 2];
float s_LineOuter[kScratchPoints * 2];

Matrix FromArray(const float m[16])
{
    Matrix out;
    std::memcpy(out.m, m, sizeof out.m);
    return out;
}

// Chains read left to right: the matrix named first acts on the point first, and x and y moves sit
// in m[12] and m[13].
Matrix Product(const Matrix& a, const Matrix& b)
{
    Matrix out;
    MatrixMultiply(out, a, b);
    return out;
}

Matrix Translation(float x, float y)
{
    Matrix out;
    MatrixTranslation(out, x, y, 0);
    return out;
}

Matrix Scaling(float x, float y)
{
    Matrix out;
    MatrixScaling(out, x, y, 1);
    return out;
}

// Applies only the 2-D affine part of m. out needs room for two floats per point.
void TransformPoints(const float* points, size_t count, const Matrix& m, float* out)
{
    for (size_t i = 0; i < count; ++i) {
        const float x = points[2 * i], y = points[2 * i + 1];
        out[2 * i] = m.m[0] * x + m.m[4] * y + m.m[12];
        out[2 * i + 1] = m.m[1] * x + m.m[5] * y + m.m[13];
    }
}

// Fringe points: each inner point pushed out along its direction by the fringe width.
void OuterPoints(const float* inner, const float* directions, size_t count, const Matrix& m, float fringe, float* out)
{
    for (size_t i = 0; i < count; ++i) {
        const float dx = directions[2 * i], dy = directions[2 * i + 1];
        // A direction is an offset, so it takes the matrix without its translation. With a fringe
        // of 20 twips and a scale of 0.05, direction (1, 0) moves the point by 1 pixel.
        out[2 * i] = inner[2 * i] + fringe * (m.m[0] * dx + m.m[4] * dy);
        out[2 * i + 1] = inner[2 * i + 1] + fringe * (m.m[1] * dx + m.m[5] * dy);
    }
}

// An object's add terms can push a channel below 0 or above 255, where a bare cast would wrap: 260
// would become 4.
uint8_t ClampByte(int64_t v)
{
    return uint8_t(std::clamp<int64_t>(v, 0, 255));
}

uint32_t Pack(const uint8_t b[4])
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// A solid colour c under the draw colour d and the object's colour transform.
uint32_t SolidColour(uint32_t c, const uint8_t d[4], const int32_t multiply[4], const int32_t add[4])
{
    uint8_t out[4];
    for (int k = 0; k < 4; ++k) {
        const int64_t ck = (c >> (8 * k)) & 0xFF;
        // Worked in 64 bits because multiply and add are full words from the payload. For c 200, d
        // 128, multiply 256 and add 20: 200 * 128 >> 8 is 100, the multiply keeps 100, and the
        // result is 120. Two channels of 255 give 254, not 255.
        out[k] = ClampByte(((int64_t(multiply[k]) * ((ck * d[k]) >> 8)) >> 8) + add[k]);
    }
    return Pack(out);
}

// The tint of a textured fill: the draw colour under the object's colour transform.
uint32_t TintColour(const uint8_t d[4], const int32_t multiply[4], const int32_t add[4])
{
    // The texture's own colour plays no part here, so there is one product fewer than in
    // SolidColour: 255 with multiply 128 and add 0 gives 127.
    uint8_t out[4];
    for (int k = 0; k < 4; ++k)
        out[k] = ClampByte(int64_t(add[k]) + ((int64_t(d[k]) * multiply[k]) >> 8));
    return Pack(out);
}

// How one part of a mesh is painted.
struct Paint
{
    GR_Texture* texture = nullptr; // null: untextured
    bool mapped = false;           // texture coordinates from the points through textureMatrix
    Matrix textureMatrix;
    float u = 0, v = 0; // the one texel of an unmapped textured part
    // Vertex colours of the part's own points and of its pushed-out fringe points; blending
    // between the two across the fringe makes the fade.
    uint32_t inner = 0, outer = 0;
};

// One part of a mesh: its points (untransformed and transformed), triangles and fringe.
struct Part
{
    // Still in the shape's twips, since texture matrices start from there and not from the
    // transformed positions.
    const float* points;
    const float* inner;
    const float* outer; // null without a fringe
    const float* directions;
    const std::vector<uint16_t>* triangles;
    const std::vector<uint16_t>* fringeEdges;
    // Fringe width in twips, the same value OuterPoints was given, so that positions and texture
    // coordinates move out by equal amounts.
    float fringe;
};

// The vertex pointer's type picks between the two overloads; this one carries no texture
// coordinates and ignores the paint's texture fields.
void PutVertex(GR_Vertex16* v, const Part& part, const Paint& paint, uint16_t i, bool outer)
{
    const float* p = outer ? part.outer : part.inner;
    *v = GR_Vertex16{p[2 * i], p[2 * i + 1], g_CurrentDepth, outer ? paint.outer : paint.inner};
}

void PutVertex(GR_Vertex24* v, const Part& part, const Paint& paint, uint16_t i, bool outer)
{
    const float* p = outer ? part.outer : part.inner;
    float u = paint.u, tv = paint.v;
    if (paint.mapped) {
        float x = part.points[2 * i], y = part.points[2 * i + 1];
        // A fringe point's texture coordinate comes from the point pushed out before the
        // transform, matching its position, so the texture runs on across the fringe at the same
        // scale.
        if (outer) {
            x += part.fringe * part.directions[2 * i];
            y += part.fringe * part.directions[2 * i + 1];
        }
        const Matrix& t = paint.textureMatrix;
        u = t.m[0] * x + t.m[4] * y + t.m[12];
        tv = t.m[1] * x + t.m[5] * y + t.m[13];
    }
    WriteVertex24(reinterpret_cast<float*>(v), u, tv, outer ? paint.outer : paint.inner, p[2 * i], p[2 * i + 1],
                  g_CurrentDepth);
}

template <typename Vertex>
void EmitPart(const Part& part, const Paint& paint, GR_Texture* texture, int key)
{
    // At least 6, so that each chunk holds one fringe edge or more; with a chunk of 0 the loops
    // below would never advance. A limit of 100 gives 16 edges (96 vertices) or 33 triangles (99
    // vertices) a chunk.
    const int maxVerts = std::max(GetMaxBatchVerts(), 6);
    if (part.outer != nullptr) {
        const std::vector<uint16_t>& edges = *part.fringeEdges;
        const size_t edgeCount = edges.size() / 2, perChunk = size_t(maxVerts / 6);
        for (size_t first = 0; first < edgeCount; first += perChunk) {
            const size_t n = std::min(perChunk, edgeCount - first);
            // Exactly the vertices asked for are written, six per edge; the last chunk asks only
            // for the edges that remain.
            auto* v = static_cast<Vertex*>(AllocVerts(PRIM_TRIANGLELIST, texture, key, int(n * 6)));
            for (size_t e = first; e < first + n; ++e) {
                const uint16_t i = edges[2 * e], j = edges[2 * e + 1];
                // The strip between inner edge i-j and its outer copy is two triangles: inner i,
                // inner j, outer i, then outer i, inner j, outer j.
                PutVertex(v++, part, paint, i, false);
                PutVertex(v++, part, paint, j, false);
                PutVertex(v++, part, paint, i, true);
                PutVertex(v++, part, paint, i, true);
                PutVertex(v++, part, paint, j, false);
                PutVertex(v++, part, paint, j, true);
            }
        }
    }
    const std::vector<uint16_t>& triangles = *part.triangles;
    const size_t triangleCount = triangles.size() / 3, perChunk = size_t(maxVerts / 3);
    for (size_t first = 0; first < triangleCount; first += perChunk) {
        const size_t n = std::min(perChunk, triangleCount - first);
        auto* v = static_cast<Vertex*>(AllocVerts(PRIM_TRIANGLELIST, texture, key, int(n * 3)));
        // Chunks begin on a whole triangle, so first and n count triangles and k counts indices.
        for (size_t k = first * 3; k < (first + n) * 3; ++k)
            PutVertex(v++, part, paint, triangles[k], false);
    }
}

// Picks the vertex format by whether the paint has a texture. The key passed on goes with the
// vertex type, so the two must be changed together.
void Emit(const Part& part, const Paint& paint)
{
    if (paint.texture != nullptr) {
        EmitPart<GR_Vertex24>(part, paint, paint.texture, 24);
    } else {
        GR_Texture* white = g_pWhiteTextureEntry != nullptr ? g_pWhiteTextureEntry->pTexture : nullptr;
        EmitPart<GR_Vertex16>(part, paint, white, 16);
    }
}

// Copies along one axis of a tiled draw: one more than cover the span, and never more than a
// tiler of page images would draw.
int TileCount(float span, float tile)
{
    // The extra copy is needed because the first tile may start up to one tile before the area. A
    // span of 100 with tiles of 32 gives 4 + 1 = 5.
    constexpr double kMaxTiles = 16384;
    const double count = std::ceil(double(span) / double(tile)) + 1;
    // The cap is applied while the count is still a double, since a tiny tile could give a number
    // too large for int. A NaN or negative count fails the comparison and gives 1.
    return count >= 1 ? int(std::min(count, kMaxTiles)) : 1;
}

// Changes stage 0 for whatever is drawn next; DrawVector saves both modes beforehand and puts them
// back at its end.
void SetAddressMode(uint32_t mode)
{
    StateBlockSetSamplerState(0, SS_ADDRESSU, mode);
    StateBlockSetSamplerState(0, SS_ADDRESSV, mode);
}

// A solid part: untextured, or on the page texture's first texel while a user shader draws.
Paint SolidPaint(uint32_t colour, const uint8_t withAlpha[4], const uint8_t plain[4], const int32_t multiply[4],
                 const int32_t add[4], bool pageTextured, GR_Texture* pageTexture, float pageU, float pageV)
{
    Paint paint;
    paint.inner = SolidColour(colour, withAlpha, multiply, add);
    // The plain colour has alpha 0, so the outer alpha is just the object's alpha add, clamped: 0
    // for an object that adds nothing.
    paint.outer = SolidColour(colour, plain, multiply, add);
    // paint.mapped stays false, so every vertex gets this one texture coordinate.
    if (pageTextured) {
        paint.texture = pageTexture;
        paint.u = pageU;
        paint.v = pageV;
    }
    return paint;
}

// The sprite's page entry at index and its texture record; false when either is missing.
bool PageEntry(const CSprite& sprite, int32_t index, const TexturePageEntry*& entry, const TextureEntry*& texture)
{
    const VectorShapes* shapes = sprite.vectorShapes;
    // The index comes from the payload and is held to the number of entries the sprite has; the
    // entry found there may still be null.
    if (sprite.frames == nullptr || index < 0 || index >= shapes->pageEntryCount)
        return false;
    entry = sprite.frames[index];
    texture = entry != nullptr ? TextureGetUsedEntry(entry->tp) : nullptr;
    return texture != nullptr && texture->pTexture != nullptr;
}

// The paint of a gradient or bitmap fill. Answers false when a page texture the fill names is
// missing, which ends the subshape; paint.texture stays null when the fill draws nothing.
bool TexturedPaint(const CSprite& sprite, const SwfFill& fill, const Matrix& gradient, Paint& paint)
{
    const VectorShapes& shapes = *sprite.vectorShapes;
    const Matrix fillMatrix = FromArray(fill.matrix);
    const TexturePageEntry* entry = nullptr;
    const TextureEntry* texture = nullptr;
    if (fill.type == SWF_FILL_GRADIENT) {
        if (fill.pageEntry >= 0) {
            if (!PageEntry(sprite, fill.pageEntry, entry, texture))
                return false;
            // The fill matrix and the gradient matrix bring a point to 0..1, then the entry's size
            // and place bring it onto the page. With w 64 and x 128, 0..1 becomes texels 128..191;
            // w - 1 keeps the far end in the entry's last column.
            paint.textureMatrix =
                Product(Product(Product(fillMatrix, gradient),
                                Scaling(float(entry->w - 1) * texture->texelWidth, float(entry->h - 1) * texture->texelHeight)),
                        Translation(float(entry->x) * texture->texelWidth, float(entry->y) * texture->texelHeight));
        } else {
            // A gradient with its own texture fills it from 0 to 1, so no page placement follows.
            // Without a texture record only this fill is skipped and the subshape goes on.
            texture = TextureGetUsedEntry(fill.texture);
            if (texture == nullptr)
                return true;
            paint.textureMatrix = Product(fillMatrix, gradient);
        }
        // Points beyond either end of the gradient keep the end's colour instead of starting it
        // again.
        SetAddressMode(kAddressClamp);
    } else {
        if (fill.bitmapItem < 0 || size_t(fill.bitmapItem) >= shapes.items.size())
            return true;
        const SwfItem& bitmap = shapes.items[size_t(fill.bitmapItem)];
        if (bitmap.pageEntry >= 0) {
            if (!PageEntry(sprite, bitmap.pageEntry, entry, texture))
                return false;
            // The entry may be stored at another size than the bitmap it stands for. A 200 pixel
            // wide bitmap stored 100 wide at x 40 has r 0.5: pixel 200 becomes (200 + 40 / 0.5) *
            // 0.5 = texel 140, the entry's right edge.
            const float r = entry->boundingWidth > 0 ? float(entry->w) / float(entry->boundingWidth) : 1.0f;
            const float t = entry->boundingHeight > 0 ? float(entry->h) / float(entry->boundingHeight) : 1.0f;
            paint.textureMatrix =
                Product(Product(fillMatrix, Translation(float(entry->x) / r, float(entry->y) / t)),
                        Scaling(r * texture->texelWidth, t * texture->texelHeight));
        } else {
            texture = TextureGetUsedEntry(bitmap.texture);
            if (texture == nullptr)
                return true;
            // The fill matrix ends in bitmap pixels, so one texel size per pixel is all that is
            // left to apply.
            paint.textureMatrix = Product(fillMatrix, Scaling(texture->texelWidth, texture->texelHeight));
        }
        SetAddressMode(fill.kind == 0 || fill.kind == 2 ? kAddressRepeat : kAddressClamp);
    }
    paint.texture = texture->pTexture;
    paint.mapped = true;
    return true;
}

} // namespace

// Draws each mesh's fill and then its lines over it, mesh by mesh in stored order. Transformed
// points go to the scratch arrays, a Part ties them to the mesh's triangles and fringe, and Emit
// sends them off before the next mesh reuses the arrays.
void CSprite::DrawVectorSubshape(const SwfItem& shape, const Matrix& combined, float fringe, bool antiAlias,
                                 bool pageTextured, const Matrix& gradient, const uint8_t withAlpha[4],
                                 const uint8_t plain[4], const int32_t multiply[4], const int32_t add[4],
                                 GR_Texture* pageTexture, float pageU, float pageV)
{
    if (shape.type != SWF_ITEM_SHAPE)
        return;
    for (const SwfSubshape& sub : shape.subshapes) {
        for (const SwfMesh& mesh : sub.meshes) {
            if (mesh.fillStyle >= 0 && !mesh.fillTriangles.empty()) {
                const size_t points = mesh.fillPoints.size() / 2;
                // A fill with too many points skips the whole mesh, its lines included.
                if (points > kScratchPoints) {
                    g_pDebugConsole->Printf("SWF subshape has too many verts!!\n");
                    continue;
                }
                TransformPoints(mesh.fillPoints.data(), points, combined, s_FillInner);
                // outer starts null, which makes EmitPart leave out the fringe; it is set below
                // only when there are both directions and fringe edges.
                Part part{mesh.fillPoints.data(), s_FillInner, nullptr, mesh.fillFringeDirections.data(),
                          &mesh.fillTriangles, &mesh.fillFringeEdges, fringe};
                const size_t directions = mesh.fillFringeDirections.size() / 2;
                if (antiAlias && directions > 0) {
                    if (directions > kScratchPoints) {
                        g_pDebugConsole->Printf("SWF subshape has too many aa verts!!\n");
                        continue;
                    }
                    // The loader refuses a mesh with more directions than points, so each
                    // direction has an inner point already transformed.
                    OuterPoints(s_FillInner, mesh.fillFringeDirections.data(), directions, combined, fringe, s_FillOuter);
                    if (!mesh.fillFringeEdges.empty())
                        part.outer = s_FillOuter;
                }
                // Null both for a style past the list and for a fill type the loader did not know;
                // the mesh's lines are drawn all the same.
                const SwfFill* fill =
                    size_t(mesh.fillStyle) < sub.fills.size() ? sub.fills[size_t(mesh.fillStyle)].get() : nullptr;
                if (fill != nullptr && fill->type == SWF_FILL_SOLID) {
                    Emit(part, SolidPaint(fill->colour, withAlpha, plain, multiply, add, pageTextured, pageTexture, pageU,
                                          pageV));
                } else if (fill != nullptr) {
                    Paint paint;
                    if (!TexturedPaint(*this, *fill, gradient, paint))
                        break; // the rest of the subshape needs the missing page
                    paint.inner = TintColour(withAlpha, multiply, add);
                    paint.outer = TintColour(plain, multiply, add);
                    if (paint.texture != nullptr)
                        Emit(part, paint);
                }
            }
            if (mesh.lineStyle >= 0 && !mesh.lineTriangles.empty() && size_t(mesh.lineStyle) < sub.lineColours.size()) {
                // Points past the scratch size can be cut off without harm to the triangles, whose
                // 16-bit indices cannot name them.
                const size_t points = std::min(mesh.linePoints.size() / 2, kScratchPoints);
                TransformPoints(mesh.linePoints.data(), points, combined, s_LineInner);
                Part part{mesh.linePoints.data(), s_LineInner, nullptr, mesh.lineFringeDirections.data(),
                          &mesh.lineTriangles, &mesh.lineFringeEdges, fringe};
                const size_t directions = std::min(mesh.lineFringeDirections.size() / 2, kScratchPoints);
                if (antiAlias && directions > 0 && !mesh.lineFringeEdges.empty()) {
                    OuterPoints(s_LineInner, mesh.lineFringeDirections.data(), directions, combined, fringe, s_LineOuter);
                    part.outer = s_LineOuter;
                }
                Emit(part, SolidPaint(sub.lineColours[size_t(mesh.lineStyle)], withAlpha, plain, multiply, add,
                                      pageTextured, pageTexture, pageU, pageV));
            }
        }
    }
}

// Places one display object and works out its fringe width. DrawVector also calls it again to take
// a mask out of the stencil, so with equal arguments it has to cover the same pixels.
void CSprite::DrawVectorObject(const SwfObject& object, const Matrix& world, const Matrix& gradient,
                               const uint8_t withAlpha[4], const uint8_t plain[4], bool antiAlias)
{
    if (object.kind == 0 || object.item < 0 || size_t(object.item) >= vectorShapes->items.size())
        return;
    const SwfItem& item = vectorShapes->items[size_t(object.item)];
    if (item.type != SWF_ITEM_SHAPE)
        return;
    // The object's matrix acts first, within the sprite's twips, and world then takes the result
    // to room coordinates.
    const Matrix combined = Product(FromArray(object.matrix), world);

    float fringe = 1.0f;
    if (antiAlias) {
        // Twips per pixel on screen, from how far one twip along x and y lands after projection.
        Matrix w, v, p;
        GetMatrix(MATRIX_WORLD, w.m);
        GetMatrix(MATRIX_VIEW, v.m);
        GetMatrix(MATRIX_PROJECTION, p.m);
        const Matrix m = Product(Product(Product(combined, w), v), p);
        float screen[3][2];
        const float corners[3][2] = {{0, 0}, {1, 0}, {0, 1}};
        for (int i = 0; i < 3; ++i) {
            const float x = corners[i][0], y = corners[i][1], z = g_CurrentDepth;
            // The divide by w is needed for a perspective projection, where the same twip covers
            // fewer pixels farther away.
            const float cw = m.m[3] * x + m.m[7] * y + m.m[11] * z + m.m[15];
            // Projected coordinates run from -1 to 1, so multiplying by the full viewport size
            // gives twice the distance in pixels; the 2 in the fringe formula makes up for it.
            screen[i][0] = (m.m[0] * x + m.m[4] * y + m.m[8] * z + m.m[12]) / cw * float(g_Viewport[2]);
            screen[i][1] = (m.m[1] * x + m.m[5] * y + m.m[9] * z + m.m[13]) / cw * float(g_Viewport[3]);
        }
        float s = 0;
        for (int i = 1; i < 3; ++i) {
            const float d = std::hypot(screen[i][0] - screen[0][0], screen[i][1] - screen[0][1]);
            if (d > s)
                s = d;
        }
        // s is the longer of the two projected steps. If a twip covers 0.05 pixels, s is 0.1 and a
        // level of 1 gives 20 twips, one pixel. A shape flattened to nothing has s 0 and takes the
        // level itself, avoiding a division by zero.
        fringe = s > 0 ? g_SwfAALevel * 2.0f / s : g_SwfAALevel;
    }

    GR_Texture* pageTexture = nullptr;
    float pageU = 0, pageV = 0;
    // The first page entry's top left texel serves solid parts; without an entry or its texture
    // they are drawn untextured.
    if (frames != nullptr && frames[0] != nullptr) {
        const TextureEntry* page = TextureGetUsedEntry(frames[0]->tp);
        if (page != nullptr && page->pTexture != nullptr) {
            pageTexture = page->pTexture;
            pageU = float(frames[0]->x) * page->texelWidth;
            pageV = float(frames[0]->y) * page->texelHeight;
        }
    }
    const bool pageTextured = pageTexture != nullptr && g_pCurrentShader != nullptr;
    DrawVectorSubshape(item, combined, fringe, antiAlias, pageTextured, gradient, withAlpha, plain, object.multiply,
                       object.add, pageTexture, pageU, pageV);
}

// Draws one frame with its origin at (x, y). All of the stencil, write and address states it
// touches are saved first and restored last, so a new early return must come before the first
// change or restore them too.
void CSprite::DrawVector(int frame, float xOrigin, float yOrigin, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha)
{
    if (vectorShapes == nullptr || vectorShapes->data.frames.empty())
        return;
    const SwfData& data = vectorShapes->data;

    const uint32_t savedRef = StateBlockGetRenderState(RS_STENCILREF);
    const uint32_t savedEnable = StateBlockGetRenderState(RS_STENCILENABLE);
    const uint32_t savedFunc = StateBlockGetRenderState(RS_STENCILFUNC);
    const uint32_t savedPass = StateBlockGetRenderState(RS_STENCILPASS);
    const uint32_t savedColourWrite = StateBlockGetRenderState(RS_COLORWRITEENABLE);
    const uint32_t savedDepthWrite = StateBlockGetRenderState(RS_ZWRITEENABLE);
    const uint32_t savedAddressU = StateBlockGetSamplerState(0, SS_ADDRESSU);
    const uint32_t savedAddressV = StateBlockGetSamplerState(0, SS_ADDRESSV);

    Matrix rotation;
    MatrixRotationZ(rotation, angle);
    // Moves the origin to zero, scales twips to pixels, rotates, then moves to the target. With
    // origin 16, xscale 2, no rotation and x 100, a point at 520 twips gives (520 - 320) * 0.1 +
    // 100 = 120.
    const Matrix world =
        Product(Product(Product(Translation(-xOrigin / kTwips, -yOrigin / kTwips), Scaling(xscale * kTwips, yscale * kTwips)),
                        rotation),
                Translation(x, y));
    // The gradient square of -16384..16384 twips onto 0..1.
    const Matrix gradient = Product(Scaling(1.0f / 32768.0f, 1.0f / 32768.0f), Translation(0.5f, 0.5f));

    const uint32_t tinted = MakeColourAlpha(colour, alpha);
    const uint8_t withAlpha[4] = {uint8_t(tinted), uint8_t(tinted >> 8), uint8_t(tinted >> 16), uint8_t(tinted >> 24)};
    // Same colour as withAlpha but alpha 0, for the outer side of the fringes.
    const uint8_t plain[4] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), 0};

    const int count = int(data.frames.size());
    // The empty case has returned above, so the frame number is wrapped on a count of at least 1.
    const SwfFrame& shown = data.frames[size_t(WrapFrame(frame, count))];

    // Draws into the stencil alone: each covered pixel passes and has its count changed, while
    // colour and depth stay untouched.
    auto writeMask = [&](uint32_t operation) {
        StateBlockSetRenderState(RS_STENCILFUNC, kCompareAlways);
        StateBlockSetRenderState(RS_STENCILPASS, operation);
        StateBlockSetRenderState(RS_COLORWRITEENABLE, 0);
        StateBlockSetRenderState(RS_ZWRITEENABLE, 0);
    };
    // Pixels pass only where all active masks overlap. Colour and depth writes return to the
    // caller's settings, not simply to on.
    auto showInsideMasks = [&](size_t active) {
        StateBlockSetRenderState(RS_STENCILREF, uint32_t(active));
        StateBlockSetRenderState(RS_STENCILFUNC, kCompareEqual);
        StateBlockSetRenderState(RS_STENCILPASS, kStencilKeep);
        StateBlockSetRenderState(RS_COLORWRITEENABLE, savedColourWrite);
        StateBlockSetRenderState(RS_ZWRITEENABLE, savedDepthWrite);
    };

    // Masks now in force, as pointers into the frame's object list, which does not change while it
    // is drawn.
    std::vector<const SwfObject*> masks;
    for (const SwfObject& object : shown.objects) {
        for (size_t i = 0; i < masks.size();) {
            // A mask still covers an object at its own clip depth: with clipDepth 5 it stays for
            // depth 5 and is retired at depth 6.
            if (masks[i]->clipDepth >= object.depth) {
                ++i;
                continue;
            }
            writeMask(kStencilDecrement);
            // Drawing the same shape again with the decrement undoes its earlier increment.
            // Anti-aliasing is off both times so that the same pixels are counted.
            DrawVectorObject(*masks[i], world, gradient, withAlpha, plain, false);
            // The next mask slides into slot i, so i does not advance here.
            masks.erase(masks.begin() + long(i));
            showInsideMasks(masks.size());
        }
        const bool isMask = object.clipDepth > 0;
        if (isMask) {
            masks.push_back(&object);
            StateBlockSetRenderState(RS_STENCILENABLE, 1);
            // A new mask adds one even outside the older masks. With two active, a pixel in only
            // one of them holds 1, not 2, and so stays hidden.
            writeMask(kStencilIncrement);
        }
        if (masks.empty())
            StateBlockSetRenderState(RS_STENCILENABLE, 0);
        // The stencil counts coverage and takes no notice of a faded alpha, so a fringe would
        // widen a mask.
        DrawVectorObject(object, world, gradient, withAlpha, plain, g_SwfAAEnabled && !isMask);
        if (isMask)
            showInsideMasks(masks.size());
    }
    // The stencil goes back to what it held before this frame.
    for (const SwfObject* mask : masks) {
        writeMask(kStencilDecrement);
        DrawVectorObject(*mask, world, gradient, withAlpha, plain, false);
    }

    StateBlockSetRenderState(RS_STENCILREF, savedRef);
    StateBlockSetRenderState(RS_STENCILENABLE, savedEnable);
    StateBlockSetRenderState(RS_STENCILFUNC, savedFunc);
    StateBlockSetRenderState(RS_STENCILPASS, savedPass);
    StateBlockSetRenderState(RS_COLORWRITEENABLE, savedColourWrite);
    StateBlockSetRenderState(RS_ZWRITEENABLE, savedDepthWrite);
    StateBlockSetSamplerState(0, SS_ADDRESSU, savedAddressU);
    StateBlockSetSamplerState(0, SS_ADDRESSV, savedAddressV);
}

// Repeats the sprite along the chosen axes from a first copy at or just before the area's edge; an
// axis that is not tiled gets one copy at x or y.
void CSprite::DrawVectorTiled(int frame, float x, float y, float xscale, float yscale, bool htile, bool vtile,
                              float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha)
{
    if (xscale == 0 || yscale == 0)
        return;
    const float w = std::fabs(xscale) * float(width), h = std::fabs(yscale) * float(height);
    // Distance from a copy's left or top edge to its origin. A mirrored sprite measures from the
    // other side: width 32, origin 8 and xscale -1 give -8 + 32 = 24.
    float ox = float(xOrigin) * xscale, oy = float(yOrigin) * yscale;
    if (ox < 0)
        ox += w;
    if (oy < 0)
        oy += h;
    if (!htile)
        areaLeft = 0;
    if (!vtile)
        areaTop = 0;
    float sx = x - areaLeft - ox, sy = y - areaTop - oy;
    if (htile && w > 0) {
        // The double fmod brings negative offsets into 0..w too, and the subtraction then puts the
        // first copy at or before the area's edge. With w 32, an offset of 70 becomes 6 and then
        // -26, while -10 becomes 22 and then -10.
        sx = std::fmod(std::fmod(sx, w) + w, w);
        if (sx > 0)
            sx -= w;
    }
    if (vtile && h > 0) {
        sy = std::fmod(std::fmod(sy, h) + h, h);
        if (sy > 0)
            sy -= h;
    }
    const int columns = htile && w > 0 ? TileCount(areaWidth, w) : 1;
    const int rows = vtile && h > 0 ? TileCount(areaHeight, h) : 1;
    // Adding ox back turns each copy's left edge into the origin position DrawVector expects. On
    // an untiled axis the terms cancel and leave x or y itself.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            DrawVector(frame, float(xOrigin), float(yOrigin), float(c) * w + ox + areaLeft + sx,
                       float(r) * h + oy + areaTop + sy, xscale, yscale, 0, colour, alpha);
}
