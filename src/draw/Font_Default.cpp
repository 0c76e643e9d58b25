/*
 * Builds the built-in fonts, one from the debug glyph page and one from a default font record,
 * chosen by the game data version. Both paths fill a new CFontTQ, give it a page entry spanning
 * its whole texture, copy the glyphs into blocks the font owns, and mark it valid after SetGlyphs.
 * The caller receives a heap object to delete.
 */
#include "draw/Font_Default.h"

#include "draw/Font_Class.h"
#include "draw/Font_Default_Record.h"
#include "game/Debug_Text.h"
#include "core/Game_Data_Reader.h"
#include "gfx/Debug_Font.h"
#include "gfx/Texture_Table.h"
#include "gfx/Embedded_Blocks.h"

#include <algorithm>
#include <vector>

CFontTQ* Font_MakeDebug()
{
    auto* font = new CFontTQ();
    font->m_name = "debug";
    font->m_size = 10;
    font->m_first = DEBUG_FONT_FIRST_CODE;
    font->m_last = DEBUG_FONT_LAST_CODE;
    font->m_antialias = 3;
    font->m_texelBias = 0.5f;
    // The loaded texture is kept in this global, so later debug fonts skip the load.
    if (g_pDebugFontTexture == nullptr)
        g_pDebugFontTexture = LoadEmbeddedBlock(EMBEDDED_BLOCK_DEBUG_FONT);
    const int texture = g_pDebugFontTexture != nullptr
                            ? TextureAddExisting(g_pDebugFontTexture, DEBUG_FONT_WIDTH, DEBUG_FONT_HEIGHT)
                            : -1;
    font->m_ownedTPE = TexturePageEntry{0, 0, DEBUG_FONT_WIDTH, DEBUG_FONT_HEIGHT, 0, 0, DEBUG_FONT_WIDTH,
                                        DEBUG_FONT_HEIGHT, DEBUG_FONT_WIDTH, DEBUG_FONT_HEIGHT, int16_t(texture)};
    font->m_pTPE = &font->m_ownedTPE;
    std::vector<FontGlyph*> glyphs;
    // Ascending codes give the order CFontTQ's binary search needs.
    for (int code = DEBUG_FONT_FIRST_CODE; code <= DEBUG_FONT_LAST_CODE; ++code) {
        const DebugFontGlyph* g = DebugFont_Glyph(code);
        // The pointer stays good as more glyphs are added, since growing the list moves each
        // block's vector and not its heap storage.
        FontGlyph* glyph = font->AddOwnedGlyph(0);
        *glyph = FontGlyph{uint16_t(code), g->x, g->y, g->width, g->height, g->width, 0, 0};
        glyphs.push_back(glyph);
    }
    font->SetGlyphs(std::move(glyphs));
    font->m_valid = true;
    return font;
}

namespace {

CFontTQ* MakeFromRecord(const DefaultFontRecord& record)
{
    auto* font = new CFontTQ();
    font->m_name = record.faceName;
    font->m_size = float(record.size);
    font->m_bold = record.bold != 0;
    font->m_italic = record.italic != 0;
    font->m_first = int32_t(record.range & 0xFFFF);
    if ((record.range >> 24) != 0)
        font->m_antialias = int32_t(record.range >> 24) - 1;
    font->m_last = record.last;
    font->m_scaleX = record.scaleX;
    font->m_scaleY = record.scaleY;
    const int texture = TextureCreateFromBlob(record.page, record.pageSize);
    const TextureEntry* entry = TextureGetEntry(texture);
    const int16_t w = entry != nullptr ? entry->width : 0;
    const int16_t h = entry != nullptr ? entry->height : 0;
    font->m_ownedTPE = TexturePageEntry{0, 0, w, h, 0, 0, w, h, w, h, int16_t(texture)};
    font->m_pTPE = &font->m_ownedTPE;
    std::vector<FontGlyph*> glyphs;
    // The records must already ascend by character, as neither this loop nor SetGlyphs sorts them.
    for (int32_t i = 0; i < record.glyphCount; ++i) {
        const DefaultFontGlyph& g = record.glyphs[i];
        FontGlyph* glyph = font->AddOwnedGlyph(g.kerningCount);
        *glyph = FontGlyph{g.ch, g.x, g.y, g.w, g.h, g.shift, g.offset, g.kerningCount};
        // The pairs go straight after the 16-byte record, in the room AddOwnedGlyph reserved from
        // the same count.
        std::copy(g.kerning, g.kerning + g.kerningCount, const_cast<FontKerning*>(glyph->Kerning()));
        glyphs.push_back(glyph);
    }
    font->SetGlyphs(std::move(glyphs));
    font->m_valid = true;
    return font;
}

} // namespace

CFontTQ* Font_MakeDefault()
{
    return g_IsVersion2Data ? MakeFromRecord(g_DefaultFontRecord) : Font_MakeDebug();
}

void Font_ForgetDefaultPage()
{
    // Only the pointer is dropped, nothing is freed here; the next debug font loads the block
    // again.
    g_pDebugFontTexture = nullptr;
}
