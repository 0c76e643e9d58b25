// Vector sprites drawn into a 128 x 128 offscreen frame and read back: masks through the stencil,
// gradient and bitmap fills, colour transforms, anti-aliasing fringes and tiling. Payloads come
// from the tools' vector payload writer; coordinates below are pixels (20 twips each).
#include "Frame_Colours.h"
#include "shell/Window_Main.h"

#include "VectorPayload.h"

#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/Graphics_Present.h"
#include "gfx/State_Block.h"
#include "gfx/Vertex_Builder.h"
#include "platform/window/Main_Window.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Vector_Sprite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <tuple>
#include <vector>

namespace {

constexpr int kVectorFrame = 128;
constexpr float kTwips = 20;

bool NearVector(uint32_t a, uint32_t b, int tolerance = 10)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

tools::VectorFill SolidFill(uint32_t colour)
{
    tools::VectorFill fill;
    fill.type = 1;
    fill.colour = colour;
    return fill;
}

// A rectangle item in pixels.
tools::VectorItem Rect(int32_t id, const tools::VectorFill& fill, float left, float top, float right, float bottom)
{
    return tools::ConvexShape(id, fill, tools::RectCorners(left * kTwips, top * kTwips, right * kTwips, bottom * kTwips));
}

tools::VectorObject Place(int32_t item, int32_t depth, int32_t clipDepth = 0)
{
    tools::VectorObject o;
    o.item = item;
    o.depth = depth;
    o.clipDepth = clipDepth;
    return o;
}

tools::VectorPayload DrawnPayload(std::vector<tools::VectorItem> items,
                                  std::vector<std::vector<tools::VectorObject>> frames)
{
    tools::VectorPayload p;
    p.items = std::move(items);
    for (auto& objects : frames) {
        tools::VectorFrame frame;
        frame.objects = std::move(objects);
        p.frames.push_back(frame);
    }
    p.bounds = {0, 64 * kTwips, 0, 64 * kTwips};
    return p;
}

std::unique_ptr<CSprite> Load(const tools::VectorPayload& payload, int xOrigin = 0, int yOrigin = 0)
{
    auto sprite = std::make_unique<CSprite>();
    const std::vector<uint8_t> bytes = payload.Build();
    EXPECT_TRUE(sprite->LoadVectorData(bytes.data(), bytes.size(), xOrigin, yOrigin));
    sprite->kind = SPRITE_KIND_VECTOR;
    return sprite;
}

class VectorDraw : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        CreateMainWindow(kVectorFrame, kVectorFrame);
        ASSERT_TRUE(GR_D3D_Init(g_hMainWindow, kVectorFrame, kVectorFrame, 0));
        ASSERT_TRUE(BeginFrame());
        SetTextureInterpolation(false);
        SetViewArea(0, 0, kVectorFrame, kVectorFrame, 0);
        DrawClear(0xFF000000u);
    }

    void TearDown() override
    {
        g_SwfAAEnabled = false;
        g_SwfAALevel = 1;
        if (g_SceneBegun)
            GraphicsEndScene();
        GraphicsFrontEndShutdown();
        DestroyMainWindow();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    static uint32_t At(int x, int y) { return ReadScreenPixel(x, y); }

    void ExpectPixels(std::initializer_list<std::tuple<int, int, uint32_t>> expected, int tolerance = 10)
    {
        for (const auto& [x, y, colour] : expected)
            EXPECT_TRUE(NearVector(At(x, y), colour, tolerance))
                << x << "," << y << " is " << std::hex << At(x, y) << " not " << colour;
    }

    static void Clear() { DrawClear(0xFF000000u); }
};

// A mask of clip depth 5 over the left half clips the objects at depths 2 to 5; the object at
// depth 6 first takes the mask away and draws whole. The mask itself is never seen.
TEST_F(VectorDraw, AMaskClipsTheObjectsUpToItsClipDepth)
{
    std::vector<tools::VectorItem> items = {Rect(1, SolidFill(0xFFFFFFFFu), 0, 0, 32, 64)};
    const uint32_t colours[5] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF00FFFFu, 0xFFFFFF00u};
    for (int k = 0; k < 5; ++k)
        items.push_back(Rect(2 + k, SolidFill(colours[k]), 0, float(8 * k), 64, float(8 * k + 8)));
    std::vector<tools::VectorObject> objects = {Place(0, 1, 5)};
    for (int k = 0; k < 5; ++k)
        objects.push_back(Place(1 + k, 2 + k));
    const auto sprite = Load(DrawnPayload(items, {objects}));
    sprite->Draw(0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
    ExpectPixels({{26, 14, kRed}, {58, 14, kBlack},      // depth 2
                  {26, 22, kGreen}, {58, 22, kBlack},    // depth 3
                  {26, 30, kBlue}, {58, 30, kBlack},     // depth 4
                  {26, 38, kYellow}, {58, 38, kBlack},   // depth 5
                  {26, 46, kCyan}, {58, 46, kCyan},      // depth 6: unclipped
                  {20, 60, kBlack}});                    // the mask alone
}

// Two nested masks show their content only where both cover. The frame leaves the stencil as it
// found it, so drawing it again over itself clips the same way.
TEST_F(VectorDraw, NestedMasksShowWhereBothCoverAndLeaveTheStencilAsFound)
{
    const auto sprite = Load(DrawnPayload({Rect(1, SolidFill(0xFFFFFFFFu), 0, 0, 40, 32),
                                           Rect(2, SolidFill(0xFFFFFFFFu), 20, 0, 60, 32),
                                           Rect(3, SolidFill(0xFFFFFFFFu), 0, 0, 64, 32)},
                                          {{Place(0, 1, 10), Place(1, 2, 10), Place(2, 3)}}));
    sprite->Draw(0, 0, 0, 1, 1, 0, 0x0000FF, 1); // red
    sprite->Draw(0, 0, 0, 1, 1, 0, 0x00FF00, 1); // green over it
    // After both, an unmasked draw reaches everywhere: the stencil test is off again.
    const auto plain = Load(DrawnPayload({Rect(1, SolidFill(0xFFFFFFFFu), 0, 0, 8, 8)}, {{Place(0, 1)}}));
    plain->Draw(0, 100, 100, 1, 1, 0, 0xFF0000, 1);
    ExpectPixels({{10, 16, kBlack}, {30, 16, kGreen}, {38, 16, kGreen}, {50, 16, kBlack}, {62, 16, kBlack},
                  {104, 104, kBlue}});
}

// Gradient fills over a 64 x 64 square whose fill matrix maps it onto the gradient square.
TEST_F(VectorDraw, GradientsFollowTheirStops)
{
    auto gradient = [](int32_t kind, std::vector<std::pair<int32_t, uint32_t>> stops) {
        tools::VectorFill fill;
        fill.type = 2;
        fill.kind = kind;
        fill.stops = std::move(stops);
        const float scale = 32768.0f / (64 * kTwips);
        fill.matrix = {scale, 0, -16384, 0, scale, -16384, 0, 0, 1};
        return fill;
    };
    struct Case
    {
        const char* what;
        tools::VectorFill fill;
        std::vector<std::tuple<int, int, uint32_t>> expected; // square pixels
    } cases[] = {
        {"one stop: its colour everywhere",
         gradient(0, {{128, 0xFF00FF00u}}),
         {{1, 1, kGreen}, {32, 32, kGreen}, {62, 62, kGreen}}},
        {"linear: past the last stop its colour",
         gradient(0, {{0, 0xFF0000FFu}, {128, 0xFFFF0000u}}),
         {{0, 10, kRed}, {40, 10, kBlue}, {63, 50, kBlue}}},
        {"radial: the centre takes the first stop, the corners the last",
         gradient(1, {{0, 0xFF0000FFu}, {255, 0xFFFF0000u}}),
         {{31, 31, kRed}, {0, 0, kBlue}, {63, 0, kBlue}, {0, 63, kBlue}, {63, 63, kBlue}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        const auto sprite = Load(DrawnPayload({Rect(1, c.fill, 0, 0, 64, 64)}, {{Place(0, 1)}}));
        sprite->Draw(0, 32, 32, 1, 1, 0, 0xFFFFFF, 1);
        for (const auto& [x, y, colour] : c.expected)
            ExpectPixels({{32 + x, 32 + y, colour}}, 12);
    }
}

// Solid colours pass through the draw colour and the object's multipliers and offsets; an
// embedded bitmap (raw pixels, blue first) fills through its matrix.
TEST_F(VectorDraw, ColourTransformsAndBitmapFills)
{
    tools::VectorObject transformed = Place(0, 1);
    transformed.multiply = {256, 0, 256, 256}; // no green
    transformed.add = {0, 0, 255, 0};          // full blue
    const auto coloured = Load(DrawnPayload({Rect(1, SolidFill(0xFFFFFFFFu), 0, 0, 16, 16)}, {{transformed}}));
    coloured->Draw(0, 0, 0, 1, 1, 0, 0x00FFFF, 1); // yellow draw colour: red and green

    tools::VectorPayload bitmap;
    bitmap.version = 7;
    tools::VectorItem pixels;
    pixels.type = 2;
    pixels.id = 9;
    pixels.format = 6;
    pixels.width = pixels.height = 2;
    // Blue, green, red, alpha per pixel: red, green / blue, white.
    pixels.block1 = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
    tools::VectorFill fill;
    fill.type = 3;
    fill.kind = 1;
    fill.bitmapId = 9;
    fill.matrix = {2.0f / (32 * kTwips), 0, 0, 0, 2.0f / (32 * kTwips), 0, 0, 0, 1}; // the square onto 2 x 2 pixels
    bitmap.items = {pixels, Rect(1, fill, 0, 0, 32, 32)};
    tools::VectorFrame frame;
    frame.objects = {Place(1, 1)};
    bitmap.frames = {frame};
    bitmap.bounds = {0, 32 * kTwips, 0, 32 * kTwips};
    const auto filled = Load(bitmap);
    filled->Draw(0, 64, 64, 1, 1, 0, 0xFFFFFF, 1);

    ExpectPixels({{8, 8, Rgb(255, 0, 255)}, {20, 8, kBlack}, {72, 72, kRed}, {88, 72, kGreen}, {72, 88, kBlue},
                  {88, 88, kWhite}, {100, 72, kBlack}});
}

// Fringes widen each edge by about a pixel fading to nothing; level 0 gives them no width, and
// masks never get one.
TEST_F(VectorDraw, FringesFollowTheLevelAndMasksHaveNone)
{
    // A 32 x 32 square whose right edge (points 1 and 2) has outward fringe directions.
    auto fringed = [](const tools::VectorFill& fill) {
        tools::VectorItem item = Rect(1, fill, 0, 0, 32, 32);
        tools::VectorMesh& mesh = item.subshapes[0].meshes[0];
        mesh.fillFringeDirections = {0, 0, 1, 0, 1, 0};
        mesh.fillFringeEdges = {1, 2};
        return item;
    };
    struct Case
    {
        bool masked;
        float level;
        bool fringeSeen;
    } cases[] = {{false, 1, true}, {false, 0, false}, {true, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "masked " << c.masked << " level " << c.level);
        Clear();
        g_SwfAAEnabled = true;
        g_SwfAALevel = c.level;
        const auto sprite =
            c.masked
                ? Load(DrawnPayload({fringed(SolidFill(0xFFFFFFFFu)), Rect(2, SolidFill(0xFFFFFFFFu), 0, 0, 64, 32)},
                                    {{Place(0, 1, 5), Place(1, 2)}}))
                : Load(DrawnPayload({fringed(SolidFill(0xFFFFFFFFu))}, {{Place(0, 1)}}));
        sprite->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
        const uint32_t edge = At(32, 16);
        const int red = int(edge & 0xFF);
        EXPECT_TRUE(NearVector(At(31, 16), kWhite)) << std::hex << At(31, 16);
        if (c.fringeSeen)
            EXPECT_TRUE(red > 40 && red < 220) << std::hex << edge;
        else
            EXPECT_EQ(red, 0) << std::hex << edge;
        EXPECT_TRUE(NearVector(At(34, 16), kBlack)) << std::hex << At(34, 16);
    }
}

// Placement through the origin and the scales; tiling across only gives one row at the given y.
TEST_F(VectorDraw, OriginScaleAndTiling)
{
    tools::VectorPayload square = DrawnPayload({Rect(1, SolidFill(0xFF0000FFu), 0, 0, 16, 16)}, {{Place(0, 1)}});
    square.bounds = {0, 16 * kTwips, 0, 16 * kTwips};
    const auto centred = Load(square, 8, 8);
    EXPECT_EQ(centred->width, 16);
    centred->Draw(0, 64, 20, 2, 1, 0, 0xFFFFFF, 1);
    ExpectPixels({{49, 13, kRed}, {78, 26, kRed}, {46, 20, kBlack}, {64, 10, kBlack}});

    Clear();
    const auto tiled = Load(square);
    tiled->DrawTiled(0, 5, 60, 1, 1, true, false, 0, 0, kVectorFrame, kVectorFrame, 0xFFFFFF, 1);
    ExpectPixels({{2, 66, kRed}, {40, 66, kRed}, {125, 74, kRed}, {40, 58, kBlack}, {40, 77, kBlack}, {40, 10, kBlack}});
}

} // namespace
