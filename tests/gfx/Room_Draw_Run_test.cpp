// Builder-made rooms drawn by the real frame loop into a 160 x 120 window and read back: layers of
// every drawn kind through two views with their own ports and cameras, tile orientations through
// both tile paths, the event walks and the legacy room draw.
#include "game/Instance_Fixture.h"

#include "BackgroundsChunk.h"
#include "SpritesChunk.h"
#include "TexturePagesChunk.h"
#include "support/Image_Fixtures.h"
#include "support/TempDir.h"

#include "game/Run_Loop.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/Graphics_Present.h"
#include "gfx/State_Block.h"
#include "gfx/Surface_Access.h"
#include "gfx/Texture_Pages.h"
#include "platform/window/Main_Window.h"
#include "room/Background.h"
#include "room/Layer.h"
#include "room/Room_Draw.h"
#include "room/Room_Layers.h"
#include "shell/Window_Main.h"
#include "sprite/Sprite_Main.h"

#include <cstring>
#include <fstream>

namespace {

constexpr int kWidth = 160, kHeight = 120;

uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b)
{
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | 0xFF000000u;
}

const uint32_t kRed = Rgb(255, 0, 0), kGreen = Rgb(0, 255, 0), kBlue = Rgb(0, 0, 255), kYellow = Rgb(255, 255, 0);
const uint32_t kWhite = Rgb(255, 255, 255), kGrey = Rgb(64, 64, 64), kCyan = Rgb(0, 255, 255);
const uint32_t kMagenta = Rgb(255, 0, 255), kBlack = Rgb(0, 0, 0);

// The page (48 x 8): the tile sheet of four 8 x 8 images at x 0 (image 1 in quadrants red, green /
// blue, yellow; image 2 cyan; image 3 magenta; image 0 black), a white 8 x 8 sprite at x 32 and a
// grey 4 x 4 background sprite at x 40.
uint32_t PagePixel(int x, int y)
{
    if (x < 8)
        return kBlack;
    if (x < 16) {
        const bool right = x >= 12, bottom = y >= 4;
        return bottom ? (right ? kYellow : kBlue) : (right ? kGreen : kRed);
    }
    if (x < 24)
        return kCyan;
    if (x < 32)
        return kMagenta;
    if (x < 40)
        return kWhite;
    return y < 4 && x < 44 ? kGrey : 0;
}

std::vector<uint8_t> PagePng()
{
    PngSpec spec;
    spec.width = 48;
    spec.height = 8;
    spec.colourType = 6;
    for (int y = 0; y < spec.height; ++y)
        for (int x = 0; x < spec.width; ++x)
            for (int shift : {0, 8, 16, 24})
                spec.samples.push_back(uint16_t((PagePixel(x, y) >> shift) & 0xFF));
    return EncodePng(spec);
}

bool Near(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 8)
            return false;
    return true;
}

constexpr uint32_t MIRROR = 1u << 28, FLIP = 1u << 29, ROTATE = 1u << 30;

// Tile words in row 1 of a 12 x 2 map, every other column: plain, mirrored, flipped, rotated,
// mirrored and rotated, and bit 31 (dropped by the default global mask).
std::vector<uint32_t> OrientationCells()
{
    std::vector<uint32_t> cells(24, 0);
    const uint32_t words[6] = {1, 1 | MIRROR, 1 | FLIP, 1 | ROTATE, 1 | MIRROR | ROTATE, 0x80000001u};
    for (int k = 0; k < 6; ++k)
        cells[12 + 1 + 2 * k] = words[k];
    return cells;
}

// What each cell shows in its quadrants (top-left, top-right, bottom-left, bottom-right): the
// image mirrored, flipped, then turned a quarter clockwise.
struct Quadrants
{
    const char* name;
    uint32_t tl, tr, bl, br;
};
const Quadrants kOrientations[6] = {
    {"plain", kRed, kGreen, kBlue, kYellow},        {"mirror", kGreen, kRed, kYellow, kBlue},
    {"flip", kBlue, kYellow, kRed, kGreen},         {"rotate", kBlue, kRed, kYellow, kGreen},
    {"mirror+rotate", kYellow, kGreen, kBlue, kRed}, {"bit 31", kRed, kGreen, kBlue, kYellow},
};

class RoomDrawRun : public InstanceTest
{
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        CreateMainWindow(kWidth, kHeight);
        ASSERT_NE(g_hMainWindow, nullptr);
        ASSERT_TRUE(GR_D3D_Init(g_hMainWindow, kWidth, kHeight, 0));
        g_WindowWidth = kWidth;
        g_WindowHeight = kHeight;
        const std::vector<uint8_t> png = PagePng();
        m_png = m_dir.Path() / "page.png";
        std::ofstream(m_png, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }

    void TearDown() override
    {
        Run_FreeCarryList();
        g_MainLoopRunning = 0;
        g_RoomParticleHooks = RoomParticleHooks{};
        g_LayerDrawDepthForced = false;
        InstanceTest::TearDown();
        Background_Shutdown();
        TexturePages_Free();
        GraphicsFrontEndShutdown();
        DestroyMainWindow();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // The page, its entries (0 the tile sheet, 1 the white sprite, 2 the grey background sprite, 3
    // the quadrant image, 4 the tile sheet trimmed to a frame one row taller), sprites 0 white, 1
    // grey, 2 the quadrant image, and tilesets 0 (whole page entry) and 1 (trimmed).
    void AddAssets(tools::GameDataBuilder& game)
    {
        game.AddChunk(std::make_unique<tools::TexturePageChunk>(std::vector<tools::TexturePage>{tools::TexturePage::FromFile(m_png)}));
        tools::TexturePageEntrySpec trimmed = tools::TexturePageEntrySpec::Whole(0, 0, 0, 32, 8);
        trimmed.boundingHeight = 9;
        game.AddChunk(std::make_unique<tools::TexturePageEntryChunk>(std::vector<tools::TexturePageEntrySpec>{
            tools::TexturePageEntrySpec::Whole(0, 0, 0, 32, 8), tools::TexturePageEntrySpec::Whole(0, 32, 0, 8, 8),
            tools::TexturePageEntrySpec::Whole(0, 40, 0, 4, 4), tools::TexturePageEntrySpec::Whole(0, 8, 0, 8, 8),
            trimmed}));
        auto sprite = [](const char* name, int size, int entry) {
            tools::SpriteSpec s;
            s.name = name;
            s.width = s.height = size;
            s.bboxRight = s.bboxBottom = size - 1;
            s.frames = {entry};
            return std::optional<tools::SpriteSpec>(s);
        };
        game.AddChunk(std::make_unique<tools::SpritesChunk>(std::vector<std::optional<tools::SpriteSpec>>{
            sprite("spr_white", 8, 1), sprite("spr_grey", 4, 2), sprite("spr_quad", 8, 3)}));
        tools::BackgroundDef sheet;
        sheet.name = "tiles";
        sheet.pageEntry = 0;
        sheet.tileWidth = sheet.tileHeight = 8;
        sheet.columns = 4;
        sheet.tileCount = 4;
        tools::BackgroundDef trimmedSheet = sheet;
        trimmedSheet.name = "tiles_trimmed";
        trimmedSheet.pageEntry = 4;
        game.AddChunk(std::make_unique<tools::BackgroundsChunk>(std::vector<tools::BackgroundDef>{sheet, trimmedSheet}));
    }

    void Start(tools::GameDataBuilder& game)
    {
        ASSERT_EQ(Load(game), "");
        PushGPUState(); // the game's preparation leaves its render state on the stack for the start to reset to
        Run_StartGame();
    }

    void RunFrames(int count)
    {
        for (int frame = 0; frame < count; ++frame) {
            ASSERT_TRUE(BeginFrame());
            Run_Frame();
            EndFrame(false);
        }
        uint8_t* data = GetScreenRegionData(0, 0, kWidth, kHeight);
        ASSERT_NE(data, nullptr);
        m_pixels.assign(size_t(kWidth) * kHeight, 0);
        std::memcpy(m_pixels.data(), data, m_pixels.size() * 4);
        std::free(data);
    }

    uint32_t At(int x, int y) const { return m_pixels[size_t(y) * kWidth + size_t(x)]; }

    void Expect(int x, int y, uint32_t colour, const std::string& what)
    {
        EXPECT_TRUE(Near(At(x, y), colour)) << what << " at " << x << "," << y << " is " << std::hex << At(x, y)
                                            << " not " << colour;
    }

    TempDir m_dir;
    std::filesystem::path m_png;
    std::vector<uint32_t> m_pixels;
};

tools::RoomLayerDef Layer(const char* name, int id, int type, int depth)
{
    tools::RoomLayerDef l;
    l.name = name;
    l.id = id;
    l.type = type;
    l.depth = depth;
    return l;
}

TEST_F(RoomDrawRun, LayersOfEveryKindAreDrawnThroughTwoViewsAndTheirCameras)
{
    tools::GameDataBuilder game;
    AddAssets(game);
    tools::ObjectDef block;
    block.name = "obj_block";
    block.sprite = 0;
    AddObjects(game, {block});

    tools::RoomDef room;
    room.name = "rm";
    room.width = 320;
    room.height = 120;
    room.colour = 0x000000;
    room.flags = 1; // views on
    // View 0 shows room x 0..80 in the window's left half; view 1 shows room x 160..240 in its right half.
    tools::RoomViewDef left;
    left.width = left.portWidth = 80;
    left.height = left.portHeight = 120;
    tools::RoomViewDef right = left;
    right.x = 160;
    right.portX = 80;
    room.views = {left, right};
    room.instances = {{8, 80, 0, 100001}, {170, 80, 0, 100002}};

    tools::RoomLayerDef background = Layer("Background", 1, 1, 300);
    background.background.sprite = 1;
    background.background.htiled = background.background.vtiled = true;
    tools::RoomLayerDef tiles = Layer("Tiles", 2, 4, 200);
    tiles.tileset = 0;
    tiles.tilemapWidth = 12;
    tiles.tilemapHeight = 2;
    tiles.cells = OrientationCells();
    // The same words through the trimmed tileset, on a layer moved into view 1.
    tools::RoomLayerDef trimmed = tiles;
    trimmed.name = "Trimmed";
    trimmed.id = 3;
    trimmed.depth = 190;
    trimmed.tileset = 1;
    trimmed.x = 160.0f;
    tools::RoomLayerDef assets = Layer("Assets", 4, 3, 100);
    tools::LayerTileDef tile;
    tile.x = 16;
    tile.y = 40;
    tile.sprite = 2;
    tile.width = tile.height = 8;
    tile.xscale = tile.yscale = 2.0f;
    assets.tiles = {tile};
    tools::LayerAssetDef sprite;
    sprite.name = "white";
    sprite.index = 0;
    sprite.x = 48;
    sprite.y = 40;
    assets.sprites = {sprite};
    tools::RoomLayerDef instances = Layer("Instances", 5, 2, 0);
    instances.instances = {100001, 100002};
    room.layers = {background, tiles, trimmed, assets, instances};
    AddRooms(game, {room});
    game.Header().roomOrder = {0};
    Start(game);
    RunFrames(2);

    for (int k = 0; k < 6; ++k) {
        const Quadrants& q = kOrientations[k];
        const int x = 8 * (1 + 2 * k);
        for (int view = 0; view < 2; ++view) {
            const std::string what = std::string(q.name) + (view == 0 ? " batched" : " per tile");
            const int wx = x + 80 * view;
            Expect(wx + 2, 10, q.tl, what + " top-left");
            Expect(wx + 6, 10, q.tr, what + " top-right");
            Expect(wx + 2, 14, q.bl, what + " bottom-left");
            Expect(wx + 6, 14, q.br, what + " bottom-right");
            // Cells of word 0 show the tiled background layer.
            Expect(wx - 4, 12, kGrey, what + " empty neighbour");
        }
    }
    // The tile element at twice its size, the sprite element and the two instances' default draws.
    Expect(20, 44, kRed, "tile element");
    Expect(28, 52, kYellow, "tile element");
    Expect(33, 44, kGrey, "beyond the tile element");
    Expect(50, 42, kWhite, "sprite element");
    Expect(10, 82, kWhite, "instance in view 0");
    Expect(92, 82, kWhite, "instance in view 1");
    Expect(100, 82, kGrey, "beside the instance in view 1");
}

} // namespace
