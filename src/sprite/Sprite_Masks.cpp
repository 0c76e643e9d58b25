// Bounding boxes, bounding radius, scaled boxes and collision masks of sprites.
#include "sprite/Sprite_Class.h"

#include "core/Memory_Manager.h"
#include "gfx/Graphics_Bitmap32.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/Texture_Table.h"
#include "sprite/NineSlice_Data.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Alpha is the top byte of a pixel, so 0x80FF0000 gives 128. A missing bitmap reads as transparent
// too, which lets the mask builders pass null for a frame without one.
uint32_t AlphaAt(const CBitmap32* bitmap, int x, int y)
{
    // Pixels outside the bitmap (a read-back frame stored at reduced size) are transparent.
    if (bitmap == nullptr || x < 0 || y < 0 || x >= bitmap->GetWidth() || y >= bitmap->GetHeight())
        return 0;
    uint32_t bytes = 0;
    const uint32_t* pixels = bitmap->GetData(&bytes);
    return pixels != nullptr ? pixels[size_t(y) * size_t(bitmap->GetWidth()) + size_t(x)] >> 24 : 0;
}

// Leaves the count at zero, which the other methods take to mean that the sprite holds no bitmaps.
void ReleaseBitmaps(CSprite* sprite)
{
    for (int32_t i = 0; i < sprite->bitmapCount; ++i)
        delete sprite->bitmaps[i];
    MM_FREE(sprite->bitmaps);
    sprite->bitmaps = nullptr;
    sprite->bitmapCount = 0;
}

// The box only grows: left and top take the smaller value, right and bottom the larger. The bitmap
// hands over an allocated box that is freed here, and a bitmap without one changes nothing.
void WidenByBitmap(float box[4], const CBitmap32* bitmap)
{
    if (bitmap == nullptr)
        return;
    float* b = bitmap->GetBoundingBox();
    if (b == nullptr)
        return;
    box[0] = std::min(box[0], b[0]);
    box[1] = std::min(box[1], b[1]);
    box[2] = std::max(box[2], b[2]);
    box[3] = std::max(box[3], b[3]);
    MM_FREE(b);
}

// One edge of a box mapped through the nine-slice geometry along one axis.
float SliceEdge(float e, float lead, float stretch, float ml, float mr, float size)
{
    // Margins keep their size and only the middle stretches. With size 32, margins of 8 and scale
    // 2, lead is 8 and stretch 48: edge 4 stays 4, edge 16 becomes 8 / 16 * 48 + 8 = 32, and edge
    // 28 becomes 28 - 24 + 48 + 8 = 60.
    if (e <= ml)
        return e;
    if (e < size - mr)
        return (e - ml) / (size - mr - ml) * stretch + lead;
    return e - (size - mr) + stretch + lead;
}

void SliceAxis(float L, float R, float scale, int32_t ml, int32_t mr, int32_t size, float origin, float* outL,
               float* outR)
{
    // W is the scaled length of the whole axis. When both margins no longer fit, the middle
    // collapses to nothing, and when not even the first fits, lead shrinks to the whole part of W.
    // The results are capped at W: with size 32, margins of 8 and scale 0.25, edge 28 maps to 12
    // and is cut to 8 before the scaled origin is subtracted.
    const float W = float(size) * scale;
    float lead = float(ml), stretch = 0;
    if (float(ml) <= W)
        stretch = float(ml + mr) <= W ? W - float(ml + mr) : 0;
    else
        lead = std::trunc(W);
    *outL = std::min(SliceEdge(L, lead, stretch, float(ml), float(mr), float(size)), W) - origin * scale;
    *outR = std::min(SliceEdge(R, lead, stretch, float(ml), float(mr), float(size)), W) - origin * scale;
}

} // namespace

void CSprite::CalcBoundingBox()
{
    // Done before the early returns below, so that a manual box gets its radius as well.
    ComputeBoundingRadius();
    if (bboxMode == BBOX_MODE_MANUAL)
        return;
    // Box edges are inclusive pixel positions, so a frame 32 wide ends at 31.
    if (!transparent || bboxMode == BBOX_MODE_FULL) {
        bbox[0] = bbox[1] = 0;
        bbox[2] = float(width - 1);
        bbox[3] = float(height - 1);
        return;
    }
    if (frameCount == 0) {
        bbox[0] = bbox[1] = bbox[2] = bbox[3] = 0;
        return;
    }
    if (kind != SPRITE_KIND_BITMAP || bboxMode != BBOX_MODE_AUTOMATIC)
        return;
    // Remembers that the bitmaps were fetched just for this calculation, so they are released at
    // the end, while bitmaps the sprite already held are kept.
    const bool readBack = bitmapCount == 0 && ReadBackBitmaps();
    if (bitmapCount > 0) {
        // Starts inside out, so the first bitmap's box replaces it: a 32 x 32 sprite starts at 31,
        // 31, 0, 0, and a box of 5, 6, 20, 25 comes through unchanged.
        float box[4] = {float(width - 1), float(height - 1), 0, 0};
        for (int32_t i = 0; i < bitmapCount; ++i)
            WidenByBitmap(box, bitmaps[i]);
        std::copy(box, box + 4, bbox);
    }
    if (readBack)
        ReleaseBitmaps(this);
}

void CSprite::SetBBoxMode(int mode)
{
    // Unknown modes and the current mode are ignored. Switching to manual keeps the previous box
    // until SetBBox changes it, because CalcBoundingBox returns early in that mode.
    if (mode < 0 || mode > 2 || mode == bboxMode)
        return;
    bboxMode = mode;
    CalcBoundingBox();
}

void CSprite::SetBBox(float left, float top, float right, float bottom)
{
    // The mode must be set to manual first, or the values are dropped. They are stored as given,
    // without clamping to the frame.
    if (bboxMode != BBOX_MODE_MANUAL)
        return;
    bbox[0] = left;
    bbox[1] = top;
    bbox[2] = right;
    bbox[3] = bottom;
}

void CSprite::GetScaledBBox(float out[4], float xscale, float yscale) const
{
    const float c = g_PixelAlignedCollisions ? 1.0f : 0.0f;
    // Adding 1 turns the inclusive right and bottom pixels into outer edges, so that scaling
    // covers whole pixels. With pixel-aligned collisions, c takes the 1 off again at the end.
    const float L = bbox[0], T = bbox[1], R = bbox[2] + 1, B = bbox[3] + 1;
    // The box is scaled by magnitude first and mirrored afterwards, so the nine-slice mapping
    // never sees a negative length.
    const float ax = std::fabs(xscale), ay = std::fabs(yscale);
    float left, right, top, bottom;
    if (HasActiveNineSlice()) {
        SliceAxis(L, R, ax, nineSlice->m_left, nineSlice->m_right, width, float(xOrigin), &left, &right);
        SliceAxis(T, B, ay, nineSlice->m_top, nineSlice->m_bottom, height, float(yOrigin), &top, &bottom);
    } else {
        left = (L - float(xOrigin)) * ax;
        right = (R - float(xOrigin)) * ax;
        top = (T - float(yOrigin)) * ay;
        bottom = (B - float(yOrigin)) * ay;
    }
    if (xscale < 0) {
        left = -left;
        right = -right;
    }
    if (yscale < 0) {
        top = -top;
        bottom = -bottom;
    }
    // Mirroring swaps the edges. A box from 4 to 11 with origin 6 and xscale -2 gives -4 and 12,
    // negated to 4 and -12, then ordered as -12 and 4, with the right edge reported as 3 when
    // pixel-aligned. Only the edge that moves to the right is truncated, so 4.5 there becomes 4
    // while the new left keeps its fraction.
    if (right < left) {
        const float oldLeft = left;
        left = right;
        right = std::trunc(oldLeft);
    }
    if (bottom < top) {
        const float oldTop = top;
        top = bottom;
        bottom = std::trunc(oldTop);
    }
    out[0] = left;
    out[1] = top;
    out[2] = right - c;
    out[3] = bottom - c;
}

void CSprite::FreeMasks()
{
    // Makes a repeated call harmless. maskCount covers just the masks whose bytes were allocated,
    // so a half-built set is freed correctly.
    if (!masksBuilt)
        return;
    for (int32_t i = 0; i < maskCount; ++i)
        MM_FREE(masks[i].bytes);
    MM_FREE(masks);
    masks = nullptr;
    maskCount = 0;
    masksBuilt = false;
}

namespace {

// Gives the sprite count cleared masks of its frame's size; false, holding none, when memory runs
// out (the sprite then collides by its box). The masks count as built from the first, so that an
// out-of-memory error raised part way leaves the ones made for FreeMasks.
bool MakeMasks(CSprite& sprite, int32_t count)
{
    // Negative sides count as zero, and the product is formed in 64 bits so that large frames do
    // not wrap a 32-bit value.
    const uint64_t size = uint64_t(std::max(sprite.width, 0)) * uint64_t(std::max(sprite.height, 0));
    auto* masks = static_cast<SpriteMask*>(MM_ALLOC(sizeof(SpriteMask) * size_t(std::max(count, 0)), true));
    if (masks == nullptr)
        return false;
    // The sprite must hold no masks at this point, since the pointer is overwritten; the callers
    // free them or return early.
    sprite.masks = masks;
    sprite.maskCount = 0;
    sprite.masksBuilt = true;
    for (int32_t i = 0; i < count; ++i) {
        // An empty frame still gets one byte, so that null can mean failure and nothing else.
        auto* bytes = static_cast<uint8_t*>(MM_ALLOC(size > 0 ? size_t(size) : 1, true));
        if (bytes == nullptr) {
            sprite.FreeMasks();
            return false;
        }
        sprite.masks[i] = {size_t(size), bytes};
        sprite.maskCount = i + 1;
    }
    return true;
}

} // namespace

void CSprite::ExpandFileMasks()
{
    if (masksBuilt || fileMaskCount <= 0 || fileMasks == nullptr)
        return;
    // One mask per frame means each frame has its own; any other count, such as 1 mask for 8
    // frames, marks them as shared.
    separateMasks = fileMaskCount == frameCount;
    if (!MakeMasks(*this, fileMaskCount))
        return;
    // Rows are padded to whole bytes: a width of 10 takes (10 + 7) / 8 = 2 bytes.
    const size_t rowBytes = (size_t(width) + 7) / 8;
    const uint8_t* packed = fileMasks;
    // A mask of no pixels has nothing to fill, however many rows of no width it claims.
    for (int32_t m = 0; m < maskCount && width > 0 && height > 0; ++m) {
        // Unpacks one bit per pixel into one byte per pixel, highest bit first: x = 10 reads byte
        // 1 shifted right by 5. The packed pointer is not reset between masks, because they follow
        // one another in the file data.
        uint8_t* out = masks[m].bytes;
        for (int32_t y = 0; y < height; ++y, packed += rowBytes)
            for (int32_t x = 0; x < width; ++x)
                *out++ = (packed[x / 8] >> (7 - x % 8)) & 1;
    }
}

void CSprite::CreateMasks()
{
    // Freed before the tests, so a sprite that no longer qualifies is left without its old masks.
    FreeMasks();
    if (!precise || !transparent || frameCount < 1 || kind != SPRITE_KIND_BITMAP || (frames != nullptr && !ownsEntries))
        return;
    if (!MakeMasks(*this, frameCount))
        return;
    for (int32_t i = 0; i < maskCount; ++i) {
        // A frame without a bitmap gets an empty mask. Here any alpha above zero is solid, with no
        // tolerance.
        const CBitmap32* bitmap = i < bitmapCount ? bitmaps[i] : nullptr;
        uint8_t* out = masks[i].bytes;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                *out++ = AlphaAt(bitmap, x, y) != 0;
    }
}

void CSprite::BuildMask(const SpriteMask* other, SpriteMask* mask, const CBitmap32* bitmap, int shape, uint32_t tolerance)
{
    uint8_t* bytes = mask->bytes;
    // Only the top byte of the tolerance counts: 0x80000000 gives 128, and a pixel must exceed
    // that to be solid.
    const uint32_t alphaTolerance = tolerance >> 24;
    if (shape == 0) {
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                bytes[size_t(y) * size_t(width) + size_t(x)] = AlphaAt(bitmap, x, y) > alphaTolerance;
    } else {
        // The shapes below write solid pixels only, so the rest must be cleared first. Shape 1
        // fills the box, 2 an ellipse and 3 a diamond; other values leave the mask empty.
        std::memset(bytes, 0, size_t(mask->size));
        const float left = bbox[0], top = bbox[1], right = bbox[2], bottom = bbox[3];
        const float cx = (left + right) / 2, cy = (top + bottom) / 2;
        // The extra half reaches the outer edge of the border pixels. For a box from 0 to 9, cx is
        // 4.5 and rx is 5, so pixel 0 lies at -0.9 and is inside on the middle row, while the
        // corner sums to 1.62 and is outside the ellipse. A one-pixel box gets radius 0.5, which
        // avoids dividing by zero.
        const float rx = cx - left + 0.5f, ry = cy - top + 0.5f;
        // The box may lie partly outside the frame (a manual box is kept as given): only the
        // frame's own pixels are filled.
        const int x0 = std::max(0, int(std::trunc(left))), y0 = std::max(0, int(std::trunc(top)));
        const int x1 = int(std::min(right, float(width - 1))), y1 = int(std::min(bottom, float(height - 1)));
        if (shape >= 1 && shape <= 3 && (shape == 1 || (rx > 0 && ry > 0)))
            for (int x = x0; x <= x1; ++x)
                for (int y = y0; y <= y1; ++y) {
                    bool solid = true;
                    if (shape == 2) {
                        const float dx = (float(x) - cx) / rx, dy = (float(y) - cy) / ry;
                        solid = dx * dx + dy * dy < 1;
                    } else if (shape == 3) {
                        solid = std::fabs((float(x) - cx) / rx) + std::fabs((float(y) - cy) / ry) < 1;
                    }
                    if (solid)
                        bytes[size_t(y) * size_t(width) + size_t(x)] = 1;
                }
    }
    // Pixels solid in the other mask are added, up to the shorter of the two sizes.
    if (other != nullptr)
        for (size_t i = 0; i < mask->size && i < other->size; ++i)
            bytes[i] |= other->bytes[i];
}

void CSprite::CollisionMask(bool separate, int mode, float left, float top, float right, float bottom, int shape,
                            uint32_t tolerance)
{
    if (kind != SPRITE_KIND_BITMAP)
        return;
    // Old masks go even when the sprite then turns out to use shared page entries; in that case
    // its mode and box stay unchanged.
    FreeMasks();
    if (frames != nullptr && !ownsEntries)
        return;
    if (!MakeMasks(*this, frameCount))
        return;
    bboxMode = mode;
    const uint32_t alphaTolerance = tolerance >> 24;
    if (mode == 0) {
        float box[4] = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
        bool any = false;
        for (int32_t f = 0; f < frameCount; ++f) {
            const CBitmap32* bitmap = f < bitmapCount ? bitmaps[f] : nullptr;
            // Two extents are measured at once. The collision box takes pixels above the
            // tolerance, while the page entry is cropped to any visible pixel, so faint pixels are
            // still drawn although they do not collide.
            int minX = INT32_MAX, minY = INT32_MAX, maxX = -1, maxY = -1;
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x) {
                    const uint32_t alpha = AlphaAt(bitmap, x, y);
                    if (alpha > alphaTolerance) {
                        any = true;
                        box[0] = std::min(box[0], float(x));
                        box[1] = std::min(box[1], float(y));
                        box[2] = std::max(box[2], float(x));
                        box[3] = std::max(box[3], float(y));
                    }
                    if (alpha != 0) {
                        minX = std::min(minX, int(x));
                        minY = std::min(minY, int(y));
                        maxX = std::max(maxX, int(x));
                        maxY = std::max(maxY, int(y));
                    }
                }
            if (ownsEntries && f < ownedEntryCount && frames[f] != nullptr) {
                TexturePageEntry* e = frames[f];
                if (maxX >= 0) {
                    // The entry shrinks to the visible pixels, and the offsets keep them in place
                    // within the frame. With visible columns 5 to 20, an entry at x 100 moves to
                    // 105 with width 16 and xoffset 5.
                    e->x = int16_t(e->x + minX);
                    e->y = int16_t(e->y + minY);
                    e->w = e->cropWidth = int16_t(maxX - minX + 1);
                    e->h = e->cropHeight = int16_t(maxY - minY + 1);
                    e->xoffset = int16_t(minX);
                    e->yoffset = int16_t(minY);
                } else {
                    e->cropWidth = e->cropHeight = 1;
                    e->xoffset = e->yoffset = 0;
                }
            }
        }
        if (any)
            std::copy(box, box + 4, bbox);
        else
            bbox[0] = bbox[1] = bbox[2] = bbox[3] = 0;
    } else if (mode == 1) {
        bbox[0] = bbox[1] = 0;
        bbox[2] = float(width - 1);
        bbox[3] = float(height - 1);
    } else if (mode == 2) {
        // Unlike SetBBox, this clamps the edges to the frame.
        bbox[0] = std::clamp(left, 0.0f, float(width - 1));
        bbox[2] = std::clamp(right, 0.0f, float(width - 1));
        bbox[1] = std::clamp(top, 0.0f, float(height - 1));
        bbox[3] = std::clamp(bottom, 0.0f, float(height - 1));
    }
    // Must follow the box calculation, because shapes 1 to 3 are drawn from bbox.
    for (int32_t f = 0; f < maskCount; ++f) {
        const CBitmap32* bitmap = f < bitmapCount ? bitmaps[f] : nullptr;
        BuildMask(separate || f == 0 ? nullptr : &masks[0], &masks[f], bitmap, shape, tolerance);
    }
}

bool CSprite::ReadBackBitmaps()
{
    if (kind != SPRITE_KIND_BITMAP)
        return false;
    // Bitmaps already held are dropped before anything is read, so a failed read does not bring
    // them back.
    if (bitmapCount > 0 && bitmaps[0] != nullptr) {
        delete bitmaps[0];
        bitmaps[0] = nullptr;
    }
    for (int32_t i = 1; i < bitmapCount; ++i)
        delete bitmaps[i];
    MM_FREE(bitmaps);
    bitmaps = frameCount > 0 ? static_cast<CBitmap32**>(MM_ALLOC(sizeof(CBitmap32*) * size_t(frameCount), true)) : nullptr;
    // Counts finished frames only. If frame 2 cannot be read, the result is false but bitmaps 0
    // and 1 remain held by the sprite.
    bitmapCount = 0;
    for (int32_t f = 0; f < frameCount; ++f) {
        // A frame without a page entry, or whose texture is not made, cannot be read.
        const TexturePageEntry* e = FrameEntry(f);
        GR_Texture* texture = e != nullptr ? TextureGet(e->tp) : nullptr;
        uint8_t* rgba = texture != nullptr ? GetTextureRegionData(texture, e->x, e->y, e->w, e->h) : nullptr;
        if (rgba == nullptr)
            return false;
        // How many times smaller the page stores the frame: a crop width of 64 stored as 32 gives
        // 2, so a bounding width of 100 makes a bitmap 50 wide and an xoffset of 10 becomes 5. The
        // result has the stored size, which can be below the sprite's own.
        const int factor = e->w > 0 ? std::max(1, e->cropWidth / e->w) : 1;
        CBitmap32* bitmap = CBitmap32::FromColour(std::max(1, e->boundingWidth / factor), std::max(1, e->boundingHeight / factor), 0);
        uint32_t bytes = 0;
        uint32_t* pixels = bitmap->GetData(&bytes);
        const int bw = bitmap->GetWidth(), bh = bitmap->GetHeight();
        if (pixels != nullptr) {
            // The area around the cropped region must read as transparent, since the loop writes
            // only the region itself.
            std::memset(pixels, 0, bytes);
            const int ox = e->xoffset / factor, oy = e->yoffset / factor;
            for (int y = 0; y < e->h; ++y)
                for (int x = 0; x < e->w; ++x) {
                    const int tx = ox + x, ty = oy + y;
                    if (tx < 0 || ty < 0 || tx >= bw || ty >= bh)
                        continue;
                    const uint8_t* p = rgba + (size_t(y) * size_t(e->w) + size_t(x)) * 4;
                    // Reorders RGBA bytes into a pixel with alpha on top, as AlphaAt expects: 11
                    // 22 33 FF becomes 0xFF112233.
                    pixels[size_t(ty) * size_t(bw) + size_t(tx)] =
                        uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                }
        }
        std::free(rgba);
        bitmaps[f] = bitmap;
        bitmapCount = f + 1;
    }
    return true;
}
