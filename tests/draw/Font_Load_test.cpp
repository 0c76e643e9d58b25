// Fonts of the game data: both entry layouts, the glyphs and kerning pairs they hold, the table's
// add, delete and find rules, and damaged entries that must fail the load by name and offset.
#include "support/Game_Data_Load.h"
#include "support/Sample_Programs.h"
#include "game/Game_Data_Test_Util.h"

#include "FontsChunk.h"
#include "GameDataBuilder.h"
#include "TexturePagesChunk.h"
#include "draw/Font_Class.h"
#include "draw/Font_Main.h"
#include "gfx/Texture_Table.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Builds small game data images in memory, loads them through LoadImage and checks the global font
// table that results. SampleFont supplies the description that the tests use as it is or adjust,
// and BuildFonts turns a list of descriptions into the bytes of a whole file. Because the table is
// global, the fixture empties it after each test, and the test with many damaged images also
// empties it between its cases.
tools::FontSpec SampleFont()
{
    tools::FontSpec f;
    f.name = "fnt_main";
    f.face = "Sans";
    f.size = -14.5f;
    f.bold = true;
    f.first = 32;
    // Not zero, so a loader that read this byte as part of the first character would not come back
    // with 32.
    f.charset = 1;
    // A stored 3 is expected back as 2, while the older layout's test stores 0 and expects 0.
    f.antialiasByte = 3;
    f.last = 127;
    // Index into the page entry chunk that BuildFonts adds, whose single entry is number 0.
    f.pageEntry = 0;
    f.scaleX = 2;
    f.scaleY = 0.5f;
    f.ascenderOffset = 3;
    f.ascender = 11;
    // The tallest glyph, the box with 13, sets the line height; scaled by 0.5 that is 6.5, which
    // TextHeight cuts to 6. The box has to stay last, because the older layout's test removes it
    // with pop_back.
    f.glyphs = {
        {32, 0, 0, 4, 10, 4, 0, {}},
        {65, 4, 0, 8, 12, 9, 1, {}},
        {86, 12, 0, 8, 11, 8, 0, {{65, -2}, {86, 1}}},
        {0x25AF, 20, 0, 7, 13, 7, 0, {}},
    };
    return f;
}

// An empty optional becomes a table slot without a font, so list positions and font indices stay
// the same.
std::vector<uint8_t> BuildFonts(std::vector<std::optional<tools::FontSpec>> fonts, bool ascenderLayout)
{
    tools::GameDataBuilder game;
    game.AddAssembly(kSampleProgram);
    // The header version and the flag handed to FontChunk have to agree, so the older entry layout
    // always goes with version 16.
    if (!ascenderLayout)
        game.Header().bytecodeVersion = 16;
    // Fonts refer to a page entry, so one must exist; its x of 16 is what the test later reads
    // through m_pTPE.
    game.AddChunk(std::make_unique<tools::TexturePageEntryChunk>(
        std::vector<tools::TexturePageEntrySpec>{tools::TexturePageEntrySpec::Whole(0, 16, 32, 64, 64)}));
    game.AddChunk(std::make_unique<tools::FontChunk>(std::move(fonts), ascenderLayout));
    return game.Build();
}

class FontLoad : public ::testing::Test
{
protected:
    void TearDown() override { Font_Shutdown(); }
    std::vector<uint8_t> image;
};

TEST_F(FontLoad, AscenderLayoutReadsEveryField)
{
    // The empty slot comes first, so the sample font lands at index 1 and the total (2) differs
    // from the number present (1).
    image = BuildFonts({std::nullopt, SampleFont()}, true);
    LoadOutcome outcome = LoadImage(image);
    ASSERT_TRUE(outcome.loaded) << outcome.error;

    EXPECT_EQ(Font_Count(), 2);
    EXPECT_EQ(Font_CountPresent(), 1);
    EXPECT_EQ(FontGet(0), nullptr);
    EXPECT_STREQ(Font_GetName(0), "<undefined>");
    EXPECT_EQ(Font_Find("fnt_main"), 1);
    CFontTQ* font = FontGet(1);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->m_name, "Sans");
    EXPECT_FLOAT_EQ(font->m_size, 14.5f); // stored negative
    EXPECT_TRUE(font->m_bold);
    EXPECT_FALSE(font->m_italic);
    EXPECT_EQ(font->m_first, 32);         // the character set byte is not part of it
    EXPECT_EQ(font->m_antialias, 2);
    EXPECT_EQ(font->m_last, 127);
    EXPECT_FLOAT_EQ(font->m_scaleX, 2);
    EXPECT_FLOAT_EQ(font->m_scaleY, 0.5f);
    EXPECT_EQ(font->m_ascenderOffset, 3);
    EXPECT_EQ(font->m_ascender, 11);
    EXPECT_EQ(font->m_glyphCount, 4);
    EXPECT_EQ(font->m_lineHeight, 13);
    EXPECT_EQ(font->TextHeight(), 6);
    EXPECT_EQ(font->m_textureIndex, -1);
    ASSERT_NE(font->m_pTPE, nullptr);
    EXPECT_EQ(font->m_pTPE->x, 16);
    EXPECT_EQ(font->GetPageEntry(), reinterpret_cast<intptr_t>(font->m_pTPE));

    const FontGlyph* v = font->FindGlyph('V');
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->x, 12);
    EXPECT_EQ(v->shift, 8);
    EXPECT_EQ(CFontTQ::FindKerning(v, 'A'), -2);
    EXPECT_EQ(CFontTQ::FindKerning(v, 'V'), 1);
    // A pair that the glyph does not list gives 0 rather than an error.
    EXPECT_EQ(CFontTQ::FindKerning(v, 'B'), 0);
    EXPECT_EQ(font->GlyphShift('A'), 9);
    // Characters the font lacks fall back to the box.
    EXPECT_EQ(font->FindGlyph('Z')->ch, 0x25AF);
}

TEST_F(FontLoad, OlderLayoutHasIntegerSizeAndNoAscenders)
{
    tools::FontSpec f = SampleFont();
    f.size = -10;
    f.antialiasByte = 0;
    f.first = 33;
    // Drops the box glyph, which takes away the fallback for characters the font lacks.
    f.glyphs.pop_back();
    image = BuildFonts({f}, false);
    LoadOutcome outcome = LoadImage(image);
    ASSERT_TRUE(outcome.loaded) << outcome.error;

    CFontTQ* font = FontGet(0);
    ASSERT_NE(font, nullptr);
    EXPECT_FLOAT_EQ(font->m_size, 10);
    EXPECT_EQ(font->m_antialias, 0);
    EXPECT_EQ(font->m_first, 33);
    EXPECT_EQ(font->m_ascenderOffset, 0);
    EXPECT_EQ(font->m_ascender, 0);
    EXPECT_EQ(font->m_glyphCount, 3);
    EXPECT_EQ(CFontTQ::FindKerning(font->FindGlyph('V'), 'A'), -2);
    // Without the box a missing character has no glyph.
    EXPECT_EQ(font->FindGlyph('Z'), nullptr);
    EXPECT_EQ(font->GlyphShift('Z'), 0);
}

TEST_F(FontLoad, DeletedSlotsStayEmptyAndAddedFontsAppend)
{
    image = BuildFonts({SampleFont()}, true);
    ASSERT_TRUE(LoadImage(image).loaded);
    EXPECT_TRUE(Font_Delete(0));
    // The slot is already empty, so a second delete reports failure just as an index past the
    // table does.
    EXPECT_FALSE(Font_Delete(0));
    EXPECT_FALSE(Font_Delete(7));
    EXPECT_EQ(Font_Find("fnt_main"), -1);
    EXPECT_FALSE(FontExists(0));

    auto* made = new CFontTQ();
    made->m_valid = true;
    // The table takes the font over and gives it slot 1, even though slot 0 is free after the
    // delete.
    EXPECT_EQ(Font_Append(made), 1);
    EXPECT_STREQ(Font_GetName(1), "__newfont1");
    EXPECT_EQ(Font_Append(new CFontTQ()), -1); // invalid: destroyed, table unchanged
    EXPECT_EQ(Font_Count(), 2);
    EXPECT_EQ(Font_CountPresent(), 1);
}

// Each case damages one field of the first entry of a one-font chunk; the load must stop with a
// report naming FONT and the offset instead of reading outside the file.
struct Damage
{
    const char* what;
    size_t field;    // byte offset inside the entry (ascender layout), or past it for glyph fields
    bool inGlyph;    // the field is inside the first glyph record
    // For a glyph field only the low 16 bits are written, low byte first.
    uint32_t value;
    int width;       // 4 or 2 bytes
};

TEST_F(FontLoad, DamagedEntriesFailTheLoadByOffset)
{
    // The large values also probe the arithmetic: 0x40000000 glyph offsets of 4 bytes come to 2 to
    // the power 32, which wraps to 0 in 32 bits and would then seem to fit.
    const Damage cases[] = {
        {"entry offset past the chunk", 0, false, 0x7FFFFFF0, 4},
        {"name offset past the file", 0, false, 0x7FFFFFF0, 4},
        {"face offset past the file", 4, false, 0xFFFFFFFF, 4},
        {"page entry past the file", 28, false, 0x7FFFFFF0, 4},
        {"page entry at an odd offset", 28, false, 1, 4},
        {"glyph count past the chunk", 48, false, 0x40000000, 4},
        {"glyph offset past the chunk", 52, false, 0x7FFFFFF0, 4},
        {"glyph offset of zero", 52, false, 0, 4},
        {"glyph offset odd", 52, false, 0, 4},
        {"kerning count past the chunk", 14, true, 0xFFFF, 2},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        // Built afresh for each case so that damage does not add up.
        image = BuildFonts({SampleFont()}, true);
        const size_t payload = ChunkPayload(image, "FONT");
        ASSERT_NE(payload, 0u);
        // The first entry's offset sits one word into the payload. It and the glyph offset at
        // entry + 52 count from the start of the file, so both index the image directly.
        const uint32_t entry = WordAt(image, payload + 4);
        const uint32_t glyph = WordAt(image, entry + 52);
        // The text also selects what is damaged: the first two cases hold the same numbers, yet
        // one changes the chunk's offset word and the other the entry's first word. Rewording
        // either text compared here sends its case down another branch.
        const std::string name = d.what;
        if (name == "entry offset past the chunk")
            SetWord(image, payload + 4, d.value);
        else if (name == "glyph offset odd")
            SetWord(image, entry + 52, glyph + 1);
        else if (d.inGlyph)
            image[glyph + d.field] = uint8_t(d.value), image[glyph + d.field + 1] = uint8_t(d.value >> 8);
        else
            SetWord(image, entry + d.field, d.value);
        LoadOutcome outcome = LoadImage(image);
        EXPECT_FALSE(outcome.loaded);
        EXPECT_NE(outcome.error.find("chunk FONT at offset"), std::string::npos) << outcome.error;
        // TearDown runs once for the whole test, so each case has to empty the table itself.
        Font_Shutdown();
    }
}

} // namespace
