// Builder-made rooms drawn by the real frame loop into a 160 x 120 window and read back: layers of
// every drawn kind through two views with their own ports and cameras, tile orientations through
// both tile paths, the event walks and the legacy room draw.
#include "Sequence_Draw_Fixture.h"
#include "support/Test_Paths.h"

#include "BackgroundsChunk.h"
#include "SpritesChunk.h"
#include "TexturePagesChunk.h"

#include "gfx/Surface.h"
#include "vm/Function_Table.h"
#include "room/Layer.h"
#include "room/Room_Layers.h"
#include "sequence/Track_Path.h"
#include "sprite/Sprite_Main.h"

#include <cstring>
#include <fstream>
#include <new>

namespace {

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
    return PagePngOf(48, 8, PagePixel);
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

// The probe table agrees with the tile image mirrored, flipped and turned by an image library
// (tests/fixtures/rooms/make_tile_orientations.py).
TEST(TileOrientations, TheProbeTableAgreesWithTheImageTransforms)
{
    std::ifstream in(TestsSourceDir().string() + "/fixtures/rooms/tile_orientations.txt");
    ASSERT_TRUE(in.good());
    int row = 0;
    for (std::string name; in >> name; ++row) {
        ASSERT_LT(row, 5);
        const Quadrants& q = kOrientations[row];
        EXPECT_EQ(name, q.name);
        for (uint32_t expected : {q.tl, q.tr, q.bl, q.br}) {
            std::string hex;
            in >> hex;
            const uint32_t v = uint32_t(std::stoul(hex, nullptr, 16));
            EXPECT_EQ(Rgb(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)), expected) << name;
        }
    }
    EXPECT_EQ(row, 5);
}

class RoomDrawRun : public SequenceDrawRun
{
protected:
    void SetUp() override
    {
        SequenceDrawRun::SetUp();
        WritePage(PagePng());
    }

    // Frames white, the quadrant image, cyan and magenta, at 10 frames a second.
    static std::optional<tools::SpriteSpec> FourFrames()
    {
        tools::SpriteSpec s;
        s.name = "spr_four";
        s.width = s.height = 8;
        s.bboxRight = s.bboxBottom = 7;
        s.frames = {1, 3, 5, 6};
        s.playbackSpeed = 10.0f;
        return s;
    }

    // The page, its entries (0 the tile sheet, 1 the white sprite, 2 the grey background sprite, 3
    // the quadrant image, 4 the tile sheet trimmed to a frame one row taller), sprites 0 white, 1
    // grey, 2 the quadrant image, 3 four frames (entries 5 cyan and 6 magenta), then the sprites of more,
    // and tilesets 0 (whole page entry) and 1 (trimmed).
    void AddAssets(tools::GameDataBuilder& game, std::vector<std::optional<tools::SpriteSpec>> more = {})
    {
        game.AddChunk(std::make_unique<tools::TexturePageChunk>(std::vector<tools::TexturePage>{tools::TexturePage::FromFile(m_png)}));
        tools::TexturePageEntrySpec trimmed = tools::TexturePageEntrySpec::Whole(0, 0, 0, 32, 8);
        trimmed.boundingHeight = 9;
        game.AddChunk(std::make_unique<tools::TexturePageEntryChunk>(std::vector<tools::TexturePageEntrySpec>{
            tools::TexturePageEntrySpec::Whole(0, 0, 0, 32, 8), tools::TexturePageEntrySpec::Whole(0, 32, 0, 8, 8),
            tools::TexturePageEntrySpec::Whole(0, 40, 0, 4, 4), tools::TexturePageEntrySpec::Whole(0, 8, 0, 8, 8),
            trimmed, tools::TexturePageEntrySpec::Whole(0, 16, 0, 8, 8), tools::TexturePageEntrySpec::Whole(0, 24, 0, 8, 8)}));
        more.insert(more.begin(), {SquareSprite("spr_white", 8, 1), SquareSprite("spr_grey", 4, 2), SquareSprite("spr_quad", 8, 3), FourFrames()});
        game.AddChunk(std::make_unique<tools::SpritesChunk>(std::move(more)));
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

    // test_depth records the drawing depth; test_push_target leaves a surface on the target stack
    // while s_pushTarget is set.
    void AddTestBuiltins() override
    {
        Function_Add("test_depth", [](RValue&, CInstance*, CInstance*, int, RValue*) { Depths().push_back(g_CurrentDepth); }, 0);
        Function_Add("test_push_target", [](RValue&, CInstance*, CInstance*, int, RValue*) {
            if (s_pushTarget)
                SurfaceSetTarget(0, SurfaceCreate(8, 8, -1));
        }, 0);
        // Memory running out is the one error that no event reports and ends there.
        Function_Add("test_run_out", [](RValue&, CInstance*, CInstance*, int, RValue*) {
            if (s_runOut)
                throw std::bad_alloc();
        }, 0);
    }

    static std::vector<float>& Depths()
    {
        static std::vector<float> depths;
        return depths;
    }
    static inline bool s_pushTarget = false;
    static inline bool s_runOut = false;

    void Start(tools::GameDataBuilder& game)
    {
        Depths().clear();
        s_pushTarget = false;
        s_runOut = false;
        SequenceDrawRun::Start(game);
    }

    // Sequence "seq_actor" (origin 8, 4) of one instance track whose key makes obj_actor (the white
    // sprite; its Draw event calls test_run_out, draws itself and calls test_depth), played by
    // the given elements of a sequence layer.
    void StartActorSequence(std::vector<tools::LayerAssetDef> elements)
    {
        tools::GameDataBuilder game;
        AddAssets(game);
        game.AddAssembly(".code draw\n    call.i test_run_out, 0\n    popz.v\n    call.i draw_self, 0\n    popz.v\n"
                         "    call.i test_depth, 0\n    popz.v\n");
        tools::ObjectDef actor;
        actor.name = "obj_actor";
        actor.sprite = 0;
        actor.events = {{8, 0, "draw"}};
        AddObjects(game, {actor});
        game.AddChunk(std::make_unique<tools::SequencesChunk>(
            std::vector<tools::SequenceDef>{OneTrackSequence("seq_actor", "InstanceTrack", 0, 8, 4)}));
        tools::RoomDef room = Room(kWidth, 0);
        tools::RoomLayerDef layer = Layer("Sequences", 1, 3, 0);
        layer.sequences = std::move(elements);
        room.layers = {layer};
        AddRooms(game, {room});
        game.Header().roomOrder = {0};
        Start(game);
    }
};

// A legacy tile of an asset layer: an 8 x 8 part of a sprite.
tools::LayerTileDef Tile(int x, int y, int sprite, float scale = 1.0f)
{
    tools::LayerTileDef tile;
    tile.x = x;
    tile.y = y;
    tile.sprite = sprite;
    tile.width = tile.height = 8;
    tile.xscale = tile.yscale = scale;
    return tile;
}

TEST_F(RoomDrawRun, LayersOfEveryKindAreDrawnThroughTwoViewsAndTheirCameras)
{
    tools::GameDataBuilder game;
    AddAssets(game);
    tools::ObjectDef block;
    block.name = "obj_block";
    block.sprite = 0;
    AddObjects(game, {block});

    tools::RoomDef room = Room(320, 0);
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
    assets.tiles = {Tile(16, 40, 2, 2.0f)};
    assets.sprites = {SpriteElement(0, 48, 40)};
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

// A layer begin script records the event each walk gives it; Draw Begin and Draw GUI run through
// the one instance that has them until a layer script has made the script instance, and after
// that every walk visits every visible layer.
TEST_F(RoomDrawRun, LayerScriptsSeeTheEventOfEachWalkAndForcedDepthsHoldInEveryWalk)
{
    tools::GameDataBuilder game;
    AddAssets(game);
    game.AddAssembly(LogCode("log") + ".code depth\n    call.i test_depth, 0\n    popz.v\n" + LogCode("layer_log") +
                     ".script layer_log layer_log\n");
    tools::ObjectDef drawer;
    drawer.name = "obj_drawer";
    drawer.sprite = 0;
    drawer.events = {{8, 72, "log"}, {8, 0, "depth"}, {8, 64, "log"}};
    AddObjects(game, {drawer});
    tools::RoomDef room = Room();
    room.instances = {{8, 8, 0, 100001}};
    tools::RoomLayerDef main = Layer("Main", 1, 2, 100);
    main.instances = {100001};
    room.layers = {main, Layer("Near", 2, 5, 50)};
    AddRooms(game, {room});
    game.Header().roomOrder = {0};
    Start(game);
    CLayer* layer = GetLayerFromID(g_pCurrentRoom, 1);
    ASSERT_NE(layer, nullptr);
    // The placed instance stands on the layer that holds its element, at that layer's depth, and
    // no dynamic layer was made for it.
    CInstance* placed = GetInstanceFromID(100001);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->m_layerId, 1);
    EXPECT_EQ(placed->i_depth, 100.0f);
    EXPECT_EQ(g_pCurrentRoom->m_layerCount, 2);
    RValue script;
    RValue_SetReal(&script, 0.0);
    layer->SetBeginScript(script);
    SeenEvents().clear();

    RunFrames(1);
    const std::vector<SeenEvent> first = {{8, 72, 1, 0}, {8, 72, 0, 100001}, {8, 0, 1, 0}, {8, 73, 1, 0}, {8, 77, 1, 0},
                                          {8, 74, 1, 0}, {8, 64, 1, 0},      {8, 64, 0, 100001}, {8, 75, 1, 0}};
    EXPECT_EQ(SeenEvents(), first);
    SeenEvents().clear();
    RunFrames(1);
    ASSERT_FALSE(SeenEvents().empty());
    EXPECT_EQ(SeenEvents()[0], (SeenEvent{8, 76, 1, 0})) << "Pre-Draw walks the layers once the script instance exists";
    EXPECT_EQ(SeenEvents().size(), first.size() + 1);

    g_LayerDrawDepthForced = true;
    g_LayerForcedDepth = 5;
    RunFrames(1);
    EXPECT_EQ(Depths(), (std::vector<float>{100.0f, 100.0f, 5.0f}));
    // A Draw event replaces the sprite's default draw: this one draws nothing, so the room colour
    // shows where the sprite would be.
    Expect(10, 10, Rgb(0xC0, 0xC0, 0xC0), "an instance with a Draw event that draws nothing");
}

TEST_F(RoomDrawRun, AnUnbalancedSurfaceStackEndsTheFrameBeforeTheGUIEvents)
{
    tools::GameDataBuilder game;
    AddAssets(game);
    game.AddAssembly(LogCode("log") + ".code push\n    call.i test_push_target, 0\n    popz.v\n");
    tools::ObjectDef drawer;
    drawer.name = "obj_drawer";
    drawer.events = {{8, 77, "push"}, {8, 64, "log"}};
    AddObjects(game, {drawer});
    tools::RoomDef room = Room();
    room.instances = {{8, 8, 0, 100001}};
    AddRooms(game, {room});
    game.Header().roomOrder = {0};
    Start(game);
    SeenEvents().clear();
    RunFrames(1);
    EXPECT_EQ(SeenEvents().size(), 1u) << "the GUI event runs in a balanced frame";

    SeenEvents().clear();
    s_pushTarget = true;
    ASSERT_TRUE(BeginFrame());
    try {
        Run_Frame();
        ADD_FAILURE() << "no error raised";
    } catch (const ZqTQLException& e) {
        EXPECT_NE(std::string(e.what()).find("Unbalanced surface stack. You MUST use surface_reset_target() for each set."),
                  std::string::npos)
            << e.what();
    }
    EndFrame(false);
    EXPECT_TRUE(SeenEvents().empty()) << "no GUI event after the error";
    s_pushTarget = false;
    while (SurfaceStackCount() > 0)
        SurfaceResetTarget();
}

// Tiles are culled by their own rectangle: on a layer moved 1000 to the right the tile whose own
// position lies outside the view is not drawn where the layer puts it inside the view, while a
// sprite element is culled where it is drawn.
TEST_F(RoomDrawRun, TilesOnAnOffsetLayerAreCulledByTheirOwnPosition)
{
    tools::GameDataBuilder game;
    AddAssets(game);
    tools::RoomDef room = Room(1200, 0);
    room.flags = 1;
    tools::RoomViewDef view;
    view.x = 1000;
    view.width = view.portWidth = kWidth;
    view.height = view.portHeight = kHeight;
    room.views = {view};
    tools::RoomLayerDef moved = Layer("Moved", 1, 3, 0);
    moved.x = 1000.0f;
    moved.tiles = {Tile(20, 20, 2)};
    moved.sprites = {SpriteElement(0, 40, 20)};
    tools::RoomLayerDef still = Layer("Still", 2, 3, 10);
    still.tiles = {Tile(1060, 20, 2)};
    room.layers = {moved, still};
    AddRooms(game, {room});
    game.Header().roomOrder = {0};
    Start(game);
    RunFrames(2);
    Expect(22, 22, kBlack, "tile whose own position is outside the view");
    Expect(42, 22, kWhite, "sprite element drawn at its moved position");
    Expect(62, 22, kRed, "tile inside the view");
}

// Older game data: a room without layers draws its legacy backgrounds, then instances and
// legacy tiles merged by depth, deepest first (an instance before a tile of its own depth).
TEST_F(RoomDrawRun, ALegacyRoomMergesInstancesAndTilesByDepth)
{
    tools::GameDataBuilder game;
    game.Header().version[0] = 1;
    game.AddChunk(std::make_unique<tools::TexturePageChunk>(std::vector<tools::TexturePage>{tools::TexturePage::FromFile(m_png)}));
    game.AddChunk(std::make_unique<tools::TexturePageEntryChunk>(std::vector<tools::TexturePageEntrySpec>{
        tools::TexturePageEntrySpec::Whole(0, 0, 0, 32, 8), tools::TexturePageEntrySpec::Whole(0, 32, 0, 8, 8),
        tools::TexturePageEntrySpec::Whole(0, 40, 0, 4, 4)}));
    tools::SpriteSpec white;
    white.name = "spr_white";
    white.width = white.height = 8;
    white.bboxRight = white.bboxBottom = 7;
    white.frames = {1};
    white.oldLayout = true;
    game.AddChunk(std::make_unique<tools::SpritesChunk>(std::vector<std::optional<tools::SpriteSpec>>{white}, false));
    tools::BackgroundDef sheet;
    sheet.name = "bg_sheet";
    sheet.pageEntry = 0;
    tools::BackgroundDef grey;
    grey.name = "bg_grey";
    grey.pageEntry = 2;
    game.AddChunk(std::make_unique<tools::BackgroundsChunk>(std::vector<tools::BackgroundDef>{sheet, grey}));
    tools::ObjectDef block;
    block.name = "obj_block";
    block.sprite = 0;
    block.depth = 7;
    AddObjects(game, {block});
    tools::RoomDef room = Room();
    tools::RoomBackgroundDef back;
    back.background = 1;
    room.backgrounds = {back};
    auto tile = [](int x, int y, int sourceX, float scale, int depth) {
        tools::RoomTileDef t;
        t.x = x;
        t.y = y;
        t.background = 0;
        t.sourceX = sourceX;
        t.width = t.height = 8;
        t.xscale = t.yscale = scale;
        t.depth = depth;
        return t;
    };
    // The quadrant image twice its size at depth 10, cyan over its bottom-right at depth 5, and
    // magenta at the instance's own depth 7 over the instance's bottom-right corner.
    room.tiles = {tile(24, 24, 16, 1.0f, 5), tile(16, 16, 8, 2.0f, 10), tile(34, 34, 24, 1.0f, 7)};
    room.instances = {{28, 28, 0, 100001}};
    AddRooms(game, {room});
    game.Header().roomOrder = {0};
    Start(game);
    RunFrames(2);
    Expect(100, 100, kGrey, "legacy background");
    Expect(20, 20, kRed, "deep tile, top-left quadrant");
    Expect(29, 18, kGreen, "deep tile, top-right quadrant");
    Expect(20, 28, kBlue, "deep tile, bottom-left quadrant");
    Expect(26, 26, kCyan, "near tile over the deep one");
    Expect(30, 30, kCyan, "near tile over the instance");
    Expect(33, 33, kWhite, "instance over the deep tile's edge");
    Expect(35, 35, kMagenta, "tile of the instance's depth drawn after it");
}

// Older game data: a view follows its object by its border, stays inside the room and moves at
// most its speed a step; a border of half the view or more centres the instance.
TEST_F(RoomDrawRun, LegacyViewsFollowTheirObject)
{
    struct Case
    {
        const char* name;
        int instanceX, viewWidth, border, speed;
        float viewX;
    };
    const Case cases[] = {
        {"near the left edge, kept in the room", 10, 300, 32, -1, 0.0f},
        {"near the right edge, kept in the room", 990, 300, 32, -1, 700.0f},
        {"a border of half the view centres", 500, 64, 32, -1, 468.0f},
        {"speed 0 keeps the view still", 10, 300, 32, 0, 100.0f},
        {"speed 5 moves 5", 10, 300, 32, 5, 95.0f},
    };
    for (const Case& c : cases) {
        tools::GameDataBuilder game;
        game.Header().version[0] = 1;
        tools::ObjectDef followed;
        followed.name = "obj_followed";
        AddObjects(game, {followed});
        tools::RoomDef room = Room(1000);
        room.flags = 1;
        tools::RoomViewDef view;
        view.x = 100;
        view.width = c.viewWidth;
        view.borderX = c.border;
        view.hspeed = c.speed;
        view.object = 0;
        view.portWidth = kWidth;
        view.portHeight = view.height = kHeight;
        room.views = {view};
        room.instances = {{c.instanceX, 60, 0, 100001}};
        AddRooms(game, {room});
        game.Header().roomOrder = {0};
        Start(game);
        RunFrames(1);
        EXPECT_EQ(g_pCurrentRoom->m_views[0].x, c.viewX) << c.name;
        Run_FreeCarryList();
        InstanceTest::TearDown();
        InstanceTest::SetUp();
    }
}

} // namespace

// Sequence elements on a layer at (100, 50): sequence 0 of origin (8, 4) draws the white sprite at
// (92, 46); an element of sequence 1 at (40, 80) nests sequence 2 (origin (3, 3), the grey sprite) and
// draws it at (40, 80).
TEST_F(RoomDrawRun, SequenceElementsDrawTheirTracksAtTheElementLessTheOrigin)
{
    tools::GameDataBuilder game;
    AddAssets(game);
    game.AddChunk(std::make_unique<tools::SequencesChunk>(std::vector<tools::SequenceDef>{
        OneTrackSequence("seq_white", "GraphicTrack", 0, 8, 4), OneTrackSequence("seq_nesting", "SequenceTrack", 2),
        OneTrackSequence("seq_grey", "GraphicTrack", 1, 3, 3)}));
    tools::RoomDef room = Room(kWidth, 0);
    tools::RoomLayerDef layer = Layer("Sequences", 1, 3, 0);
    tools::LayerAssetDef white = SpriteElement(0, 100, 50), nested = SpriteElement(1, 40, 80);
    layer.sequences = {white, nested};
    room.layers = {layer};
    AddRooms(game, {room});
    game.Header().roomOrder = {0};
    Start(game);
    RunFrames(2);

    // The nested sequence's origin moves the sequence track's node and its children back by as
    // much, and the nested draw applies no origin of its own: the nested origin is ignored.
    const struct
    {
        int x, y;
        uint32_t colour;
        const char* what;
    } probes[] = {
        {92, 46, kWhite, "sprite's top-left"},        {99, 53, kWhite, "sprite's bottom-right"},
        {91, 46, kBlack, "left of the sprite"},       {92, 45, kBlack, "above the sprite"},
        {100, 53, kBlack, "right of the sprite"},     {99, 54, kBlack, "below the sprite"},
        {40, 80, kGrey, "nested sprite's top-left"},  {43, 83, kGrey, "nested sprite's bottom-right"},
        {39, 80, kBlack, "left of the nested sprite"}, {44, 83, kBlack, "right of the nested sprite"},
        {40, 79, kBlack, "above the nested sprite"},
    };
    for (const auto& p : probes)
        Expect(p.x, p.y, p.colour, p.what);
}

// An error that leaves a track's draw, here memory running out in the Draw event of an instance
// track's instance, takes what the draw put on the evaluation stack off it: later walks and draws
// build their track paths from the bottom.
TEST_F(RoomDrawRun, AnErrorLeavingATrackDrawTakesItsObjectsOffTheEvaluationStack)
{
    StartActorSequence({SpriteElement(0, 100, 50)});
    RunFrames(1);
    Expect(92, 46, kWhite, "instance's top-left");

    s_runOut = true;
    ASSERT_TRUE(BeginFrame());
    EXPECT_THROW(Run_Frame(), std::bad_alloc);
    EndFrame(false);
    EXPECT_EQ(SequenceEvalStack_View().m_count, 0);
}

// An instance track's game instance is drawn by the track, once per frame, at the element's place
// less the sequence's origin (no track gives it a position), turned and scaled as its element, and
// its entry is marked active.
TEST_F(RoomDrawRun, AnInstanceTrackDrawsItsInstanceOncePerFrame)
{
    tools::LayerAssetDef turned = SpriteElement(0, 40, 80);
    turned.angle = 90.0f;
    turned.xscale = 2.0f;
    StartActorSequence({SpriteElement(0, 100, 50), turned});
    Depths().clear();
    RunFrames(2);

    EXPECT_EQ(Depths().size(), 4u) << "one draw of each instance a frame, by the track and not by the layer";
    Expect(92, 46, kWhite, "instance's top-left");
    Expect(99, 53, kWhite, "instance's bottom-right");
    Expect(91, 46, kBlack, "left of the instance");
    Expect(100, 53, kBlack, "right of the instance");
    Expect(0, 0, kBlack, "where the instances were made");
    CLayer* l = GetLayerFromID(g_pCurrentRoom, 1);
    ASSERT_NE(l, nullptr);
    int32_t elements = 0;
    for (CLayerElement* e = l->m_elementsHead; e; e = e->m_pNext) {
        if (e->m_type != eLayerElement_Sequence)
            continue; // the instances' own elements
        ++elements;
        auto* element = static_cast<CLayerSequenceElement*>(e);
        CSequenceInstance* instance = SequenceInstance_Data(element->m_instanceIndex);
        ASSERT_NE(instance, nullptr);
        int32_t pos = 0, entries = 0;
        while (auto* entry = instance->m_instanceMap.Next(&pos)) {
            ++entries;
            EXPECT_EQ(entry->value->m_active, 1);
            const CInstance* inst = GetInstanceFromID(entry->value->m_instanceId);
            ASSERT_NE(inst, nullptr);
            EXPECT_FLOAT_EQ(inst->i_imageangle, element->m_imageAngle);
            EXPECT_FLOAT_EQ(inst->i_imagescalex, element->m_imageScaleX);
            EXPECT_FLOAT_EQ(inst->i_imagescaley, 1.0f);
        }
        EXPECT_EQ(entries, 1);
    }
    EXPECT_EQ(elements, 2);
}

// A graphic track's frame from the head: a 4-frame sprite at 10 frames a second in a sequence of
// 60, each element held at its head (speed 0). Frame position head / 6, truncated and wrapped.
TEST_F(RoomDrawRun, AGraphicTrackShowsTheFrameItsLocalTimeGives)
{
    tools::GameDataBuilder game;
    AddAssets(game);
    tools::SequenceDef four = OneTrackSequence("seq_four", "GraphicTrack", 3);
    four.playbackSpeed = 60.0f;
    game.AddChunk(std::make_unique<tools::SequencesChunk>(std::vector<tools::SequenceDef>{four}));
    const struct
    {
        float head;
        uint32_t colour; // of the frame's top-left pixel
        const char* what;
    } rows[] = {
        {0, kWhite, "head 0: frame 0"},      {30, kRed, "head 30: frame 5 wraps to 1"},
        {12, kCyan, "head 12: frame 2"},     {18, kMagenta, "head 18: frame 3"},
        {41, kCyan, "head 41: 6.8 gives 6, wraps to 2"}, {24, kWhite, "head 24: frame 4 wraps to 0"},
    };
    tools::RoomDef room = Room(kWidth, 0);
    tools::RoomLayerDef layer = Layer("Sequences", 1, 3, 0);
    int x = 8;
    for (const auto& row : rows) {
        tools::LayerAssetDef element = SpriteElement(0, x, 100);
        element.speed = 0.0f;
        element.imageIndex = row.head;
        layer.sequences.push_back(element);
        x += 16;
    }
    room.layers = {layer};
    AddRooms(game, {room});
    game.Header().roomOrder = {0};
    Start(game);
    RunFrames(2);
    x = 8;
    for (const auto& row : rows) {
        Expect(x + 1, 101, row.colour, row.what);
        x += 16;
    }
}

namespace {

// A key of a real or colour track: its value, no curve.
tools::SequenceKeyDef PlainKey(int32_t channel, tools::SequenceFieldDef value)
{
    return {channel, {value, tools::SeqInt(0), tools::SeqInt(-1)}, std::nullopt};
}

// A parameter track (id, of type "RealTrack" or "ColourTrack") holding its keys for 60 frames.
tools::SequenceTrackDef Parameter(const char* type, const char* name, int32_t id, std::vector<tools::SequenceKeyDef> keys)
{
    tools::SequenceTrackDef track;
    track.type = type;
    track.name = name;
    track.parameter = id;
    tools::SequenceKeyframeDef key;
    key.length = 60.0f;
    key.keys = std::move(keys);
    track.keyframes = {key};
    return track;
}

tools::SequenceTrackDef Real(const char* name, int32_t id, float x, std::optional<float> y = std::nullopt)
{
    std::vector<tools::SequenceKeyDef> keys{PlainKey(0, tools::SeqReal(x))};
    if (y)
        keys.push_back(PlainKey(1, tools::SeqReal(*y)));
    return Parameter("RealTrack", name, id, std::move(keys));
}

// A colour of a colour key: alpha in the top byte, then blue, green, red.
tools::SequenceTrackDef Colour(const char* name, int32_t id, uint32_t abgr)
{
    return Parameter("ColourTrack", name, id, {PlainKey(0, tools::SeqInt(int32_t(abgr)))});
}

// A sequence of 60 frames a second with one graphic track of the sprite over the given children.
tools::SequenceDef GraphicOf(int sprite, std::vector<tools::SequenceTrackDef> children = {})
{
    tools::SequenceDef s = OneTrackSequence("seq", "GraphicTrack", sprite);
    s.playbackSpeed = 60.0f;
    s.tracks[0].children = std::move(children);
    return s;
}

// A sprite that owns a sequence of 10 frames a second whose sprite-frames track shows image from frame
// `from` for 100 frames.
tools::SpriteSpec WithOwnSequence(tools::SpriteSpec sprite, int32_t image, float from)
{
    tools::SequenceDef own;
    own.name = sprite.name;
    own.playbackSpeed = 10.0f;
    tools::SequenceTrackDef frames;
    frames.type = "SpriteFramesTrack";
    frames.name = "frames";
    tools::SequenceKeyframeDef key;
    key.frame = from;
    key.length = 100.0f;
    key.keys.push_back({0, {tools::SeqInt(image)}, std::nullopt});
    frames.keyframes = {key};
    own.tracks = {frames};
    sprite.sequence = true;
    sprite.sequenceEntry = own;
    return sprite;
}

} // namespace

// The rows of the graphic drawer, one element each, held at its head: the node's colours times the
// element's blend, the frame overrides, negative frame positions, sprites of one frame and sprites
// with their own sequence, the tracks a disabled and an invisible track leave their nodes to, and a
// nine-slice under a node scale and under an element scale.
TEST_F(RoomDrawRun, GraphicTrackRowsDrawWhatTheirNodesAndSpritesSay)
{
    tools::SpriteSpec one; // sprite 4: the white frame alone
    one.name = "spr_one";
    one.width = one.height = 8;
    one.bboxRight = one.bboxBottom = 7;
    one.frames = {1};
    tools::SpriteSpec sliced; // sprite 6: black, the quadrant image, cyan and magenta in a row
    sliced.name = "spr_sliced";
    sliced.width = 32;
    sliced.height = 8;
    sliced.bboxRight = 31;
    sliced.bboxBottom = 7;
    sliced.frames = {0};
    tools::NineSliceSpec slices;
    slices.left = slices.right = 8;
    slices.top = slices.bottom = 2;
    sliced.nineSlice = slices;
    tools::GameDataBuilder game;
    // Sprite 4's own sequence has no key at the head, sprite 5's shows image 3 from frame 0.
    tools::SpriteSpec backwards = *FourFrames(); // sprite 7
    backwards.playbackSpeed = -10.0f;
    AddAssets(game, {WithOwnSequence(one, 0, 50.0f), WithOwnSequence(*FourFrames(), 3, 0.0f), sliced, backwards});

    const uint32_t room = Rgb(0xC0, 0xC0, 0xC0);
    struct Probe
    {
        int dx, dy;
        uint32_t colour;
    };
    struct Row
    {
        const char* what;
        tools::SequenceDef sequence;
        int x, y;
        float head;
        uint32_t blend; // the element's colour: alpha, blue, green, red
        std::vector<Probe> probes;
        float scale = 1.0f; // the element's
    };
    // Tracks load in the reverse of their file order: the list runs disabled, invisible, shown.
    tools::SequenceDef tagged = GraphicOf(0, {Real("position", 14, 20.0f, 0.0f)});
    tools::SequenceDef invisible = GraphicOf(0, {Real("position", 14, 10.0f, 0.0f)});
    invisible.tracks[0].tags = {{1, 0}};
    tools::SequenceDef disabled = GraphicOf(0, {Real("position", 14, 0.0f, 0.0f)});
    disabled.tracks[0].tags = {{2, 0}};
    tagged.tracks.push_back(invisible.tracks[0]);
    tagged.tracks.push_back(disabled.tracks[0]);
    const Row rows[] = {
        // (1 + 0.5) x 255 clamps to 255; 0.5 x 255; (0 + 0.5) x the element's 128 gives 64.
        {"colour: (multiply + add) x element blend, clamped", GraphicOf(0, {Colour("blend_multiply", 10, 0xFF007FFFu),
                                                                             Colour("blend_add", 9, 0x007F007Fu)}),
         8, 8, 0.0f, 0xFF80FFFFu, {{1, 1, Rgb(255, 127, 63)}}},
        {"image index 7 of a 4-frame sprite clamps to frame 3", GraphicOf(3, {Real("image_index", 18, 7.0f)}), 28, 8,
         0.0f, 0xFFFFFFFFu, {{1, 1, kMagenta}}},
        {"image index -2 clamps to frame 0 (wrapping would give 2)", GraphicOf(3, {Real("image_index", 18, -2.0f)}),
         108, 8, 0.0f, 0xFFFFFFFFu, {{1, 1, kWhite}}},
        // The image position is 2 x 9 frames; a sixth of it gives frame 3, where the head alone gives 1.
        {"image speed 2 frames by the image position", GraphicOf(3, {Real("image_speed", 17, 2.0f)}), 48, 8, 9.0f,
         0xFFFFFFFFu, {{1, 1, kMagenta}}},
        {"a one-frame sprite shows frame 0 whatever its own sequence says", GraphicOf(4), 68, 8, 3.0f, 0xFFFFFFFFu,
         {{1, 1, kWhite}}},
        // Playing backwards, a sixth of the head gives frame positions -1 and -4.
        {"frame position -1 counts back to frame 3", GraphicOf(7), 128, 8, 6.0f, 0xFFFFFFFFu, {{1, 1, kMagenta}}},
        {"frame position -4 counts back to frame 0", GraphicOf(7), 148, 8, 24.0f, 0xFFFFFFFFu, {{1, 1, kWhite}}},
        // Position 0.5 of the sprite's own sequence, whose frames track shows image 3 (the head alone gives 0).
        {"a sprite with its own sequence shows its frames track's image", GraphicOf(5), 88, 8, 3.0f, 0xFFFFFFFFu,
         {{1, 1, kMagenta}}},
        {"a disabled track takes no node, an invisible one takes its own", tagged, 8, 30, 0.0f, 0xFFFFFFFFu,
         {{21, 1, kWhite}, {11, 1, room}, {1, 1, room}}},
        // Scaled by 2 to 64 x 16: the 8-pixel columns of black and magenta keep their width, the 16 between
        // them stretch to 48 (the plain scaled sprite is black to 16 and magenta from 48).
        {"a nine-slice under a node scale of 2 keeps its corners", GraphicOf(6, {Real("scale", 15, 2.0f, 2.0f)}), 8, 60,
         0.0f, 0xFFFFFFFFu,
         {{4, 1, kBlack}, {12, 1, kRed}, {52, 1, kCyan}, {60, 1, kMagenta}, {4, 15, kBlack}, {60, 15, kMagenta},
          {66, 1, room}, {4, 17, room}}},
        {"a nine-slice under an element scale of 2 is zoomed whole", GraphicOf(6), 8, 84, 0.0f, 0xFFFFFFFFu,
         {{12, 1, kBlack}, {20, 1, kRed}, {52, 1, kMagenta}, {66, 1, room}}, 2.0f},
    };
    std::vector<tools::SequenceDef> sequences;
    tools::RoomLayerDef layer = Layer("Sequences", 1, 3, 0);
    for (const Row& row : rows) {
        tools::LayerAssetDef element = SpriteElement(int(sequences.size()), row.x, row.y);
        element.speed = 0.0f;
        element.imageIndex = row.head;
        element.colour = row.blend;
        element.xscale = element.yscale = row.scale;
        layer.sequences.push_back(element);
        sequences.push_back(row.sequence);
    }
    game.AddChunk(std::make_unique<tools::SequencesChunk>(std::move(sequences)));
    tools::RoomDef r = Room();
    r.layers = {layer};
    AddRooms(game, {r});
    game.Header().roomOrder = {0};
    Start(game);
    RunFrames(2);
    for (const Row& row : rows)
        for (const Probe& p : row.probes)
            Expect(row.x + p.dx, row.y + p.dy, p.colour, row.what);
}
