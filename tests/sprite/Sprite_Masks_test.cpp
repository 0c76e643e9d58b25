// Boxes, masks and the per-pixel tests of sprites made natively from bitmaps, and of a sprite
// whose mask the builder packed from a PNG's alpha.
#include "game/Instance.h"
#include "support/Game_Data_Load.h"
#include "support/Image_Fixtures.h"
#include "support/TempDir.h"

#include "GameDataBuilder.h"
#include "SpritesChunk.h"
#include "TexturePagesChunk.h"

#include "core/Memory_Manager.h"
#include "gfx/Graphics_Bitmap32.h"
#include "gfx/TBitmap.h"
#include "gfx/Texture_Table.h"
#include "sprite/NineSlice_Data.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "vm/GC_Object.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// A bitmap of width x height whose pixel (x, y) is opaque where solid(x, y) holds.
template <class Solid>
CBitmap32* MakeBitmap(int width, int height, Solid solid)
{
    CBitmap32* bitmap = CBitmap32::FromColour(width, height, 0xFFFFFF);
    uint32_t bytes = 0;
    uint32_t* pixels = bitmap->GetData(&bytes);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[y * width + x] = solid(x, y) ? 0xFFFFFFFFu : 0x00FFFFFFu;
    return bitmap;
}

// A sprite in the table holding the given frames as bitmaps, with masks built from them.
CSprite* NativeSprite(int width, int height, std::vector<CBitmap32*> frames)
{
    CSprite* sprite = Sprite_Data(Sprite_AddEmpty());
    sprite->width = width;
    sprite->height = height;
    sprite->frameCount = int32_t(frames.size());
    sprite->bitmapCount = int32_t(frames.size());
    sprite->bitmaps = static_cast<CBitmap32**>(MM_ALLOC(sizeof(CBitmap32*) * frames.size(), true));
    for (size_t i = 0; i < frames.size(); ++i)
        sprite->bitmaps[i] = frames[i];
    sprite->CalcBoundingBox();
    sprite->CreateMasks();
    return sprite;
}

CBitmap32* Filled(int width, int height)
{
    return MakeBitmap(width, height, [](int, int) { return true; });
}

class SpriteMasks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_gcWasEnabled = g_GCEnabled;
        g_GCEnabled = false;
    }
    void TearDown() override
    {
        Sprite_Shutdown();
        g_PixelAlignedCollisions = false;
        g_GCEnabled = m_gcWasEnabled;
    }
    bool m_gcWasEnabled = false;
};

TEST_F(SpriteMasks, BoxesByModeScaleAndSlices)
{
    CSprite* sprite = NativeSprite(16, 16, {MakeBitmap(16, 16, [](int x, int y) { return x >= 3 && y >= 2 && x < 12 && y < 9; })});
    EXPECT_EQ(sprite->bbox[0], 3);
    EXPECT_EQ(sprite->bbox[1], 2);
    EXPECT_EQ(sprite->bbox[2], 11);
    EXPECT_EQ(sprite->bbox[3], 8);
    EXPECT_EQ(sprite->bitmapCount, 1); // its own bitmaps stay

    sprite->SetBBoxMode(BBOX_MODE_FULL);
    sprite->xOrigin = sprite->yOrigin = 8;
    struct Case
    {
        float xscale, yscale;
        bool compat;
        float box[4];
    } cases[] = {
        {2, 2, false, {-16, -16, 16, 16}},
        {2, 2, true, {-16, -16, 15, 15}},
        {-1, 1, false, {-8, -8, 8, 8}},
    };
    for (const Case& c : cases) {
        g_PixelAlignedCollisions = c.compat;
        float box[4];
        sprite->GetScaledBBox(box, c.xscale, c.yscale);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(box[i], c.box[i]) << c.xscale << " " << c.compat << " edge " << i;
    }
    g_PixelAlignedCollisions = false;
    sprite->xOrigin = sprite->yOrigin = 0;
    float mirrored[4];
    sprite->GetScaledBBox(mirrored, -1, 1);
    EXPECT_EQ(mirrored[0], -16);
    EXPECT_EQ(mirrored[2], 0);

    // 32 wide with margins 8 and 8 at x scale 2: right + 1 = 32 maps to 64, left 4 stays 4.
    CSprite* sliced = NativeSprite(32, 32, {Filled(32, 32)});
    sliced->bboxMode = BBOX_MODE_MANUAL;
    sliced->SetBBox(4, 0, 31, 31);
    auto* nine = new CNineSliceData();
    nine->m_left = nine->m_right = 8;
    nine->m_enabled = true;
    sliced->SetNineSlice(nine);
    float box[4];
    sliced->GetScaledBBox(box, 2, 1);
    EXPECT_EQ(box[0], 4);
    EXPECT_EQ(box[2], 64);
}

TEST_F(SpriteMasks, CollisionMaskShapesAndTolerance)
{
    CSprite* sprite = NativeSprite(10, 10, {Filled(10, 10), MakeBitmap(10, 10, [](int x, int) { return x == 9; })});
    // Shape 2 in mode 1: an ellipse about (4.5, 4.5) with radii 5.
    sprite->CollisionMask(true, 1, 0, 0, 0, 0, 2, 0);
    ASSERT_TRUE(sprite->masksBuilt);
    EXPECT_EQ(sprite->masks[0].bytes[0], 0);
    EXPECT_EQ(sprite->masks[0].bytes[4], 1);

    // A manual box beyond the frame, kept unclamped by SetBBox, then shape 1 in an unchecked mode:
    // every byte of the frame solid, nothing written outside it.
    sprite->bboxMode = BBOX_MODE_MANUAL;
    sprite->SetBBox(-5, -5, 40, 40);
    sprite->CollisionMask(true, 3, 0, 0, 0, 0, 1, 0);
    EXPECT_EQ(sprite->bbox[0], -5);
    for (int m = 0; m < 2; ++m)
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(sprite->masks[m].bytes[i], 1) << m << " " << i;

    // Without separate masks, frame 1 is its own shape plus frame 0's.
    sprite->CollisionMask(false, 1, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(sprite->masks[1].bytes[0], 1);
    sprite->CollisionMask(true, 1, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(sprite->masks[1].bytes[0], 0);
    EXPECT_EQ(sprite->masks[1].bytes[9], 1);

    // Tolerance 255 in mode 0: no pixel passes, every mask empty, the box (0, 0, 0, 0).
    sprite->CollisionMask(true, 0, 0, 0, 0, 0, 0, 255u << 24);
    EXPECT_EQ(sprite->bbox[0], 0);
    EXPECT_EQ(sprite->bbox[2], 0);
    for (int m = 0; m < 2; ++m)
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(sprite->masks[m].bytes[i], 0);
}

TEST_F(SpriteMasks, FrameBitmapsAndBoxesOfHeldBitmapsAndPageEntries)
{
    CSprite* sprite = NativeSprite(16, 16, {MakeBitmap(16, 16, [](int x, int y) { return x >= 3 && y >= 2 && x < 12 && y < 9; })});
    struct Case
    {
        int frame;
        float box[4];
        bool bitmap;
    } cases[] = {{0, {3, 2, 11, 8}, true}, {-1, {0, 0, 0, 0}, false}, {1, {0, 0, 0, 0}, false}};
    for (const Case& c : cases) {
        float box[4];
        sprite->GetFrameBoundingBox(c.frame, box);
        EXPECT_EQ(std::vector<float>(box, box + 4), std::vector<float>(c.box, c.box + 4)) << c.frame;
        TBitmap* copy = sprite->GetFrameBitmap(c.frame);
        EXPECT_EQ(copy != nullptr, c.bitmap) << c.frame;
        if (copy != nullptr) {
            EXPECT_EQ(copy->GetWidth(), 16);
            EXPECT_EQ(copy->GetFormat(), 7);
            delete copy;
        }
    }
    // A page entry gives its target rectangle grown by its source size; no entry, zeros.
    TexturePageEntry entry{10, 10, 5, 6, 2, 3, 5, 6, 16, 16, 0};
    TexturePageEntry* frames[2] = {&entry, nullptr};
    sprite->frames = frames;
    sprite->frameCount = 2;
    for (int frame : {0, 1}) {
        float box[4];
        sprite->GetFrameBoundingBox(frame, box);
        const std::vector<float> expected = frame == 0 ? std::vector<float>{2, 3, 7, 9} : std::vector<float>(4, 0.0f);
        EXPECT_EQ(std::vector<float>(box, box + 4), expected);
    }
    sprite->frames = nullptr;
    sprite->frameCount = 1;
    sprite->kind = SPRITE_KIND_VECTOR;
    EXPECT_EQ(sprite->GetFrameBitmap(0), nullptr);
    sprite->kind = SPRITE_KIND_BITMAP;
}

TEST_F(SpriteMasks, MasksOfBitmapsSmallerThanTheFrameReadOnlyTheirPixels)
{
    // Frames read back from a page that stores them at half size are half the frame's size.
    CSprite* sprite = NativeSprite(8, 8, {Filled(4, 4)});
    ASSERT_TRUE(sprite->masksBuilt);
    EXPECT_EQ(sprite->masks[0].bytes[3 * 8 + 3], 1);
    EXPECT_EQ(sprite->masks[0].bytes[3 * 8 + 4], 0);
    EXPECT_EQ(sprite->masks[0].bytes[7 * 8 + 7], 0);
    sprite->CollisionMask(true, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(sprite->bbox[2], 3);
    EXPECT_EQ(sprite->masks[0].bytes[7 * 8 + 7], 0);
}

TEST_F(SpriteMasks, PointTestsUseTheFramesMask)
{
    CSprite* sprite = NativeSprite(4, 4, {MakeBitmap(4, 4, [](int x, int) { return x == 0; }),
                                          MakeBitmap(4, 4, [](int x, int) { return x == 1; }),
                                          MakeBitmap(4, 4, [](int x, int) { return x == 2; })});
    // Instance at (10, 10): point (10 + c, 10) lies in column c.
    EXPECT_TRUE(sprite->CollisionPoint(0, 10, 10, 1, 1, 0, 10, 10));
    EXPECT_FALSE(sprite->CollisionPoint(0, 10, 10, 1, 1, 0, 11, 10));
    EXPECT_TRUE(sprite->CollisionPoint(-1, 10, 10, 1, 1, 0, 12, 10)); // frame -1 is mask 2
    EXPECT_FALSE(sprite->CollisionPoint(0, 10, 10, 1, 1, 0, 14, 10)); // outside the frame
    // Turned a quarter anticlockwise: column 0 of the frame runs right along the row above.
    EXPECT_TRUE(sprite->CollisionPoint(0, 10, 10, 1, 1, 90, 12, 9));
    EXPECT_FALSE(sprite->CollisionPoint(0, 10, 10, 1, 1, 90, 12, 10));
    EXPECT_FALSE(sprite->CollisionPoint(0, 10, 10, 1, 1, 90, 10, 12));
    const float box[4] = {10, 10, 14, 14};
    EXPECT_TRUE(sprite->CollisionRectangle(1, box, 10, 10, 1, 1, 0, 11, 0, 11, 20));
    EXPECT_FALSE(sprite->CollisionRectangle(1, box, 10, 10, 1, 1, 0, 12, 0, 13, 20));
    EXPECT_TRUE(sprite->CollisionLine(2, box, 10, 10, 1, 1, 0, 5, 7, 20, 18));
    EXPECT_FALSE(sprite->CollisionLine(0, box, 10, 10, 1, 1, 0, 13, 0, 14, 20));

    CSprite* unmasked = Sprite_Data(Sprite_AddEmpty());
    unmasked->frameCount = 1;
    EXPECT_TRUE(unmasked->CollisionPoint(0, 0, 0, 1, 1, 0, 500, 500)); // no masks: the box decides
}

TEST_F(SpriteMasks, TwoUnrotatedInstancesCollideWhereBothMasksAreSolid)
{
    // A at x 0 and B at x 3, both 4 x 4: their boxes share column 3, which is A's column 3 and
    // B's column 0.
    struct Case
    {
        int rowA, rowB;
        bool hit;
    } cases[] = {{1, 1, true}, {1, 2, false}, {3, 3, true}, {-1, 0, false}};
    for (const Case& c : cases) {
        CSprite* a = NativeSprite(4, 4, {MakeBitmap(4, 4, [&](int x, int y) { return x == 3 && y == c.rowA; })});
        CSprite* b = NativeSprite(4, 4, {MakeBitmap(4, 4, [&](int x, int y) { return x == 0 && y == c.rowB; })});
        const float boxA[4] = {0, 0, 4, 4}, boxB[4] = {3, 0, 7, 4};
        EXPECT_EQ(a->PreciseCollision(0, boxA, 0, 0, 1, 1, 0, b, 0, boxB, 3, 0, 1, 1, 0), c.hit) << c.rowA << c.rowB;
        const float incA[4] = {0, 0, 3, 3}, incB[4] = {3, 0, 6, 3};
        EXPECT_EQ(a->PreciseCollisionCompat(0, incA, 0, 0, 1, 1, 0, b, 0, incB, 3, 0, 1, 1, 0), c.hit) << c.rowA << c.rowB;
    }
}

TEST_F(SpriteMasks, AnInstanceOfAPngSpriteWithAHoleMissesTheHole)
{
    // 8 x 8, opaque but for a 2 x 2 hole at (3, 3).
    PngSpec spec;
    spec.width = spec.height = 8;
    spec.colourType = 6;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool hole = x >= 3 && x < 5 && y >= 3 && y < 5;
            for (uint16_t v : {uint16_t(200), uint16_t(40), uint16_t(40), uint16_t(hole ? 0 : 255)})
                spec.samples.push_back(v);
        }
    TempDir dir;
    const std::filesystem::path png = dir.Path() / "holed.png";
    {
        const std::vector<uint8_t> bytes = EncodePng(spec);
        std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> alpha = tools::ReadPngAlpha(png, &w, &h);
    tools::SpriteSpec s;
    s.name = "spr_holed";
    s.width = w;
    s.height = h;
    s.bboxRight = s.bboxBottom = 7;
    s.bboxMode = 1;
    s.masks = {tools::PackMask(w, h, alpha)};
    s.frames = {0};
    tools::GameDataBuilder builder;
    builder.AddChunk(std::make_unique<tools::TexturePageEntryChunk>(
        std::vector<tools::TexturePageEntrySpec>{tools::TexturePageEntrySpec::Whole(0, 0, 0, 8, 8)}));
    builder.AddChunk(std::make_unique<tools::SpritesChunk>(std::vector<std::optional<tools::SpriteSpec>>{s}));
    std::vector<uint8_t> image = builder.Build();
    const LoadOutcome outcome = LoadImage(image);
    ASSERT_TRUE(outcome.loaded) << outcome.error;

    CInstance inst(100, 50, 100001, 0, false);
    inst.SetSpriteIndex(0);
    EXPECT_TRUE(inst.CollisionPoint(101, 51, true));
    EXPECT_TRUE(inst.CollisionPoint(107, 57, true));
    EXPECT_FALSE(inst.CollisionPoint(103, 53, true)); // the hole
    EXPECT_FALSE(inst.CollisionPoint(104, 54, true));
    EXPECT_TRUE(inst.CollisionPoint(104, 54, false)); // the box alone
    EXPECT_FALSE(inst.CollisionPoint(108, 51, true)); // past the box
}

} // namespace
