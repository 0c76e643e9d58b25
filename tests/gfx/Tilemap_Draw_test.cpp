// Tile maps and single tiles written into the vertex batch: what is culled, what is skipped, how
// the batch is asked for vertices, and which image tile a word and frame select.
#include "Gfx_Fixture.h"
#include "support/Game_Data_Load.h"
#include "support/Image_Fixtures.h"
#include "support/Recording_Console.h"
#include "support/Registered_Builtin.h"
#include "support/TempDir.h"

#include "BackgroundsChunk.h"
#include "GameDataBuilder.h"
#include "TexturePagesChunk.h"

#include "gfx/Texture_Pages.h"

#include "gfx/Graphics_Primitive.h"
#include "gfx/Graphics_Vertex.h"
#include "gfx/Texture_Table.h"
#include "room/Background.h"
#include "room/Layer.h"
#include "room/Room_Draw.h"
#include "vm/Code_Function.h"
#include "vm/RuntimeError.h"

#include <cstdlib>
#include <fstream>

namespace {

class TilemapDraw : public GfxTest
{
public:
    void SetUp() override
    {
        GfxTest::SetUp();
        // A white 64 x 32 sheet of 8 x 8 tiles in 8 columns, read as tileset 0 from built game
        // data; tile t of 4 shows images 4t+1 .. 4t+4 over its 4 frames (tile 0: nothing, then
        // 2 .. 4; tile 1's frame 1 shows nothing), so the images tell the entries apart.
        PngSpec spec;
        spec.width = 64;
        spec.height = 32;
        spec.colourType = 6;
        spec.samples.assign(size_t(64) * 32 * 4, 255);
        const std::vector<uint8_t> png = EncodePng(spec);
        const std::filesystem::path path = m_dir.Path() / "sheet.png";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        tools::GameDataBuilder game;
        game.AddChunk(std::make_unique<tools::TexturePageChunk>(std::vector<tools::TexturePage>{tools::TexturePage::FromFile(path)}));
        game.AddChunk(std::make_unique<tools::TexturePageEntryChunk>(
            std::vector<tools::TexturePageEntrySpec>{tools::TexturePageEntrySpec::Whole(0, 0, 0, 64, 32)}));
        tools::BackgroundDef sheet;
        sheet.name = "sheet";
        sheet.pageEntry = 0;
        sheet.tileWidth = sheet.tileHeight = 8;
        sheet.columns = 8;
        sheet.framesPerTile = 4;
        sheet.tileCount = 4;
        for (uint32_t i = 0; i < 16; ++i)
            sheet.frames.push_back(i == 0 || i == 5 ? 0 : i + 1);
        game.AddChunk(std::make_unique<tools::BackgroundsChunk>(std::vector<tools::BackgroundDef>{sheet}));
        m_image = game.Build();
        const LoadOutcome outcome = LoadImage(m_image);
        ASSERT_TRUE(outcome.loaded) << outcome.error;
        ASSERT_TRUE(BackgroundExists(0));
        m_tileset = GetBackground(0);
        FlushVerts();
        // The batch keeps the largest buffer an earlier draw grew it to; counts of vertices left in
        // the batch below are those of a batch at its first size.
        std::free(g_VertexBatch.buffer);
        g_VertexBatch.buffer = nullptr;
        g_VertexBatch.bufferSize = 0;
        g_VertexBatch.capacity = 0;
    }

    void TearDown() override
    {
        FlushVerts();
        g_TilemapGlobalMask = TILE_MASK_DEFAULT;
        Background_Shutdown();
        TexturePages_Free();
        GfxTest::TearDown();
    }

    // A tilemap element of tileset 0 over the cells (width x height, row by row).
    static CLayerTilemapElement Map(std::vector<uint32_t>& cells, int32_t width, int32_t height)
    {
        CLayerTilemapElement map;
        map.m_backgroundIndex = 0;
        map.m_mapWidth = width;
        map.m_mapHeight = height;
        map.m_pTiles = cells.data();
        return map;
    }

    // Vertices the tilemap adds when drawn on the layer over the bounds, and AllocVerts calls.
    static int Drawn(CLayerTilemapElement& map, CLayer& layer, GR_Bounds bounds, int* allocations = nullptr)
    {
        FlushVerts();
        const int32_t calls = g_AllocVertsCount;
        DrawTilemap(bounds, &layer, &map, 0.0f, 0.0f, 0.0f);
        const int used = g_VertexBatch.used;
        if (allocations)
            *allocations = g_AllocVertsCount - calls;
        FlushVerts();
        return used;
    }

    // The image tile a quad's top-left vertex samples, from its texture coordinates.
    static int ImageOf(const GR_Vertex24& topLeft)
    {
        const int column = int(topLeft.u * 64.0f + 0.5f) / 8;
        const int row = int(topLeft.v * 32.0f + 0.5f) / 8;
        return row * 8 + column;
    }

    TempDir m_dir;
    std::vector<uint8_t> m_image;
    CBackground* m_tileset = nullptr;
};

TEST_F(TilemapDraw, SingleTilesTakeTheirFrameFromTheTileFrameTable)
{
    struct Case
    {
        const char* name;
        uint32_t word;
        int32_t frame;
        int image; // -1: nothing drawn
    };
    const Case cases[] = {
        {"frame 7 of 4 frames per tile is frame 3", 1, 7, 8},
        {"frame 0", 2, 0, 9},
        // A negative frame counts back from the tile's first entry: tile 2, frame -1 is tile 1's last.
        {"frame -1", 2, -1, 8},
        {"index 0 draws nothing", 0, 0, -1},
        {"an entry of image 0 draws nothing", 1, 1, -1},
        {"an index past the table draws nothing", 4, 0, -1},
        {"bit 31 is ignored by the batched path", 0x80000001u, 2, 7},
    };
    for (const Case& c : cases) {
        FlushVerts();
        DrawTile(GR_Bounds{0, 0, 64, 64}, m_tileset, c.word, c.frame, 10.0f, 20.0f, 5.0f);
        if (c.image < 0) {
            EXPECT_EQ(g_VertexBatch.used, 0) << c.name;
            continue;
        }
        ASSERT_EQ(g_VertexBatch.used, 6) << c.name;
        const auto* v = reinterpret_cast<const GR_Vertex24*>(g_VertexBatch.buffer);
        EXPECT_EQ(ImageOf(v[0]), c.image) << c.name;
        EXPECT_EQ(v[0].x, 10.0f);
        EXPECT_EQ(v[5].y, 28.0f);
        EXPECT_EQ(v[0].z, 5.0f);
    }
    FlushVerts();
}

TEST_F(TilemapDraw, TilesetsThatCannotPlaceATileDrawNothing)
{
    struct Case
    {
        const char* name;
        void (*spoil)(CBackground&);
    };
    const Case cases[] = {
        {"no frames per tile", [](CBackground& t) { t.m_framesPerTile = 0; }},
        {"no tile width", [](CBackground& t) { t.m_tileWidth = 0; }},
        {"negative tile height", [](CBackground& t) { t.m_tileHeight = -8; }},
        {"no columns", [](CBackground& t) { t.m_tileColumns = 0; }},
        {"no tile frame table", [](CBackground& t) { t.m_pFrames = nullptr; }},
        {"no tiles", [](CBackground& t) { t.m_tileCount = 0; }},
    };
    for (const Case& c : cases) {
        CBackground spoilt;
        spoilt.m_pTPE = m_tileset->m_pTPE;
        spoilt.m_width = 64;
        spoilt.m_height = 32;
        spoilt.m_tileWidth = spoilt.m_tileHeight = 8;
        spoilt.m_tileColumns = 8;
        spoilt.m_framesPerTile = 4;
        spoilt.m_tileCount = 4;
        spoilt.m_pFrames = m_tileset->m_pFrames;
        c.spoil(spoilt);
        FlushVerts();
        DrawTile(GR_Bounds{0, 0, 64, 64}, &spoilt, 1, 7, 0.0f, 0.0f, 0.0f);
        EXPECT_EQ(g_VertexBatch.used, 0) << c.name;
        spoilt.m_pTPE = nullptr;
        spoilt.m_pFrames = nullptr;
    }
}

TEST_F(TilemapDraw, CellsMasksAndCullingDecideWhichTilesAreWritten)
{
    CLayer layer;
    const GR_Bounds all{0, 0, 1000, 1000};
    std::vector<uint32_t> empty(16, 0);
    CLayerTilemapElement emptyMap = Map(empty, 4, 4);
    EXPECT_EQ(Drawn(emptyMap, layer, all), 0) << "cells of 0";

    std::vector<uint32_t> full(16, 1);
    CLayerTilemapElement fullMap = Map(full, 4, 4);
    EXPECT_EQ(Drawn(fullMap, layer, all), 16 * 6);
    fullMap.m_tileMask = 0;
    EXPECT_EQ(Drawn(fullMap, layer, all), 0) << "the tilemap's mask 0";
    fullMap.m_tileMask = TILE_MASK_DEFAULT;
    g_TilemapGlobalMask = 0;
    EXPECT_EQ(Drawn(fullMap, layer, all), 0) << "the global mask 0";
    g_TilemapGlobalMask = TILE_MASK_DEFAULT;

    // Words whose entry lies outside the tile frame table, directly or through a frame past the
    // tile's own, draw nothing; a frame past a tile's own inside the table draws that entry.
    std::vector<uint32_t> outside = {4, 0x7FFFF, 3, 0};
    CLayerTilemapElement outsideMap = Map(outside, 4, 1);
    EXPECT_EQ(Drawn(outsideMap, layer, all), 6) << "only tile 3 lies inside the table";
    outsideMap.m_frame = 4.0f;
    EXPECT_EQ(Drawn(outsideMap, layer, all), 0) << "tile 3 at frame 4 is past the table";
    outsideMap.m_frame = 0.0f;

    // Scrolled so that its last two columns are visible: at most two tiles a row.
    std::vector<uint32_t> wide(size_t(100) * 4, 1);
    CLayerTilemapElement wideMap = Map(wide, 100, 4);
    layer.m_xoffset = -784.0f;
    EXPECT_EQ(Drawn(wideMap, layer, GR_Bounds{0, 0, 16, 32}), 4 * 2 * 6);
    // The layer offset moves the map; the culling follows the moved map.
    layer.m_xoffset = 0.0f;
    EXPECT_EQ(Drawn(wideMap, layer, GR_Bounds{0, 0, 16, 32}), 4 * 3 * 6);
}

TEST_F(TilemapDraw, ALargeMapAsksTheBatchOnceForEveryFullAllocation)
{
    CLayer layer;
    std::vector<uint32_t> cells(size_t(100) * 100, 1);
    CLayerTilemapElement map = Map(cells, 100, 100);
    int allocations = 0;
    EXPECT_EQ(Drawn(map, layer, GR_Bounds{0, 0, 800, 800}, &allocations), 10000 * 6 % (GetMaxBatchVerts() / 6 * 6));
    EXPECT_EQ(GetMaxBatchVerts() / 6, 2730);
    EXPECT_EQ(allocations, 4) << "10000 tiles in allocations of 2730";
    // Empty cells between drawn ones cost no allocation of their own, and what a last allocation
    // did not use is given back.
    for (size_t i = 0; i < cells.size(); i += 2)
        cells[i] = 0;
    EXPECT_EQ(Drawn(map, layer, GR_Bounds{0, 0, 800, 800}, &allocations), 5000 * 6 - 2730 * 6);
    EXPECT_EQ(allocations, 2);
}

// Calls a built-in by name as a script would, with number arguments and no calling instance.
void CallBuiltin(const char* name, const std::vector<double>& values)
{
    std::vector<RValue> args(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        RValue_SetReal(&args[i], values[i]);
    const RValue result = CallRegistered(name, args.data(), int(args.size()));
    EXPECT_EQ(RValue_Kind(&result), VALUE_REAL);
    EXPECT_EQ(result.val, -1.0) << name;
}

TEST_F(TilemapDraw, DrawTileAndDrawTilemapReportWhatTheyCannotDraw)
{
    RecordingConsole console;
    CallBuiltin("draw_tile", {0, 4, 0, 0, 0});
    CallBuiltin("draw_tile", {7, 1, 0, 0, 0});
    CallBuiltin("draw_tilemap", {12345, 0, 0});
    EXPECT_EQ(console.text, "draw_tile() - tile index outside tile set count\n"
                            "draw_tile() - couldn't find specified tilemap\n"
                            "draw_tilemap() - couldn't find specified tilemap\n");
    EXPECT_EQ(g_VertexBatch.used, 0);
    EXPECT_THROW(CallBuiltin("draw_tile", {0, 1, 7, 10}), ZqTQLException);

    // Without a calling instance the tile stands at the drawing depth truncated toward zero.
    SetDrawDepth(-12.75f);
    CallBuiltin("draw_tile", {0, 1, 7, 10, 20});
    ASSERT_EQ(g_VertexBatch.used, 6);
    const auto* v = reinterpret_cast<const GR_Vertex24*>(g_VertexBatch.buffer);
    EXPECT_EQ(ImageOf(v[0]), 8);
    EXPECT_EQ(v[0].x, 10.0f);
    EXPECT_EQ(v[0].y, 20.0f);
    EXPECT_EQ(v[0].z, -12.0f);
    SetDrawDepth(0.0f);
}

} // namespace
