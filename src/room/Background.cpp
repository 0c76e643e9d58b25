// The background table, read from BGND, and the background record.
#include "room/Background.h"

#include "core/Memory_Manager.h"
#include "core/Game_Data.h"
#include "core/Game_Data_Reader.h"
#include "game/Game_Load.h"
#include "gfx/Graphics_Bitmap32.h"
#include "gfx/Graphics_TextureDraw.h"
#include "gfx/Texture_Pages.h"
#include "gfx/Texture_Table.h"
#include "room/Background.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Owns the backgrounds of the loaded game and answers lookups by index or name. Background_Load
// checks each entry of the chunk before a record is filled from it, and Background_InitTextures
// later makes textures for records that hold a bitmap. A record draws through its page entry if it
// has one, else through its texture index. Page entries and tile frames taken from the game data
// are borrowed, so that data must outlive the table.
std::vector<CBackground*> s_backgrounds;
std::vector<std::string> s_names; // parallel; meaningful where the slot is not null

int32_t Word(const uint8_t* entry, size_t offset) { return int32_t(ReadU32LE(entry + offset)); }

} // namespace

CBackground::~CBackground()
{
    Clear();
}

bool CBackground::LoadFromEntry(const uint8_t* entry, TexturePageEntry* pageEntry, bool tileset)
{
    // Clearing first releases what an earlier load left and resets m_ownsTPE, so the page entry
    // stored next counts as borrowed and is never freed here.
    Clear();
    m_pTPE = pageEntry;
    if (pageEntry) {
        m_width = pageEntry->boundingWidth;
        m_height = pageEntry->boundingHeight;
    }
    m_transparent = Word(entry, 4) != 0;
    m_smooth = Word(entry, 8) != 0;
    m_preload = Word(entry, 12) != 0;
    if (tileset) {
        m_tileWidth = Word(entry, 24);
        m_tileHeight = Word(entry, 28);
        m_tileBorderX = Word(entry, 32);
        m_tileBorderY = Word(entry, 36);
        m_tileColumns = Word(entry, 40);
        m_framesPerTile = Word(entry, 44);
        m_tileCount = Word(entry, 48);
        // The 64-bit frame time is joined from two little-endian words, low word first: words 5
        // and 1 give 4294967301.
        m_frameTime = int64_t(uint64_t(ReadU32LE(entry + 56)) | uint64_t(ReadU32LE(entry + 60)) << 32);
        // The frame table is not copied; TileFrame reads it in place from the game data.
        m_pFrames = entry + 64;
    }
    return true;
}

void CBackground::Clear()
{
    delete m_pBitmap;
    m_pBitmap = nullptr;
    m_width = m_height = 0;
    m_transparent = m_smooth = m_preload = false;
    // Only an entry made by CreateTPE is freed. A borrowed one belongs to the loaded data, and
    // freeing it would corrupt that.
    if (m_ownsTPE)
        MM_FREE(m_pTPE);
    m_ownsTPE = false;
    m_pTPE = nullptr;
    FreeTexture();
    m_tileWidth = m_tileHeight = m_tileBorderX = m_tileBorderY = m_tileColumns = 0;
    m_framesPerTile = m_tileCount = 0;
    m_frameTime = 0;
    m_pFrames = nullptr;
}

BackgroundImage CBackground::GetTPE() const
{
    // The texture index is reported only when there is no page entry, so a caller sees at most one
    // source.
    return BackgroundImage{m_pTPE, m_pTPE ? -1 : m_textureIndex};
}

void CBackground::CreateTexture()
{
    // Releasing the old texture first lets this be called again without leaking it. With no bitmap
    // the index ends at -1.
    FreeTexture();
    m_textureIndex = m_pBitmap ? TextureCreateFromBitmap(m_pBitmap) : -1;
    if (m_preload && m_textureIndex >= 0)
        TextureGetEntry(m_textureIndex);
}

void CBackground::FreeTexture()
{
    if (m_textureIndex >= 0)
        TextureFree(m_textureIndex);
    m_textureIndex = -1;
}

void CBackground::CreateTPE()
{
    // A borrowed page entry already says where the image lies and is kept. An owned one is
    // rebuilt, because the bitmap or texture index may have changed since.
    if (m_pTPE && !m_ownsTPE)
        return;
    if (m_ownsTPE)
        MM_FREE(m_pTPE);
    m_pTPE = nullptr;
    m_ownsTPE = false;
    // Without a bitmap there is nothing to size an entry from: such a background draws nothing.
    if (!m_pBitmap)
        return;
    auto* e = static_cast<TexturePageEntry*>(MM_ALLOC(sizeof(TexturePageEntry), true));
    // The entry covers the whole bitmap with no cropping, so all three widths agree, and the
    // heights likewise.
    e->w = e->cropWidth = e->boundingWidth = int16_t(m_pBitmap->GetWidth());
    e->h = e->cropHeight = e->boundingHeight = int16_t(m_pBitmap->GetHeight());
    // Copies the current texture index, so CreateTexture has to run before this; an entry made
    // earlier would keep pointing at the old texture.
    e->tp = int16_t(m_textureIndex);
    m_pTPE = e;
    m_ownsTPE = true;
}

bool CBackground::DrawGeneral(float left, float top, float width, float height, float x, float y, float xscale,
                              float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                              float alpha) const
{
    // The drawing functions take radians: 90 degrees becomes about 1.5708.
    const float radians = angle * 3.1415927f / 180.0f;
    if (m_pTPE)
        return TPE_DrawGeneral(m_pTPE, left, top, width, height, x, y, xscale, yscale, radians, c1, c2, c3, c4, alpha);
    return m_textureIndex >= 0 && TextureDrawGeneral(m_textureIndex, left, top, width, height, x, y, xscale, yscale,
                                                     radians, c1, c2, c3, c4, alpha);
}

bool CBackground::DrawPart(float left, float top, float width, float height, float x, float y, float xscale,
                           float yscale, uint32_t colour, float alpha) const
{
    if (m_pTPE)
        return TPE_DrawPart(m_pTPE, left, top, width, height, x, y, xscale, yscale, 0.0f, colour, alpha);
    // Returns false without drawing when there is neither a page entry nor a texture.
    return m_textureIndex >= 0 &&
           TextureDrawPart(m_textureIndex, left, top, width, height, x, y, xscale, yscale, 0.0f, colour, alpha);
}

bool CBackground::DrawTiled(float x, float y, float xscale, float yscale, bool htile, bool vtile, float areaLeft,
                            float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha) const
{
    if (m_pTPE)
        return TPE_DrawTiled(m_pTPE, 0.0f, 0.0f, x, y, xscale, yscale, htile, vtile, areaLeft, areaTop, areaWidth,
                             areaHeight, colour, alpha);
    return m_textureIndex >= 0 && TextureDrawTiled(m_textureIndex, 0.0f, 0.0f, x, y, xscale, yscale, htile, vtile,
                                                   areaLeft, areaTop, areaWidth, areaHeight, colour, alpha);
}

uint32_t CBackground::TileFrame(int32_t tile, int32_t frame) const
{
    // The range checks keep the read inside the table that Background_Load measured; a plain
    // background has no table and gives 0.
    if (!m_pFrames || tile < 0 || tile >= m_tileCount || frame < 0 || frame >= m_framesPerTile)
        return 0;
    // Frames of one tile lie side by side. With 4 frames per tile, tile 3 at frame 2 is word 3 * 4
    // + 2 = 14, at byte 56.
    return ReadU32LE(m_pFrames + 4 * (size_t(tile) * size_t(m_framesPerTile) + size_t(frame)));
}

// ---- the table ----

void Background_FreeAll()
{
    for (CBackground* b : s_backgrounds)
        delete b;
    // Both vectors are emptied together, since an index must mean the same slot in each.
    s_backgrounds.clear();
    s_names.clear();
}

void Background_Init()
{
    Background_FreeAll();
}

void Background_Shutdown()
{
    Background_FreeAll();
}

void Background_InitTextures()
{
    for (CBackground* b : s_backgrounds)
        if (b) {
            // The texture comes first because CreateTPE stores its index in the entry.
            b->CreateTexture();
            b->CreateTPE();
        }
}

bool Background_Load(const ChunkReader& chunk)
{
    // The old table goes before anything is read, so a failed load never leaves the previous
    // game's backgrounds. Entries read before the failure do stay in the table.
    Background_FreeAll();
    uint32_t count = 0;
    const uint8_t* offsets = nullptr;
    if (!chunk.WordTable(chunk.start, count, offsets, "background list"))
        return false;
    // Every slot is made up front as null, so an entry that is skipped or not reached reads as a
    // missing background.
    s_backgrounds.assign(count, nullptr);
    s_names.assign(count, std::string());
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32LE(offsets + 4 * size_t(i));
        // A zero offset marks an empty slot; it keeps its place so that later indices do not
        // shift.
        if (at == 0)
            continue;
        if (!chunk.Need(at, 24, "background entry"))
            return false;
        const uint8_t* entry = chunk.base + at;
        const char* name = nullptr;
        if (!chunk.Text(ReadU32LE(entry), name, "background name"))
            return false;
        TexturePageEntry* page = nullptr;
        // A zero word means no page entry, which is allowed; a nonzero one that cannot be resolved
        // fails the load.
        if (const uint32_t tpe = ReadU32LE(entry + 16)) {
            page = TexturePageEntryAt(chunk.base, chunk.fileSize, tpe);
            if (!page)
                return chunk.Fail(at + 16, "background page entry at %u is not in the file", tpe);
        }
        const bool tileset = g_IsVersion2Data && int32_t(ReadU32LE(entry + 20)) >= 2;
        if (tileset) {
            // Only 24 bytes were checked so far, while the tileset fields run up to byte 64, where
            // the frame table starts.
            if (!chunk.Need(at, 64, "tileset entry"))
                return false;
            const int32_t tiles = int32_t(ReadU32LE(entry + 48)), frames = int32_t(ReadU32LE(entry + 44));
            if (tiles < 0 || frames < 0)
                return chunk.Fail(at + 44, "tileset of %d tiles of %d frames", tiles, frames);
            // Multiplied in 64 bits, as two large 32-bit counts would overflow.
            const uint64_t words = uint64_t(tiles) * uint64_t(frames);
            // The comparison with the chunk size comes first, so the byte count passed to Need
            // stays small enough not to wrap. For example, 100 tiles of 4 frames need 400 words,
            // or 1600 bytes.
            if (words > chunk.size / 4 || !chunk.Need(size_t(at) + 64, size_t(words) * 4, "tile frame table"))
                return chunk.Fail(at + 64, "tile frame table of %d x %d words runs past the chunk", tiles, frames);
        }
        auto* background = new CBackground();
        // The table takes ownership at once, so Background_FreeAll releases the record whatever
        // follows.
        s_backgrounds[i] = background;
        s_names[i] = name ? name : "";
        background->LoadFromEntry(entry, page, tileset);
    }
    return true;
}

bool BackgroundExists(int32_t index)
{
    return index >= 0 && size_t(index) < s_backgrounds.size() && s_backgrounds[size_t(index)] != nullptr;
}

CBackground* GetBackground(int32_t index)
{
    return index >= 0 && size_t(index) < s_backgrounds.size() ? s_backgrounds[size_t(index)] : nullptr;
}

CBackground* Background_Data(int32_t index)
{
    return GetBackground(index);
}

int32_t Background_Number()
{
    // Counts slots, empty ones included, so it is an upper bound for indices and not the number of
    // backgrounds.
    return int32_t(s_backgrounds.size());
}

int32_t Background_FindByName(const char* name)
{
    if (!name)
        return -1;
    for (size_t i = 0; i < s_backgrounds.size(); ++i)
        if (s_backgrounds[i] && s_names[i] == name)
            return int32_t(i);
    return -1;
}

const char* Background_GetName(int32_t index)
{
    // The pointer refers to the table's own string and is good only until the table is freed or
    // loaded again.
    return BackgroundExists(index) ? s_names[size_t(index)].c_str() : "<undefined>";
}
