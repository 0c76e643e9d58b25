#include "draw/Font_Default.h"

#include "draw/Font_Class.h"
#include "game/Debug_Text.h"
#include "gfx/Debug_Font.h"
#include "gfx/Texture_Table.h"
#include "gfx/Embedded_Blocks.h"

CFontTQ* Font_MakeDebug()
{
    auto* font = new CFontTQ();
    font->m_name = "debug";
    font->m_size = 10;
    font->m_first = DEBUG_FONT_FIRST_CODE;
    font->m_last = DEBUG_FONT_LAST_CODE;
    font->m_antialias = 3;
    font->m_texelBias = 0.5f;
    if (g_pDebugFontTexture == nullptr)
        g_pDebugFontTexture = LoadEmbeddedBlock(EMBEDDED_BLOCK_DEBUG_FONT);
    const int texture = g_pDebugFontTexture != nullptr
                            ? TextureAddExisting(g_pDebugFontTexture, DEBUG_FONT_WIDTH, DEBUG_FONT_HEIGHT)
                            : -1;
    font->m_ownedTPE = TexturePageEntry{0, 0, DEBUG_FONT_WIDTH, DEBUG_FONT_HEIGHT, 0, 0, DEBUG_FONT_WIDTH,
                                        DEBUG_FONT_HEIGHT, DEBUG_FONT_WIDTH, DEBUG_FONT_HEIGHT, int16_t(texture)};
    font->m_pTPE = &font->m_ownedTPE;
    std::vector<FontGlyph*> glyphs;
    for (int code = DEBUG_FONT_FIRST_CODE; code <= DEBUG_FONT_LAST_CODE; ++code) {
        const DebugFontGlyph* g = DebugFont_Glyph(code);
        FontGlyph* glyph = font->AddOwnedGlyph(0);
        *glyph = FontGlyph{uint16_t(code), g->x, g->y, g->width, g->height, g->width, 0, 0};
        glyphs.push_back(glyph);
    }
    font->SetGlyphs(std::move(glyphs));
    font->m_valid = true;
    return font;
}

CFontTQ* Font_MakeDefault()
{
    // STAND-IN: game data of version 2 draws with its own built-in font once its page is made at
    // build time; until then it draws with the "debug" font.
    return Font_MakeDebug();
}

void Font_ForgetDefaultPage()
{
    g_pDebugFontTexture = nullptr;
}
