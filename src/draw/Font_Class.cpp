/*
 * Loads a font's metrics and glyph records from the game data, then answers character and kerning
 * lookups on them. LoadFromChunk resets the object, checks the glyph records against the chunk and
 * hands them to SetGlyphs, which fills the shortcut slots for characters below 128 and the line
 * height. FindGlyph goes through Search to a slot, then through Cached to the record, placing it
 * in the glyph cache if needed. Lookups rely on ascending character order; nothing here sorts.
 */
#include "draw/Font_Class.h"

#include "draw/Glyph_Cache.h"
#include "core/Game_Data_Reader.h"
#include "game/Debug_Timing.h"
#include "core/Little_Endian.h"
#include "gfx/Texture_Pages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Entries of bytecode version 17 and later carry the ascender fields.
constexpr int kAscenderLayoutVersion = 17;
constexpr size_t kGlyphHeader = 16;
constexpr size_t kKerningPair = 4;

float FloatBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

} // namespace

CFontTQ::CFontTQ()
{
    // m_lowSlots has no initialiser of its own, so a new font must pass through Clear before its
    // first lookup.
    Clear();
}

CFontTQ::~CFontTQ()
{
    Clear();
}

void CFontTQ::ReleaseTexture()
{
    if (m_pCache)
        m_pCache->ReleaseTexture();
    m_textureIndex = -1;
}

void CFontTQ::Clear()
{
    m_pCache.reset();
    m_cells.clear();
    m_name.clear();
    m_pTPE = nullptr;
    m_ownedTPE = {};
    m_glyphs.clear();
    m_lowSlots.fill(-1);
    m_ownedGlyphs.clear();
    m_fileData.clear();
    m_size = 12;
    m_ascenderOffset = 0;
    m_ascender = 0;
    m_antialias = 0;
    m_first = 32;
    m_last = 128;
    m_spriteIndex = -1;
    m_lineHeight = 0;
    m_textureIndex = -1;
    m_glyphCount = 0;
    m_scaleX = 1;
    m_scaleY = 1;
    m_texelBias = 0;
    m_bold = false;
    m_italic = false;
    m_valid = false;
}

bool CFontTQ::LoadFromChunk(const ChunkReader& chunk, uint32_t entry, int bytecodeVersion)
{
    Clear();
    const bool ascenders = bytecodeVersion >= kAscenderLayoutVersion;
    const size_t fixed = ascenders ? 48 : 40;
    if (!chunk.Need(entry, fixed + 4, "font entry"))
        return false;
    const uint8_t* p = chunk.base + entry;
    auto word = [p](size_t at) { return ReadU32LE(p + at); };

    const char* face = nullptr;
    if (!chunk.Text(word(4), face, "font face name"))
        return false;
    const uint32_t pageOffset = word(28);
    if (pageOffset != 0) {
        m_pTPE = TexturePageEntryAt(chunk.base, chunk.fileSize, pageOffset);
        if (m_pTPE == nullptr)
            return chunk.Fail(entry + 28, "font page entry offset %u is outside the file", pageOffset);
    }
    // The newer layout stores float bits, the older a signed integer; the sign is dropped, so -12
    // becomes 12.
    m_size = ascenders ? std::fabs(FloatBits(word(8))) : std::fabs(float(int32_t(word(8))));
    m_bold = word(12) != 0;
    m_italic = word(16) != 0;
    const uint32_t range = word(20);
    m_first = int32_t(range & 0xFFFF);
    // The top byte holds the antialias level plus one: 0x04000020 gives level 3 and first
    // character 32, while a zero byte keeps the 0 set by Clear.
    if ((range >> 24) != 0)
        m_antialias = int32_t(range >> 24) - 1;
    m_last = int32_t(word(24));
    m_scaleX = FloatBits(word(32));
    m_scaleY = FloatBits(word(36));
    if (ascenders) {
        m_ascenderOffset = int32_t(word(40));
        m_ascender = int32_t(word(44));
    }
    m_name = face != nullptr ? face : "";

    uint32_t count = 0;
    const uint8_t* offsets = nullptr;
    if (!chunk.WordTable(entry + fixed, count, offsets, "font glyph list"))
        return false;
    std::vector<FontGlyph*> glyphs;
    glyphs.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = size_t(offsets - chunk.base) + 4 * size_t(i);
        const uint32_t offset = ReadU32LE(offsets + 4 * size_t(i));
        // Glyphs are read in place, so they must be 2-byte aligned as well as inside the chunk.
        if ((offset & 1) != 0 || !chunk.Holds(offset, kGlyphHeader))
            return chunk.Fail(at, "font glyph offset %u is outside the chunk", offset);
        // The pair count can be read only because the header check passed; 2 pairs need 16 + 8 =
        // 24 bytes in the chunk.
        const uint32_t pairs = uint32_t(chunk.base[offset + 14]) | uint32_t(chunk.base[offset + 15]) << 8;
        if (!chunk.Holds(offset, kGlyphHeader + kKerningPair * pairs))
            return chunk.Fail(offset + 14, "font glyph's %u kerning pairs run past the chunk", pairs);
        glyphs.push_back(reinterpret_cast<FontGlyph*>(chunk.base + offset));
    }
    // Reached only when every record has passed, so a damaged entry leaves the table empty and
    // m_valid false.
    SetGlyphs(std::move(glyphs));
    m_valid = true;
    return true;
}

void CFontTQ::SetGlyphs(std::vector<FontGlyph*> glyphs)
{
    m_glyphs = std::move(glyphs);
    m_glyphCount = int32_t(m_glyphs.size());
    for (uint32_t c = 0; c < m_lowSlots.size(); ++c)
        m_lowSlots[c] = int16_t(BinarySearch(c));
    m_lineHeight = 0;
    for (const FontGlyph* g : m_glyphs)
        m_lineHeight = std::max<int32_t>(m_lineHeight, g->h);
}

int32_t CFontTQ::Search(uint32_t ch) const
{
    return ch < m_lowSlots.size() ? m_lowSlots[ch] : BinarySearch(ch);
}

int32_t CFontTQ::BinarySearch(uint32_t ch) const
{
    // The slot lies in [lo, hi). With characters 32, 65 and 97, a search for 97 tries slot 1,
    // moves lo to 2 and finds it there.
    size_t lo = 0;
    size_t hi = m_glyphs.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        const uint32_t at = m_glyphs[mid]->ch;
        if (at == ch)
            return int32_t(mid);
        if (at < ch)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

FontGlyph* CFontTQ::Cached(int32_t slot)
{
    FontGlyph* glyph = m_glyphs[size_t(slot)];
    if (!m_pCache)
        return glyph;
    // Both coordinates at -1 mark a glyph with no place in the cache. m_cells is indexed by glyph
    // slot and SetGlyphs does not size it, so whoever sets up the cache must.
    if (glyph->x == -1 && glyph->y == -1)
        m_cells[size_t(slot)] = m_pCache->Place(glyph, g_DrawnFrameCount, m_antialias != 0);
    // The use stamp is given only while the cell still names this glyph.
    if (m_cells[size_t(slot)] != nullptr && m_cells[size_t(slot)]->glyph == glyph)
        m_cells[size_t(slot)]->lastUse = g_DrawnFrameCount;
    return glyph;
}

FontGlyph* CFontTQ::FindGlyph(uint32_t ch)
{
    int32_t slot = Search(ch);
    if (slot < 0 && ch != kMissingGlyph)
        slot = Search(kMissingGlyph);
    return slot >= 0 ? Cached(slot) : nullptr;
}

int32_t CFontTQ::GlyphShift(uint32_t ch)
{
    const FontGlyph* glyph = FindGlyph(ch);
    return glyph != nullptr ? glyph->shift : 0;
}

int32_t CFontTQ::FindKerning(const FontGlyph* glyph, uint32_t previous)
{
    const FontKerning* pairs = glyph->Kerning();
    size_t lo = 0;
    size_t hi = glyph->kerningCount;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        // Stored signed but compared as 0 to 65535: 0xAC00 is held as -21504 and would otherwise
        // break the ascending order.
        const uint32_t other = uint16_t(pairs[mid].other);
        if (other == previous)
            return pairs[mid].amount;
        if (other < previous)
            lo = mid + 1;
        else
            hi = mid;
    }
    return 0;
}

intptr_t CFontTQ::GetPageEntry() const
{
    // One integer carries either an address or an index, -1 when the font has neither.
    if (m_pTPE != nullptr)
        return reinterpret_cast<intptr_t>(m_pTPE);
    return m_textureIndex;
}
