#pragma once
// A font of 10-pixel glyphs on a 64 x 64 white page, current in the text state for one test.
#include "gfx_without_gl/Batch_Capture.h"
#include "support/Recording_Console.h"

#include "core/Console.h"
#include "core/Game_Data_Reader.h"
#include "draw/Font_Class.h"
#include "draw/Font_Main.h"
#include "draw/Text_State.h"
#include "gfx/Graphics_Primitive.h"
#include "gfx/Texture_Table.h"

#include <gtest/gtest.h>

#include <vector>

class TextFixture : public ::testing::Test
{
protected:
    int32_t fontIndex = -1;
    CFontTQ* font = nullptr;
    int page = -1;

    // Every letter, digit, space, '#' and '\' advances 10 and is 10 x 12; '!' advances 7; 'V'
    // moves 2 pixels left after 'A'.
    void SetUp() override
    {
        g_IsVersion2Data = true;
        std::vector<uint32_t> pixels(64 * 64, 0xFFFFFFFFu);
        page = TextureCreateFromMemory(64, 64, pixels.data(), uint32_t(pixels.size() * 4));
        font = new CFontTQ();
        font->m_ownedTPE = TexturePageEntry{4, 8, 50, 50, 0, 0, 50, 50, 50, 50, int16_t(page)};
        font->m_pTPE = &font->m_ownedTPE;
        std::vector<FontGlyph*> glyphs;
        for (uint32_t c = 32; c < 127; ++c) {
            const bool plain = c == ' ' || c == '#' || c == '\\' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                               (c >= 'a' && c <= 'z');
            if (!plain && c != '!')
                continue;
            FontGlyph* g = font->AddOwnedGlyph(c == 'V' ? 1 : 0);
            *g = FontGlyph{uint16_t(c), 2, 3, 10, 12, int16_t(c == '!' ? 7 : 10), 0, uint16_t(c == 'V' ? 1 : 0)};
            if (c == 'V')
                const_cast<FontKerning*>(g->Kerning())[0] = FontKerning{'A', -2};
            glyphs.push_back(g);
        }
        font->SetGlyphs(std::move(glyphs));
        font->m_valid = true;
        fontIndex = Font_Append(font);
        Text_SetFont(fontIndex);
        Text_SelectFont();
        SetDrawColour(0xFFFFFF);
        SetDrawAlpha(1.0f);
        g_CornerIdsEnabled = false;
        // A batch grows by submitting what it holds; start with room for every test's quads.
        StartCapture();
        AllocVerts(PRIM_TRIANGLELIST, nullptr, int32_t(sizeof(GR_Vertex24)), 600);
        StartCapture();
    }

    void TearDown() override
    {
        StartCapture();
        Text_Shutdown();
        Font_Shutdown();
        TexturesFreeAll();
        g_IsVersion2Data = true;
    }
};
