// The background table read from BGND.
#include "BackgroundsChunk.h"
#include "GameDataBuilder.h"
#include "TexturePagesChunk.h"

#include "gfx/Texture_Table.h"
#include "room/Background.h"
#include "room/Background.h"
#include "support/Game_Data_Load.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Builds a small game image in memory, loads it through the real loader and questions the global
// background table that results. Load puts the given backgrounds beside a single page entry, index
// 0, which a background may name as its picture. The image is kept in the fixture and so outlasts
// the call, while TearDown empties the table so that no test sees another's entries.
class BackgroundTest : public ::testing::Test {
protected:
    void TearDown() override { Background_FreeAll(); }

    LoadOutcome Load(std::vector<tools::BackgroundDef> backgrounds, bool version2 = true)
    {
        tools::GameDataBuilder game;
        game.Header().roomOrder = {};
        if (!version2)
            game.Header().version[0] = 1;
        // The smallest program for the image: it pushes a value and pops it again, leaving the
        // stack empty.
        game.AddAssembly(".code main\n    pushi.e 1\n    popz.i\n.globalinit main\n");
        // A 256 x 128 frame stored trimmed to 100 x 50 on the page.
        tools::TexturePageEntrySpec trimmed;
        trimmed.width = 100;
        trimmed.height = 50;
        trimmed.targetWidth = 100;
        trimmed.targetHeight = 50;
        trimmed.boundingWidth = 256;
        trimmed.boundingHeight = 128;
        game.AddChunk(std::make_unique<tools::TexturePageEntryChunk>(std::vector<tools::TexturePageEntrySpec>{trimmed}));
        game.AddChunk(std::make_unique<tools::BackgroundsChunk>(std::move(backgrounds)));
        m_image = game.Build();
        return LoadImage(m_image);
    }

    std::vector<uint8_t> m_image;
};

tools::BackgroundDef Named(const char* name)
{
    tools::BackgroundDef b;
    b.name = name;
    return b;
}

TEST_F(BackgroundTest, TableAnswersByIndexAndByExactName)
{
    tools::BackgroundDef sheet = Named("sheet");
    sheet.pageEntry = 0;
    sheet.tileWidth = 16;
    sheet.tileHeight = 8;
    sheet.columns = 4;
    sheet.framesPerTile = 2;
    sheet.tileCount = 3;
    // Needs more than 32 bits: a reader that kept only the low half would return 5.
    sheet.frameTime = 0x100000000LL + 5;
    // Two frames for each of three tiles, stored tile by tile, so frame f of tile t is at t * 2 +
    // f.
    sheet.frames = {0, 0, 1, 5, 2, 6};
    tools::BackgroundDef empty;
    // An absent entry still takes up index 1, so the ones after it keep their positions and the
    // table counts four.
    empty.present = false;
    tools::BackgroundDef oldStyle = Named("sheet");
    oldStyle.tilesetVersion = 1;
    oldStyle.tileWidth = 16;
    oldStyle.tileCount = 3;
    const LoadOutcome outcome = Load({sheet, empty, oldStyle, Named("Sheet")});
    ASSERT_TRUE(outcome.loaded) << outcome.error;

    EXPECT_EQ(Background_Number(), 4);
    EXPECT_FALSE(BackgroundExists(1));
    EXPECT_STREQ(Background_GetName(1), "<undefined>");
    EXPECT_STREQ(Background_GetName(9), "<undefined>");
    EXPECT_EQ(GetBackground(9), nullptr);
    // Entries 0 and 2 share this name, and the lowest index wins.
    EXPECT_EQ(Background_FindByName("sheet"), 0);
    EXPECT_EQ(Background_FindByName("Sheet"), 3);
    EXPECT_EQ(Background_FindByName("SHEET"), -1);

    const CBackground* b = GetBackground(0);
    ASSERT_NE(b, nullptr);
    // The size is the untrimmed frame's 256 x 128, not the 100 x 50 stored on the page.
    EXPECT_EQ(b->GetWidth(), 256);
    EXPECT_EQ(b->GetHeight(), 128);
    EXPECT_EQ(b->m_tileWidth, 16);
    EXPECT_EQ(b->m_tileCount, 3);
    EXPECT_EQ(b->m_frameTime, 0x100000005LL);
    // Tile 1, frame 1 is list position 3, which holds 5. Tile 3 below is past the last tile, 2,
    // and answers 0 instead of reading beyond the list.
    EXPECT_EQ(b->TileFrame(1, 1), 5u);
    EXPECT_EQ(b->TileFrame(2, 0), 2u);
    EXPECT_EQ(b->TileFrame(3, 0), 0u);
    const BackgroundImage image = b->GetTPE();
    ASSERT_NE(image.entry, nullptr);
    EXPECT_EQ(image.entry->boundingWidth, 256);
    // With a page entry already there, CreateTPE changes nothing, and the background does not own
    // an entry that belongs to the page table.
    GetBackground(0)->CreateTPE();
    EXPECT_EQ(b->GetTPE().entry, image.entry);
    EXPECT_FALSE(b->m_ownsTPE);

    // Tileset version 1: no tile grid; without a page entry there is no size and nothing to draw.
    const CBackground* old = GetBackground(2);
    EXPECT_EQ(old->m_tileWidth, 0);
    EXPECT_EQ(old->m_tileCount, 0);
    EXPECT_EQ(old->m_pFrames, nullptr);
    EXPECT_EQ(old->GetWidth(), 0);
    EXPECT_EQ(old->GetTPE().entry, nullptr);
    EXPECT_EQ(old->GetTPE().texture, -1);
    EXPECT_FALSE(old->DrawPart(0, 0, 1, 1, 0, 0, 1, 1, 0xFFFFFF, 1.0f));
}

TEST_F(BackgroundTest, OlderDataReadsNoTileGrid)
{
    tools::BackgroundDef sheet = Named("sheet");
    sheet.tileWidth = 16;
    sheet.tileCount = 3;
    ASSERT_TRUE(Load({sheet}, false).loaded);
    // The tile fields are in the definition, but the header's major version of 1 keeps them from
    // being read.
    EXPECT_EQ(GetBackground(0)->m_tileWidth, 0);
    EXPECT_EQ(GetBackground(0)->m_tileCount, 0);
}

TEST_F(BackgroundTest, LyingEntriesAreRefused)
{
    tools::BackgroundDef frames = Named("frames");
    // The product with 0x100 frames a tile is 2^36, which wraps to 0 in 32 bits and would pass for
    // an empty frame list.
    frames.tileCount = 0x10000000;
    frames.framesPerTile = 0x100;
    frames.frames = {1};
    tools::BackgroundDef negative = Named("negative");
    negative.tileCount = -1;
    negative.frames = {1};
    // Each entry is loaded alone, so the refusal of one cannot hide the acceptance of the other.
    for (const tools::BackgroundDef& b : {frames, negative}) {
        const LoadOutcome outcome = Load({b});
        EXPECT_FALSE(outcome.loaded) << b.name;
        EXPECT_NE(outcome.error.find("chunk BGND"), std::string::npos) << outcome.error;
    }
}

} // namespace
