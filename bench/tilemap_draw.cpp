// A tile map drawn through a 1920 x 1080 view: a 4096 x 4096 map against a 256 x 256 one (the
// cost must follow the visible cells, not the map), and both against the same quads written
// straight into the batch. Quads go to a small offscreen window, so the rasteriser's share stays
// small and the figures show the work of writing the tiles.
#include "game/Runner_Form.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Vertex.h"
#include "gfx/Texture_Table.h"
#include "gfx/Vertex_Builder.h"
#include "platform/gpu/GL_Api.h"
#include "platform/window/Main_Window.h"
#include "shell/Window_Main.h"
#include "room/Background.h"
#include "room/Layer.h"
#include "room/Room_Draw.h"
#include "room/Room_Views.h"
#include "vm/Variable_Builtin.h"
#include "vm/Code_Function.h"

#include "BackgroundsChunk.h"
#include "GameDataBuilder.h"
#include "TexturePagesChunk.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr int kWindow = 256;
constexpr int kTile = 16;
const GR_Bounds kView{0.0f, 0.0f, 1920.0f, 1080.0f};

// "RAW " page: the four-byte tag, width, height, pixel format 0, then RGBA rows.
std::vector<uint8_t> RawPage(int width, int height)
{
    std::vector<uint8_t> blob = {'R', 'A', 'W', ' '};
    for (int v : {width, height, 0})
        for (int shift = 0; shift < 32; shift += 8)
            blob.push_back(uint8_t(v >> shift));
    blob.resize(blob.size() + size_t(width) * height * 4, 0xC0);
    return blob;
}

// The renderer and tileset 0 (16 x 16 tiles, 16 to a row of a 256 x 256 page), made once.
bool Start()
{
    static bool started = false, ok = false;
    static std::vector<uint8_t> image;
    if (started)
        return ok;
    started = true;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    CreateMainWindow(kWindow, kWindow);
    if (!g_hMainWindow || !GR_D3D_Init(g_hMainWindow, kWindow, kWindow, 0) || !BeginFrame())
        return false;
    tools::GameDataBuilder game;
    tools::TexturePage page;
    page.blob = RawPage(256, 256);
    game.AddChunk(std::make_unique<tools::TexturePageChunk>(std::vector<tools::TexturePage>{page}));
    game.AddChunk(std::make_unique<tools::TexturePageEntryChunk>(
        std::vector<tools::TexturePageEntrySpec>{tools::TexturePageEntrySpec::Whole(0, 0, 0, 256, 256)}));
    tools::BackgroundDef sheet;
    sheet.name = "sheet";
    sheet.pageEntry = 0;
    sheet.tileWidth = sheet.tileHeight = kTile;
    sheet.columns = 16;
    sheet.tileCount = 256;
    game.AddChunk(std::make_unique<tools::BackgroundsChunk>(std::vector<tools::BackgroundDef>{sheet}));
    image = game.Build();
    Function_Clear();
    InitBuiltinVariables();
    RegisterCameraFunctions();
    ok = LoadChunkHeaders(image.data(), image.size()) && ProcessChunks(image.data(), image.size()) &&
         BackgroundExists(0);
    return ok;
}

// A map of side n whose cells cycle through the 255 drawn tiles, with every orientation.
std::vector<uint32_t>& Cells(int n)
{
    static std::vector<uint32_t> small, large;
    std::vector<uint32_t>& cells = n == 256 ? small : large;
    if (cells.empty()) {
        cells.resize(size_t(n) * size_t(n));
        for (size_t i = 0; i < cells.size(); ++i)
            cells[i] = uint32_t(1 + i % 255) | uint32_t(i % 8) << 28;
    }
    return cells;
}

void EndBatch()
{
    FlushVerts();
    BatchEndFrame();
    g_GL.Finish();
}

void BM_DrawTilemap(benchmark::State& state)
{
    if (!Start()) {
        state.SkipWithError("no GL context or tileset");
        return;
    }
    const int n = int(state.range(0));
    CLayerTilemapElement map;
    map.m_backgroundIndex = 0;
    map.m_mapWidth = map.m_mapHeight = n;
    map.m_pTiles = Cells(n).data();
    CLayer layer;
    for (auto _ : state) {
        DrawTilemap(kView, &layer, &map, 0.0f, 0.0f, 0.0f);
        EndBatch();
    }
    map.m_pTiles = nullptr;
    const int64_t visible = int64_t(1920 / kTile + 1) * (1080 / kTile + 1);
    state.SetItemsProcessed(state.iterations() * visible);
}
BENCHMARK(BM_DrawTilemap)->Arg(4096)->Arg(256)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The quads of the visible cells, written straight: the floor the tile path is held against.
void BM_RawQuads(benchmark::State& state)
{
    if (!Start()) {
        state.SkipWithError("no GL context or tileset");
        return;
    }
    TilesetTexture tex;
    GetTilesetTexture(GetBackground(0), &tex);
    const int columns = 1920 / kTile + 1, rows = 1080 / kTile + 1;
    const int perAllocation = GetMaxBatchVerts() / 6;
    for (auto _ : state) {
        int left = 0;
        GR_Vertex24* v = nullptr;
        for (int row = 0; row < rows; ++row)
            for (int col = 0; col < columns; ++col) {
                if (left == 0) {
                    left = perAllocation;
                    v = static_cast<GR_Vertex24*>(AllocVerts(PRIM_TRIANGLELIST, tex.texture, 24, 6 * left));
                }
                const float x0 = float(col * kTile), y0 = float(row * kTile);
                const float x1 = x0 + kTile, y1 = y0 + kTile;
                const float u = float(col % 16) * tex.uStride, t = float(row % 16) * tex.vStride;
                v[0] = GR_Vertex24{u, t, 0xFFFFFFFFu, x0, y0, 0.0f};
                v[1] = GR_Vertex24{u + tex.uSize, t, 0xFFFFFFFFu, x1, y0, 0.0f};
                v[2] = GR_Vertex24{u, t + tex.vSize, 0xFFFFFFFFu, x0, y1, 0.0f};
                v[3] = v[2];
                v[4] = v[1];
                v[5] = GR_Vertex24{u + tex.uSize, t + tex.vSize, 0xFFFFFFFFu, x1, y1, 0.0f};
                v += 6;
                --left;
            }
        UnallocVerts(6 * left);
        EndBatch();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(columns) * rows);
}
BENCHMARK(BM_RawQuads)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
