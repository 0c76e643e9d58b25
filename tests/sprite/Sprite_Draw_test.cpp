// In process: sprites of a builder-made game data file drawn into a 128 x 128 offscreen frame
// and read back, against pixels worked out from the fixture.
#include "Frame_Colours.h"
#include "shell/Window_Main.h"
#include "game/Game_Data_Test_Util.h"
#include "support/Recording_Console.h"
#include "support/Game_Data_Load.h"
#include "support/Image_Fixtures.h"
#include "support/TempDir.h"
#include "vm/Error_Capture.h"

#include "GameDataBuilder.h"
#include "SpritesChunk.h"
#include "TexturePagesChunk.h"

#include "game/Instance.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/Graphics_Present.h"
#include "gfx/Graphics_Primitive.h"
#include "gfx/State_Block.h"
#include "gfx/Texture_Pages.h"
#include "gfx/Vertex_Builder.h"
#include "platform/window/Main_Window.h"
#include "sequence/Sequence_Class.h"
#include "sprite/NineSlice_Data.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "vm/Code_Main.h"
#include "vm/Function_Math.h"
#include "vm/GC_Object.h"
#include "vm/Variable_Builtin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

constexpr int kSpriteFrame = 128;

bool NearColour(uint32_t a, uint32_t b, int tolerance = 8)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// The page: four 4 x 4 frames side by side at y 0 (frame k: its left half colour k, its right half
// grey), and below them at y 4 a 48 x 48 nine-slice frame (corners red, green, blue, white; edges
// magenta; the centre yellow in its left half and cyan in its right half).
uint32_t SheetPixel(int x, int y)
{
    if (y < 4) {
        if (x >= 16)
            return 0;
        const uint32_t colours[4] = {kRed, kGreen, kBlue, kWhite};
        return x % 4 < 2 ? colours[x / 4] : kGrey;
    }
    y -= 4;
    if (x >= 48 || y >= 48)
        return 0;
    const int col = x < 16 ? 0 : x < 32 ? 1 : 2, row = y < 16 ? 0 : y < 32 ? 1 : 2;
    if (col != 1 && row != 1)
        return row == 0 ? (col == 0 ? kRed : kGreen) : (col == 0 ? kBlue : kWhite);
    if (col == 1 && row == 1)
        return x < 24 ? kYellow : kCyan;
    return kMagenta;
}

std::vector<uint8_t> PagePng()
{
    PngSpec spec;
    spec.width = 64;
    spec.height = 52;
    spec.colourType = 6;
    for (int y = 0; y < spec.height; ++y)
        for (int x = 0; x < spec.width; ++x) {
            const uint32_t c = SheetPixel(x, y);
            for (int shift : {0, 8, 16, 24})
                spec.samples.push_back(uint16_t((c >> shift) & 0xFF));
        }
    return EncodePng(spec);
}

class SpriteDraw : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_gcWasEnabled = g_GCEnabled;
        g_GCEnabled = false;
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        CreateMainWindow(kSpriteFrame, kSpriteFrame);
        ASSERT_TRUE(GR_D3D_Init(g_hMainWindow, kSpriteFrame, kSpriteFrame, 0));
        ASSERT_TRUE(BeginFrame());
        SetTextureInterpolation(false);

        const std::filesystem::path png = m_dir.Path() / "page.png";
        const std::vector<uint8_t> bytes = PagePng();
        std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        std::vector<tools::TexturePageEntrySpec> entries;
        for (int k = 0; k < 4; ++k)
            entries.push_back(tools::TexturePageEntrySpec::Whole(0, int16_t(4 * k), 0, 4, 4));
        entries.push_back(tools::TexturePageEntrySpec::Whole(0, 0, 4, 48, 48));
        tools::SpriteSpec frames;
        frames.name = "spr_frames";
        frames.width = frames.height = 4;
        frames.frames = {0, 1, 2, 3};
        tools::SpriteSpec sliced;
        sliced.name = "spr_sliced";
        sliced.width = sliced.height = 48;
        sliced.frames = {4};
        sliced.nineSlice = tools::NineSliceSpec{16, 16, 16, 16, true, {0, 0, 0, 0, 0}};
        tools::GameDataBuilder builder;
        builder.AddChunk(std::make_unique<tools::TexturePageChunk>(std::vector<tools::TexturePage>{tools::TexturePage::FromFile(png)}));
        builder.AddChunk(std::make_unique<tools::TexturePageEntryChunk>(entries));
        builder.AddChunk(std::make_unique<tools::SpritesChunk>(std::vector<std::optional<tools::SpriteSpec>>{frames, sliced}));
        m_image = builder.Build();
        const LoadOutcome outcome = LoadImage(m_image);
        ASSERT_TRUE(outcome.loaded) << outcome.error;
        m_frames = Sprite_Data(0);
        m_sliced = Sprite_Data(1);
        // The whole frame is the view, as the room drawing sets it.
        SetViewArea(0, 0, kSpriteFrame, kSpriteFrame, 0);
        ASSERT_NE(m_frames, nullptr);
        ASSERT_NE(m_sliced, nullptr);
        DrawClear(0xFF000000u);
    }

    void TearDown() override
    {
        Sprite_Shutdown();
        TexturePages_Free();
        SetDrawAlpha(1);
        g_CullingDisabled = 0;
        if (g_SceneBegun)
            GraphicsEndScene();
        GraphicsFrontEndShutdown();
        DestroyMainWindow();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        g_GCEnabled = m_gcWasEnabled;
    }

    uint32_t At(int x, int y)
    {
        if (m_pixels.empty()) {
            uint8_t* data = GetScreenRegionData(0, 0, kSpriteFrame, kSpriteFrame);
            m_pixels.assign(size_t(kSpriteFrame) * kSpriteFrame, 0);
            if (data != nullptr) {
                std::memcpy(m_pixels.data(), data, m_pixels.size() * 4);
                std::free(data);
            }
        }
        return m_pixels[size_t(y) * kSpriteFrame + size_t(x)];
    }

    void ExpectPixels(std::initializer_list<std::tuple<int, int, uint32_t>> expected)
    {
        for (const auto& [x, y, colour] : expected)
            EXPECT_TRUE(NearColour(At(x, y), colour))
                << x << "," << y << " is " << std::hex << At(x, y) << " not " << colour;
    }

    TempDir m_dir;
    std::vector<uint8_t> m_image;
    std::vector<uint32_t> m_pixels;
    CSprite* m_frames = nullptr;
    CSprite* m_sliced = nullptr;
    bool m_gcWasEnabled = false;
};

TEST_F(SpriteDraw, FrameChoiceScaleAndAngle)
{
    // Frame -1 is frame 3 (white | grey), scale 2, turned a quarter anticlockwise about (32, 32):
    // image (u, v) lands at (32 + 2v, 32 - 2u), so its white left half runs along y 28..32.
    m_frames->Draw(-1, 32, 32, 2, 2, 90, 0xFFFFFF, 1);
    // Frame -0.5 floors to -1 as well; drawn plain at (80, 10).
    m_frames->Draw(-0.5f, 80, 10, 1, 1, 0, 0xFFFFFF, 1);
    ExpectPixels({{34, 30, kWhite}, {38, 30, kWhite}, {34, 26, kGrey}, {38, 25, kGrey}, {34, 34, kBlack}, {30, 30, kBlack},
                  {80, 10, kWhite}, {83, 10, kGrey}});

    // With a sequence a negative frame draws nothing.
    m_pixels.clear();
    DrawClear(0xFF000000u);
    m_frames->sequence = new CSequence();
    m_frames->Draw(-1, 32, 32, 1, 1, 0, 0xFFFFFF, 1);
    m_frames->DrawSimple(-1, 32, 32);
    m_frames->Draw(1, 60, 60, 1, 1, 0, 0xFFFFFF, 1);
    ExpectPixels({{32, 32, kBlack}, {60, 60, kGreen}});
}

TEST_F(SpriteDraw, InstancesDrawFromTheirImageFields)
{
    // Image index 6.7 truncates to 6 and wraps to frame 2 (blue | grey); scale -2 mirrors it about
    // the origin at the corner, so the blue half lies on x 36..40 and grey on x 32..36. The blend
    // tints white frame 3 of the second instance, which its alpha then halves.
    CInstance* mirrored = new CInstance(40, 20, 100001, 0, false);
    mirrored->i_imageindex = 6.7f;
    mirrored->i_imagescalex = -2;
    mirrored->i_imagescaley = 2;
    CInstance* tinted = new CInstance(60, 60, 100002, 0, false);
    tinted->i_imageindex = 3;
    tinted->i_imageblend = 0xFF0000; // blue: colours are 0xBBGGRR
    tinted->i_imagealpha = 0.5f;
    m_frames->DrawInstance(mirrored);
    m_frames->DrawInstance(tinted);
    m_frames->DrawInstance(nullptr);
    // Culled by its own scale's reach: at x -13 a scale-1 instance reaches only to -7.
    CInstance* outside = new CInstance(-13, 60, 100003, 0, false);
    FlushVerts();
    const int32_t before = g_VertexBatch.used;
    m_frames->DrawInstance(outside);
    EXPECT_EQ(g_VertexBatch.used, before);
    ExpectPixels({{37, 22, kBlue}, {39, 27, kBlue}, {33, 22, kGrey}, {41, 22, kBlack}, {31, 22, kBlack},
                  {61, 61, Rgb(0, 0, 128)}, {64, 61, kBlack}});
    delete mirrored;
    delete tinted;
    delete outside;
}

TEST_F(SpriteDraw, SimpleDrawsFollowTheDrawAlpha)
{
    SetDrawAlpha(0.5f);
    m_frames->DrawSimple(3, 10, 10);
    m_frames->Draw(3, 20, 10, 1, 1, 0, 0xFFFFFF, 1); // the general draw takes its own alpha
    m_sliced->DrawSimple(0, 40, 40);                  // sliced: alpha 1
    ExpectPixels({{10, 10, Rgb(128, 128, 128)}, {20, 10, kWhite}, {45, 45, kRed}});
}

TEST_F(SpriteDraw, CullingUsesTheScaledRadius)
{
    // A 4 x 4 frame with its origin at the corner reaches ceil(sqrt(32)) = 6 pixels; at scale 2, 12.
    ASSERT_EQ(m_frames->boundingRadius, 6);
    struct Case
    {
        float x;
        bool culling;
        bool drawn;
    } cases[] = {{-11.5f, true, true}, {-12.5f, true, false}, {-12.5f, false, true}, {kSpriteFrame + 11.5f, true, true},
                 {kSpriteFrame + 12.5f, true, false}};
    for (const Case& c : cases) {
        g_CullingDisabled = c.culling ? 0 : 1;
        FlushVerts();
        const int32_t before = g_VertexBatch.used;
        m_frames->Draw(0, c.x, 20, 2, -2, 0, 0xFFFFFF, 1);
        EXPECT_EQ(g_VertexBatch.used > before, c.drawn) << c.x << " culling " << c.culling;
    }
}

TEST_F(SpriteDraw, FramesWithoutEntriesAndNineSliceRefusalsReport)
{
    RecordingConsole console;
    m_frames->frames[2] = nullptr;
    m_frames->Draw(2, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
    m_frames->DrawSimple(2, 10, 10);
    EXPECT_EQ(console.text, "Error attempting to draw sprite spr_frames\nError attempting to draw sprite (7) spr_frames\n");
    EXPECT_FALSE(m_frames->ReadBackBitmaps());

    const std::string refusal = "This function can't be used to draw sprites that have nine-slice drawing enabled";
    EXPECT_NE(RuntimeErrorOf([&] { m_sliced->DrawPart(0, 0, 0, 8, 8, 0, 0, 1, 1, 0xFFFFFF, 1); }).find(refusal), std::string::npos);
    EXPECT_NE(RuntimeErrorOf([&] { m_sliced->DrawTiled(0, 0, 0, 1, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1); }).find(refusal),
              std::string::npos);
    EXPECT_NE(RuntimeErrorOf([&] { m_sliced->DrawPos(0, 0, 0, 8, 0, 8, 8, 0, 8, 0xFFFFFF, 1); }).find(refusal), std::string::npos);
    m_sliced->nineSlice->m_enabled = false;
    EXPECT_EQ(RuntimeErrorOf([&] { m_sliced->DrawPart(0, 0, 0, 8, 8, 0, 0, 1, 1, 0xFFFFFF, 1); }), "");
}

TEST_F(SpriteDraw, NineSliceCornersKeepTheirSize)
{
    // Stretched to 96 x 48 (its origin ignored): corners 16 x 16, edges and centre stretched.
    m_sliced->xOrigin = m_sliced->yOrigin = 10;
    m_sliced->DrawStretched(0, 0, 0, 96, 48, 0xFFFFFF, 1);
    ExpectPixels({{1, 1, kRed}, {15, 15, kRed}, {16, 8, kMagenta}, {80, 8, kGreen}, {95, 15, kGreen}, {79, 8, kMagenta},
                  {8, 40, kBlue}, {88, 40, kWhite}, {20, 24, kYellow}, {75, 24, kCyan}, {96, 8, kBlack}, {8, 48, kBlack}});
}

TEST_F(SpriteDraw, TiledCentreRepeatsAndIsLaidOutOncePerSize)
{
    // Centre in mode 1, 72 wide: the centre cell is 40 wide, 2.5 tiles of 16 (yellow | cyan).
    CNineSliceData* nine = m_sliced->nineSlice;
    nine->m_tileModes[NINESLICE_CENTRE] = NINESLICE_REPEAT;
    nine->m_layoutStale = true;
    m_sliced->DrawStretched(0, 0, 0, 72, 48, 0xFFFFFF, 1);
    ExpectPixels({{18, 24, kYellow}, {30, 24, kCyan}, {34, 24, kYellow}, {46, 24, kCyan}, {50, 24, kYellow},
                  {55, 24, kYellow}, {57, 24, kMagenta}, {60, 8, kGreen}});
    // Eight stretched cells and three centre tiles, the last cut to half a tile.
    EXPECT_EQ(nine->m_vertexCount, 8 * 6 + 3 * 6);
    // The third tile (vertices from 36: the top row's 18, the left edge's 6, two tiles' 12) ends at
    // the cell's end, x 56, with half the tile's texture width (u 0.25 to 0.375 on the 64-wide page).
    const int topRight = 36 + 1;
    EXPECT_FLOAT_EQ(nine->m_positions[2 * topRight], 56);
    EXPECT_FLOAT_EQ(nine->m_uvs[2 * 36], 0.25f);
    EXPECT_FLOAT_EQ(nine->m_uvs[2 * topRight], 0.375f);

    // The same size again draws from the cache; any change of size lays it out again.
    const float marker = -1234.5f;
    nine->m_positions[0] = marker;
    m_sliced->DrawStretched(0, 0, 60, 72, 48, 0xFFFFFF, 1);
    EXPECT_EQ(nine->m_positions[0], marker);
    m_sliced->DrawStretched(0, 0, 60, 72, 48.5f, 0xFFFFFF, 1);
    EXPECT_NE(nine->m_positions[0], marker);
}

TEST_F(SpriteDraw, TileModePropertyReadsAndWrites)
{
    CNineSliceData* nine = m_sliced->nineSlice;
    RValue* property = nine->m_prototype->FindVarByName("tilemode");
    ASSERT_NE(property, nullptr);
    RValue modes;
    CreateRealArray(&modes, 5, 0.0, 1.0, 2.0, 3.0, 9.0);
    RecordingConsole console;
    AssignOrSetProperty(property, &modes, AsInstance(nine), ARRAY_INDEX_NONE);
    RValue_Free(&modes);
    const int32_t expected[5] = {0, 1, 2, 3, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(nine->m_tileModes[i], expected[i]) << i;
    EXPECT_EQ(console.text, "Invalid mode (9) passed to tilemode property in nineslice, defaulting to stretch mode\n");
    EXPECT_TRUE(nine->m_layoutStale);

    struct Case
    {
        const char* property;
        int32_t index;
        bool write;
        int length;
        const char* error;
    } cases[] = {
        {"left", 0, false, 0, "trying to index a property which is not an array"},
        {"enabled", 1, true, 0, "trying to index a property which is not an array"},
        {"tilemode", 5, false, 0, "trying to access index 5 from an array with 5 elements"},
        {"tilemode", -1, true, 0, "trying to access index -1 from an array with 5 elements"},
        {"tilemode", ARRAY_INDEX_NONE, true, 3, "Array passed to tilemode property is too small - should have 5 elements"},
    };
    for (const Case& c : cases) {
        RValue* cell = nine->m_prototype->FindVarByName(c.property);
        ASSERT_NE(cell, nullptr) << c.property;
        const std::string error = RuntimeErrorOf([&] {
            RValue value;
            if (c.length > 0)
                CreateRealArray(&value, c.length, 1.0, 1.0, 1.0);
            else
                RValue_SetReal(&value, 1);
            if (c.write)
                AssignOrSetProperty(cell, &value, AsInstance(nine), c.index);
            else {
                RValue out;
                RValue_SetReal(&out, 0);
                RValue_GetIndexed(&out, cell, AsInstance(nine), c.index, false, false);
            }
            RValue_Free(&value);
        });
        EXPECT_NE(error.find(c.error), std::string::npos) << c.property << " " << c.index << ": " << error;
    }
    EXPECT_EQ(nine->m_tileModes[1], 1); // the refused writes changed nothing
}

} // namespace
