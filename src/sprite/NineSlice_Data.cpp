/*
 * Gives scripts property access to a nine-slice object and turns its margins and tile modes into a
 * cached triangle list for one sprite frame at one target size. The margin and mode setters mark
 * the layout stale. BuildLayout then finds the frame's image on its texture page, cuts both axes
 * into three cells and passes the visible cell parts through AddVertex into two arrays that grow
 * together. The cached size, sprite and frame record what those arrays were built for, so they
 * must be compared, along with the stale flag, before the vertices are replayed.
 */
#include "sprite/NineSlice_Data.h"

#include "core/Memory_Manager.h"
#include "gfx/Texture_Table.h"
#include "core/Console.h"
#include "sprite/Sprite_Class.h"
#include "vm/Function_Math.h"
#include "vm/GCObjectContainer.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"
#include "vm/Value_Convert.h"

#include <algorithm>
#include <cmath>

namespace {

ZqObjectBase* g_pNineSlicePrototype = nullptr;

// The accessors receive the object as a CInstance pointer, so it goes back to the object base
// first and then down to the nine-slice type. No kind is checked here, so these accessors may only
// run on nine-slice objects.
CNineSliceData* Self(CInstance* self)
{
    return static_cast<CNineSliceData*>(reinterpret_cast<ZqObjectBase*>(self));
}

// Reads the integer field directly, without converting by kind. A null index gives
// ARRAY_INDEX_NONE, which the accessors take to mean the whole property.
int32_t IndexOf(const RValue* index)
{
    return index != nullptr ? static_cast<int32_t>(index->v64) : ARRAY_INDEX_NONE;
}

void RefuseIndex(int32_t index)
{
    if (index != ARRAY_INDEX_NONE)
        RuntimeError("trying to index a property which is not an array");
}

// "left", "top", "right", "bottom": reading and writing one margin.
template <int32_t CNineSliceData::*Margin>
void GetMargin(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    // Getters take the index in args[0]. Setters take the new value there and the index in
    // args[1].
    RefuseIndex(IndexOf(args[0]));
    RValue_SetReal(&result, Self(self)->*Margin);
}

template <int32_t CNineSliceData::*Margin>
void SetMargin(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    RefuseIndex(IndexOf(args[1]));
    CNineSliceData* data = Self(self);
    data->*Margin = RValue_ToInt32(args[0]);
    // The vertices depend on the margins, so the next tiled Draw has to rebuild them.
    data->m_layoutStale = true;
}

void GetEnabled(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    RefuseIndex(IndexOf(args[0]));
    RValue_SetReal(&result, Self(self)->m_enabled ? 1.0 : 0.0);
}

void SetEnabled(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    RefuseIndex(IndexOf(args[1]));
    // BuildLayout does not read this flag, so the cached layout stays valid and is not marked
    // stale.
    Self(self)->m_enabled = RValue_ToBool(args[0]);
}

void CheckModeIndex(int32_t index)
{
    // NINESLICE_MODE_COUNT is both the number of mode values and the length of the slot array, so
    // slots 0 to 4 pass. The callers index the array straight after this check and rely on
    // RuntimeError not returning.
    if (index < 0 || index >= NINESLICE_MODE_COUNT)
        RuntimeError("trying to access index %d from an array with %d elements", index, NINESLICE_MODE_COUNT);
}

void GetTileMode(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    const CNineSliceData* data = Self(self);
    const int32_t index = IndexOf(args[0]);
    if (index != ARRAY_INDEX_NONE) {
        CheckModeIndex(index);
        RValue_SetReal(&result, data->m_tileModes[index]);
        return;
    }
    const int32_t* m = data->m_tileModes;
    // Without an index the script gets an array built from the five values, in slot order: left,
    // top, right, bottom, centre.
    CreateRealArray(&result, NINESLICE_MODE_COUNT, double(m[0]), double(m[1]), double(m[2]), double(m[3]), double(m[4]));
}

void SetTileMode(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    CNineSliceData* data = Self(self);
    const int32_t index = IndexOf(args[1]);
    if (index != ARRAY_INDEX_NONE) {
        CheckModeIndex(index);
        // A single slot keeps whatever integer it is given. BuildLayout draws a value outside 0 to
        // 4 as stretch.
        data->m_tileModes[index] = RValue_ToInt32(args[0]);
        data->m_layoutStale = true;
        return;
    }
    // Assigning something other than an array to the whole property leaves the modes unchanged.
    if (RValue_Kind(args[0]) != VALUE_ARRAY || args[0]->pArray == nullptr)
        return;
    const RefDynamicArrayOfRValue* array = args[0]->pArray;
    if (array->m_length > 0 && array->m_elements == nullptr)
        RuntimeError("Invalid array passed to tilemode property");
    if (array->m_length < NINESLICE_MODE_COUNT)
        RuntimeError("Array passed to tilemode property is too small - should have %d elements", NINESLICE_MODE_COUNT);
    // The values are converted into a local array first, so the object is not touched until all
    // five are ready. Elements past the fifth are ignored.
    int32_t modes[NINESLICE_MODE_COUNT];
    for (int i = 0; i < NINESLICE_MODE_COUNT; ++i) {
        modes[i] = RValue_ToInt32(&array->m_elements[i]);
        // Here a bad mode is reported and replaced: {0, 7, 1, 0, 0} is stored as {0, 0, 1, 0, 0}.
        if (modes[i] < 0 || modes[i] >= NINESLICE_MODE_COUNT) {
            g_pDebugConsole->Printf("Invalid mode (%d) passed to tilemode property in nineslice, defaulting to stretch mode\n",
                                    modes[i]);
            modes[i] = NINESLICE_STRETCH;
        }
    }
    std::copy(modes, modes + NINESLICE_MODE_COUNT, data->m_tileModes);
    data->m_layoutStale = true;
}

const NativeMember kNineSliceMembers[] = {
    {"left", GetMargin<&CNineSliceData::m_left>, SetMargin<&CNineSliceData::m_left>},
    {"top", GetMargin<&CNineSliceData::m_top>, SetMargin<&CNineSliceData::m_top>},
    {"right", GetMargin<&CNineSliceData::m_right>, SetMargin<&CNineSliceData::m_right>},
    {"bottom", GetMargin<&CNineSliceData::m_bottom>, SetMargin<&CNineSliceData::m_bottom>},
    {"enabled", GetEnabled, SetEnabled},
    {"tilemode", GetTileMode, SetTileMode},
};

} // namespace

void NineSlice_ForgetPrototype()
{
    // The prototype has to leave the collector's container while the pointer is still known.
    // Clearing the pointer afterwards makes the next constructor start without one.
    if (g_pNineSlicePrototype != nullptr)
        GCContainerRemove(g_pNineSlicePrototype);
    g_pNineSlicePrototype = nullptr;
}

CNineSliceData::CNineSliceData() : ZqObjectBase(0, static_cast<int32_t>(VALUE_UNSET))
{
    Object_RegisterNew(this);
    m_kind = OBJECT_KIND_NINESLICE;
    // The address of the shared pointer is passed, so all nine-slice objects use one prototype.
    InitNativeClass(this, &g_pNineSlicePrototype, "NineSlice", "NineSlicePrototype", kNineSliceMembers,
                    int(sizeof kNineSliceMembers / sizeof kNineSliceMembers[0]));
}

CNineSliceData::~CNineSliceData()
{
    // Both arrays belong to this object alone, because Copy does not share them.
    MM_FREE(m_positions);
    MM_FREE(m_uvs);
}

void CNineSliceData::Free(bool keepMap)
{
    // The base class releases its part while the object still exists. After the delete, neither
    // this method nor its caller may touch the object.
    ZqObjectBase::Free(keepMap);
    delete this;
}

void CNineSliceData::FreeDeferred(bool keepMap, DeferredFreeList* list)
{
    ZqObjectBase::FreeDeferred(keepMap, list);
    delete this;
}

CNineSliceData* CNineSliceData::Copy() const
{
    // The vertex arrays and cached keys are left at their defaults. The copy therefore starts
    // stale and builds arrays of its own when first drawn tiled.
    auto* copy = new CNineSliceData();
    copy->m_left = m_left;
    copy->m_top = m_top;
    copy->m_right = m_right;
    copy->m_bottom = m_bottom;
    copy->m_enabled = m_enabled;
    std::copy(m_tileModes, m_tileModes + NINESLICE_MODE_COUNT, copy->m_tileModes);
    return copy;
}

// Draw uses this to choose its path: true builds the grid on the spot, false goes through the
// cached layout.
bool CNineSliceData::AllStretch() const
{
    for (int32_t mode : m_tileModes)
        if (mode != NINESLICE_STRETCH)
            return false;
    return true;
}

void CNineSliceData::AddVertex(float x, float y, float u, float v)
{
    if (m_vertexCount >= m_vertexCapacity) {
        // Capacity doubles from zero as 1, 2, 4 and so on, so 54 vertices end with room for 64.
        // One capacity covers both arrays, so they must be resized together.
        m_vertexCapacity = std::max(1, m_vertexCapacity * 2);
        MM_REALLOC_INTO(&m_positions, sizeof(float) * 2 * size_t(m_vertexCapacity));
        MM_REALLOC_INTO(&m_uvs, sizeof(float) * 2 * size_t(m_vertexCapacity));
    }
    m_positions[2 * m_vertexCount] = x;
    m_positions[2 * m_vertexCount + 1] = y;
    m_uvs[2 * m_vertexCount] = u;
    m_uvs[2 * m_vertexCount + 1] = v;
    ++m_vertexCount;
}

namespace {

// One axis of the grid: source and target boundaries of the three cells.
struct SliceAxis
{
    float src[4];
    float dst[4];
};

// Splits one axis into three cells. With size 100, lead 20 and trail 30 the centre is 50. Target
// 250 gives k = (250 - 50) / 50 = 4 and dst 0, 20, 220, 250. Target 35 gives dst 0, 20, 20, 35:
// the centre vanishes and the trail is cropped to 15. Target 10 leaves only 10 of the lead.
SliceAxis MakeAxis(float target, int32_t lead, int32_t trail, int32_t size)
{
    const float centre = float(size - lead - trail);
    float l = float(lead), t = float(trail), k = 0;
    if (target >= float(lead + trail))
        k = centre != 0 ? (target - float(lead + trail)) / centre : 0;
    else if (target >= float(lead))
        t = target - float(lead);
    else {
        l = target;
        t = 0;
    }
    SliceAxis a;
    a.src[0] = 0;
    a.src[1] = l;
    a.src[2] = l + centre;
    a.src[3] = l + centre + t;
    a.dst[0] = 0;
    a.dst[1] = l;
    a.dst[2] = l + centre * k;
    a.dst[3] = l + centre * k + t;
    return a;
}

// Cuts a source span [s0, s1) to the kept span [k0, k1) and the target span in proportion; false
// when nothing is left.
bool CutSpan(float& s0, float& s1, float& d0, float& d1, float k0, float k1)
{
    // The scale is taken before either end moves, since both cuts need the original ratio. Source
    // 20 to 70 on target 20 to 220 has scale 4, so a kept span starting at 30 moves the target
    // start to 20 + 10 * 4 = 60.
    const float scale = s1 > s0 ? (d1 - d0) / (s1 - s0) : 0;
    if (s0 < k0) {
        d0 += (k0 - s0) * scale;
        s0 = k0;
    }
    if (s1 > k1) {
        d1 -= (s1 - k1) * scale;
        s1 = k1;
    }
    return s1 > s0 && d1 > d0;
}

} // namespace

bool NineSlice_FindFrameImage(const CSprite* sprite, int frame, NineSliceFrameImage* out)
{
    // The frame index must already be in range.
    if (sprite->frames != nullptr) {
        const TexturePageEntry* e = sprite->frames[frame];
        if (e == nullptr)
            return false;
        out->texture = e->tp;
        out->trimX = e->xoffset;
        out->trimY = e->yoffset;
        out->keptW = e->cropWidth;
        out->keptH = e->cropHeight;
        out->pageX = e->x;
        out->pageY = e->y;
    } else {
        // This branch does not write the trim offset or page position, so out must arrive with its
        // default zeros.
        out->texture = sprite->FrameTexture(frame);
        out->keptW = float(sprite->width);
        out->keptH = float(sprite->height);
    }
    if (!TextureExists(out->texture))
        return false;
    const TextureEntry* entry = TextureGetEntry(out->texture);
    // The page size is at least 1 because texture coordinates are divided by it.
    out->pageW = float(std::max<int16_t>(entry->width, 1));
    out->pageH = float(std::max<int16_t>(entry->height, 1));
    return true;
}

void CNineSliceData::BuildLayout(float targetWidth, float targetHeight, int frame, CSprite* sprite)
{
    // The keys are stored before the image lookup can fail. A frame without an image thus leaves
    // an empty layout that counts as current, instead of being rebuilt on every draw.
    m_cachedWidth = targetWidth;
    m_cachedHeight = targetHeight;
    m_cachedSprite = sprite->index;
    m_cachedFrame = frame;
    m_layoutStale = false;
    m_vertexCount = 0;

    NineSliceFrameImage image;
    if (!NineSlice_FindFrameImage(sprite, frame, &image))
        return;
    // A negative size means mirrored. The grid is laid out with absolute sizes, and the sign is
    // applied to the finished coordinates.
    const float sx = targetWidth < 0 ? -1.0f : 1.0f, sy = targetHeight < 0 ? -1.0f : 1.0f;
    const float w = std::fabs(targetWidth), h = std::fabs(targetHeight);
    // The origin scales with the whole image, not with its cell: origin 16 in a width of 64
    // becomes 32 at target 128 and -32 at target -128.
    m_originOffsetX = w / float(sprite->width) * float(sprite->xOrigin) * sx;
    m_originOffsetY = h / float(sprite->height) * float(sprite->yOrigin) * sy;
    const SliceAxis ax = MakeAxis(w, m_left, m_right, sprite->width);
    const SliceAxis ay = MakeAxis(h, m_top, m_bottom, sprite->height);
    // Mirroring one axis reverses the winding of the triangles, while mirroring both restores it.
    // The second vertex order in quad undoes a single reversal.
    const bool flipWinding = (sx < 0) != (sy < 0);

    auto quad = [&](float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
        const float X0 = x0 * sx, X1 = x1 * sx, Y0 = y0 * sy, Y1 = y1 * sy;
        if (!flipWinding) {
            AddVertex(X0, Y0, u0, v0); // TL
            AddVertex(X1, Y0, u1, v0); // TR
            AddVertex(X0, Y1, u0, v1); // BL
            AddVertex(X0, Y1, u0, v1); // BL
            AddVertex(X1, Y0, u1, v0); // TR
            AddVertex(X1, Y1, u1, v1); // BR
        } else {
            AddVertex(X0, Y1, u0, v1); // BL
            AddVertex(X1, Y0, u1, v0); // TR
            AddVertex(X0, Y0, u0, v0); // TL
            AddVertex(X1, Y1, u1, v1); // BR
            AddVertex(X1, Y0, u1, v0); // TR
            AddVertex(X0, Y1, u0, v1); // BL
        }
    };
    // Converts a position in the untrimmed frame to a page coordinate. With trimX 4, pageX 100 and
    // pageW 512, position 20 gives 116 / 512.
    auto toU = [&](float s) { return (s - image.trimX + image.pageX) / image.pageW; };
    auto toV = [&](float s) { return (s - image.trimY + image.pageY) / image.pageH; };

    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            // Corners stay on stretch, yet their source and target spans are equal, so they are
            // cropped rather than squeezed when the target is small.
            int mode = NINESLICE_STRETCH;
            if (row == 1 && col == 1)
                mode = m_tileModes[NINESLICE_CENTRE];
            else if (row == 1)
                mode = m_tileModes[col == 0 ? NINESLICE_LEFT : NINESLICE_RIGHT];
            else if (col == 1)
                mode = m_tileModes[row == 0 ? NINESLICE_TOP : NINESLICE_BOTTOM];
            if (mode == NINESLICE_HIDE)
                continue;
            float s0x = ax.src[col], s1x = ax.src[col + 1], s0y = ay.src[row], s1y = ay.src[row + 1];
            // Empty cells, such as those of a zero margin, must go before the tile size is used as
            // a divisor.
            if (s1x - s0x <= 0 || s1y - s0y <= 0 || image.trimX > s1x || image.trimY > s1y)
                continue;
            float d0x = ax.dst[col], d1x = ax.dst[col + 1], d0y = ay.dst[row], d1y = ay.dst[row + 1];
            if (mode == NINESLICE_STRETCH || mode < 0 || mode > NINESLICE_HIDE) {
                if (!CutSpan(s0x, s1x, d0x, d1x, image.trimX, image.trimX + image.keptW) ||
                    !CutSpan(s0y, s1y, d0y, d1y, image.trimY, image.trimY + image.keptH))
                    continue;
                quad(d0x, d0y, d1x, d1y, toU(s0x), toV(s0y), toU(s1x), toV(s1y));
                continue;
            }
            // Tiles have the cell's source size; the kept part of the source sits inside each tile.
            const float tileW = s1x - s0x, tileH = s1y - s0y;
            // The second span starts as the tile's own 0 to size, so the cut runs at scale 1. A
            // cell of 20 to 70 with pixels kept from 30 gives a tile part of 10 to 50.
            float c0x = s0x, c1x = s1x, c0y = s0y, c1y = s1y;
            float t0x = 0, t1x = tileW, t0y = 0, t1y = tileH;
            if (!CutSpan(c0x, c1x, t0x, t1x, image.trimX, image.trimX + image.keptW) ||
                !CutSpan(c0y, c1y, t0y, t1y, image.trimY, image.trimY + image.keptH))
                continue;
            const float cellW = d1x - d0x, cellH = d1y - d0y;
            // Rounding up covers the remainder: a 220 wide cell with 50 wide tiles needs 5, the
            // last showing only 20.
            const int across = mode == NINESLICE_BLANK_REPEAT ? 1 : int(std::ceil(cellW / tileW));
            const int down = mode == NINESLICE_BLANK_REPEAT ? 1 : int(std::ceil(cellH / tileH));
            for (int ty = 0; ty < down; ++ty)
                for (int tx = 0; tx < across; ++tx) {
                    // Odd tiles are mirrored, so neighbours meet at the same source edge. In a 50
                    // wide tile, a kept part of 10 to 50 moves to 0 to 40.
                    const bool mirrorX = mode == NINESLICE_MIRROR && (tx & 1);
                    const bool mirrorY = mode == NINESLICE_MIRROR && (ty & 1);
                    // The kept part's place inside the tile, mirrored with the tile.
                    const float px0 = mirrorX ? tileW - t1x : t0x, px1 = mirrorX ? tileW - t0x : t1x;
                    const float py0 = mirrorY ? tileH - t1y : t0y, py1 = mirrorY ? tileH - t0y : t1y;
                    float x0 = d0x + float(tx) * tileW + px0, x1 = d0x + float(tx) * tileW + px1;
                    float y0 = d0y + float(ty) * tileH + py0, y1 = d0y + float(ty) * tileH + py1;
                    float u0 = toU(c0x), u1 = toU(c1x), v0 = toV(c0y), v1 = toV(c1y);
                    // The swap must come before the clipping below, which interpolates from the
                    // coordinate at x0 to the one at x1.
                    if (mirrorX)
                        std::swap(u0, u1);
                    if (mirrorY)
                        std::swap(v0, v1);
                    // Trim can push a tile's kept part past the cell's end. Dropping it here also
                    // keeps x1 - x0 above zero in the division below.
                    if (x0 >= d1x || y0 >= d1y)
                        continue;
                    // Cuts the texture in the same proportion as the quad. A tile from 220 to 270
                    // in a cell ending at 240 keeps 20 / 50 of its u range.
                    if (x1 > d1x) {
                        u1 = u0 + (u1 - u0) * (d1x - x0) / (x1 - x0);
                        x1 = d1x;
                    }
                    if (y1 > d1y) {
                        v1 = v0 + (v1 - v0) * (d1y - y0) / (y1 - y0);
                        y1 = d1y;
                    }
                    quad(x0, y0, x1, y1, u0, v0, u1, v1);
                }
        }
}
