// In process: builder-made SPRT chunks read by the sprite table, and damaged ones refused.
#include "game/Game_Data_Test_Util.h"
#include "support/Game_Data_Load.h"

#include "GameDataBuilder.h"
#include "SpritesChunk.h"
#include "TexturePagesChunk.h"

#include "gfx/Texture_Table.h"
#include "sprite/NineSlice_Data.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using tools::SpriteSpec;

// Entry i lies at x = i * 10, so a test can tell from x alone which entry a frame was given: frame
// 2 must come back with x 20.
std::vector<tools::TexturePageEntrySpec> Entries(int count)
{
    std::vector<tools::TexturePageEntrySpec> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back(tools::TexturePageEntrySpec::Whole(0, int16_t(i * 10), 0, 10, 3));
    return entries;
}

// Slot i of the table comes from sprites[i], and std::nullopt leaves that slot empty. A frame
// number in a spec counts into the page entries built here, so with the default of 4 the usable
// ones are 0 to 3, and -1 stands for a frame without an entry.
std::vector<uint8_t> BuildSprites(std::vector<std::optional<SpriteSpec>> sprites, int entries = 4)
{
    tools::GameDataBuilder builder;
    builder.AddChunk(std::make_unique<tools::TexturePageEntryChunk>(Entries(entries)));
    builder.AddChunk(std::make_unique<tools::SpritesChunk>(std::move(sprites)));
    return builder.Build();
}

// A 10 x 3 sprite whose old-layout entry names three frames and two masks: the second mask
// starts right after the first one's six bytes.
SpriteSpec OldLayout()
{
    SpriteSpec s;
    s.name = "spr_old";
    s.width = 10;
    s.height = 3;
    s.bboxLeft = 2;
    s.bboxRight = 10;
    // The box reaches below the 3 rows of the sprite on purpose: the load must hand it back as
    // stored, not clamped to the height.
    s.bboxBottom = 12;
    s.bboxTop = 1;
    s.oldLayout = true;
    s.frames = {0, 1, 2};
    // One byte for each pixel, row after row: 10 * 3 = 30. Pixel (x, y) is byte y * 10 + x, so (9,
    // 2) is byte 29. PackMask turns each row of 10 into 2 bytes.
    std::vector<uint8_t> first(30, 0), second(30, 0);
    first[0] = 255;  // (0, 0)
    second[29] = 255; // (9, 2)
    s.masks = {tools::PackMask(10, 3, first), tools::PackMask(10, 3, second)};
    return s;
}

// The sprite table is global and outlives a test, so it is emptied after each one. Some tests also
// call Sprite_Shutdown themselves, which means that a second shutdown in a row has to work.
class SpriteLoad : public ::testing::Test
{
protected:
    void TearDown() override { Sprite_Shutdown(); }
};

TEST_F(SpriteLoad, SlotsLayoutsAndVersionFieldsAreRead)
{
    SpriteSpec v2;
    v2.name = "spr_v2";
    v2.width = v2.height = 32;
    v2.xOrigin = v2.yOrigin = 16;
    v2.version = 2;
    v2.playbackSpeed = 15;
    v2.playbackSpeedUnit = 1;
    v2.sequence = true;
    v2.nineSlice = tools::NineSliceSpec{}; // version 2 has no nine-slice field: not written, not read
    v2.frames = {3};
    // Read back below as rotatedRect set and precise clear.
    v2.collisionKind = 2;
    SpriteSpec v3;
    v3.name = "spr_v3";
    v3.width = v3.height = 32;
    // The last frame has no page entry. It still counts as a frame, so frameCount is 5 and
    // frames[4] is null.
    v3.frames = {0, 1, 2, 3, -1};
    // A row of 32 pixels packs into 4 bytes, and there are 32 rows, so the mask is 128 bytes.
    v3.masks = {std::vector<uint8_t>(4 * 32, 0xFF)};
    v3.nineSlice = tools::NineSliceSpec{4, 5, 6, 7, true, {0, 1, 2, 3, 4}};
    std::vector<uint8_t> image = BuildSprites({std::nullopt, OldLayout(), v2, v3});
    const LoadOutcome outcome = LoadImage(image);
    ASSERT_TRUE(outcome.loaded) << outcome.error;

    ASSERT_EQ(Sprite_TableSize(), 4);
    EXPECT_FALSE(Sprite_Exists(0));
    EXPECT_STREQ(Sprite_GetName(0), "<undefined>");
    // -1 and 4 are the nearest indices outside a table of four slots. Both must answer null rather
    // than read past an end.
    EXPECT_EQ(Sprite_Data(-1), nullptr);
    EXPECT_EQ(Sprite_Data(4), nullptr);
    EXPECT_EQ(Sprite_CountExisting(), 3);
    EXPECT_EQ(Sprite_Find("spr_v3"), 3);
    EXPECT_EQ(Sprite_Find("spr_none"), -1);

    CSprite* old = Sprite_Data(1);
    ASSERT_NE(old, nullptr);
    EXPECT_STREQ(old->name, "spr_old");
    EXPECT_EQ(old->index, 1);
    EXPECT_EQ(old->frameCount, 3);
    EXPECT_EQ(old->frames[2]->x, 20); // the third entry
    // The sprite keeps its box as left, top, right, bottom, which is not the order in which
    // OldLayout sets the fields.
    const float box[4] = {2, 1, 10, 12};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(old->bbox[i], box[i]) << i;
    // Two masks for three frames cannot be matched one to one, so separateMasks stays false
    // although there is more than one mask.
    EXPECT_EQ(old->fileMaskCount, 2);
    EXPECT_FALSE(old->separateMasks);
    EXPECT_EQ(old->playbackSpeed, 30.0f);
    // The load keeps the masks packed as in the file. Only after this call do masks and maskCount
    // hold one byte per pixel, so the byte checks have to follow it.
    old->ExpandFileMasks();
    ASSERT_EQ(old->maskCount, 2);
    EXPECT_EQ(old->masks[0].bytes[0], 1);
    EXPECT_EQ(old->masks[0].bytes[29], 0);
    EXPECT_EQ(old->masks[1].bytes[0], 0);
    EXPECT_EQ(old->masks[1].bytes[29], 1);

    CSprite* second = Sprite_Data(2);
    // The origin (16, 16) is the middle of a 32 x 32 sprite, so every corner is sqrt(16 * 16 + 16
    // * 16) = 22.6 away, rounded up to 23.
    EXPECT_EQ(second->boundingRadius, 23); // ceil(sqrt(512))
    EXPECT_EQ(second->playbackSpeed, 15.0f);
    EXPECT_EQ(second->playbackSpeedUnit, 1);
    EXPECT_NE(second->sequence, nullptr);
    EXPECT_EQ(second->nineSlice, nullptr);
    EXPECT_TRUE(second->rotatedRect);
    EXPECT_FALSE(second->precise);
    EXPECT_EQ(second->xOrigin, 16); // the unread sequence leaves the entry's origin

    CSprite* third = Sprite_Data(3);
    // Without a centred origin the far corner counts: sqrt(32 * 32 + 32 * 32) = 45.3, rounded up
    // to 46.
    EXPECT_EQ(third->boundingRadius, 46);
    EXPECT_EQ(third->frameCount, 5);
    EXPECT_EQ(third->frames[4], nullptr);
    EXPECT_FALSE(third->separateMasks); // one mask for five frames
    ASSERT_NE(third->nineSlice, nullptr);
    EXPECT_EQ(third->nineSlice->m_left, 4);
    EXPECT_EQ(third->nineSlice->m_bottom, 7);
    EXPECT_TRUE(third->nineSlice->m_enabled);
    EXPECT_EQ(third->nineSlice->m_tileModes[4], 4);
    EXPECT_TRUE(third->nineSlice->m_layoutStale);
    EXPECT_EQ(third->GetTexture(-1), TexturePageEntry_ToScriptValue(nullptr)); // frame 4 has no entry
    // Negative frames count back from the end: with five frames, -1 is frame 4 and -2 is frame 3.
    EXPECT_EQ(third->GetTexture(-2), TexturePageEntry_ToScriptValue(third->frames[3]));
}

TEST_F(SpriteLoad, NamesSharingAHashStayApart)
{
    // These two names have the same 31-bit hash.
    SpriteSpec a, b;
    a.name = "v26295";
    b.name = "v101645";
    a.width = a.height = b.width = b.height = 4;
    std::vector<uint8_t> image = BuildSprites({a, b});
    ASSERT_TRUE(LoadImage(image).loaded);
    EXPECT_EQ(Sprite_Find("v26295"), 0);
    EXPECT_EQ(Sprite_Find("v101645"), 1);
    // Deleting one of the two must leave the other findable, so removal has to compare the names
    // and not just the hash. A second delete of the same slot answers false.
    EXPECT_TRUE(Sprite_Delete(1));
    EXPECT_EQ(Sprite_Find("v26295"), 0);
    EXPECT_EQ(Sprite_Find("v101645"), -1);
    EXPECT_FALSE(Sprite_Delete(1));
    EXPECT_TRUE(Sprite_Delete(0));
    EXPECT_EQ(Sprite_Find("v26295"), -1);
}

TEST_F(SpriteLoad, EmptySpritesAreAppendedAndDeletedSlotsStayEmpty)
{
    // No game data is loaded here: slots can be appended to an empty table, and each gets a name
    // made from its own index.
    const int32_t a = Sprite_AddEmpty(), b = Sprite_AddEmpty();
    EXPECT_STREQ(Sprite_GetName(a), ("__newsprite" + std::to_string(a)).c_str());
    EXPECT_EQ(Sprite_Find(("__newsprite" + std::to_string(b)).c_str()), b);
    ASSERT_TRUE(Sprite_Delete(a));
    EXPECT_FALSE(Sprite_Exists(a));
    EXPECT_EQ(Sprite_Find(("__newsprite" + std::to_string(a)).c_str()), -1);
    // The slot freed at a is not used again. The new sprite goes to the end, so an old index never
    // turns into another sprite.
    EXPECT_EQ(Sprite_AddEmpty(), b + 1);

    CSprite* sprite = Sprite_Data(b);
    sprite->playbackSpeed = 12;
    sprite->playbackSpeedUnit = 1;
    // Clear leaves the playback speed and its unit as they were set.
    sprite->Clear();
    EXPECT_EQ(sprite->playbackSpeed, 12.0f);
    EXPECT_EQ(sprite->playbackSpeedUnit, 1);
    // Wrapping adds the range to a negative value: -0.5 + 4 = 3.5. A range of 0 gives the value
    // back unchanged instead of dividing by it.
    EXPECT_EQ(WrapFloat(-0.5f, 4), 3.5f);
    EXPECT_EQ(WrapFloat(-0.5f, 0), -0.5f);
}

// A 16 x 2 sprite of one frame.
SpriteSpec OneFrame(const char* name)
{
    SpriteSpec spec;
    spec.name = name;
    spec.width = 16;
    spec.height = 2;
    spec.frames = {0};
    return spec;
}

// An origin far outside the sprite puts its corners beyond the int range: the radius stops there.
TEST_F(SpriteLoad, ARadiusBeyondTheIntRangeIsTheLargestInt)
{
    std::vector<uint8_t> image = BuildSprites({OneFrame("far")});
    // The SPRT payload begins with the slot count, followed by one file offset per slot, so the
    // word at 4 locates the entry of sprite 0.
    const size_t entry = WordAt(image, ChunkPayload(image, "SPRT") + 4);
    // The words at 48 and 52 are the origin. Both become -2^31, which puts the corners about 2^31
    // * sqrt(2), or 3.04e9, away, while an int ends at 2147483647.
    SetWord(image, entry + 48, 0x80000000u);
    SetWord(image, entry + 52, 0x80000000u);
    const LoadOutcome outcome = LoadImage(image);
    ASSERT_TRUE(outcome.loaded) << outcome.error;
    EXPECT_EQ(Sprite_Data(0)->boundingRadius, INT32_MAX);
    Sprite_Shutdown();
}

// A mask's size is quoted as it is, past 32 bits too, and masks whose bytes together pass 64 bits
// are refused rather than wrapped to a size the chunk seems to hold (none of these has a mask byte).
TEST_F(SpriteLoad, MaskSizesAreTrueAndNeverWrap)
{
    // A row takes (width + 7) / 8 bytes, which for 0x7FFFFFFF is 2^28. Times 64 rows that is 2^34
    // = 17179869184, and times 2^30 rows it is 2^58. Sixty-four such masks make 2^64, which a
    // 64-bit sum would wrap to 0. For 0x7FFFFFF9 the + 7 alone reaches 2^31, one past the largest
    // int.
    const struct
    {
        const char* what;
        int32_t width, height, masks;
        const char* refusal;
    } cases[] = {
        {"a row count past the int range", 0x7FFFFFFF, 64, 1, "1 sprite masks of 17179869184 bytes run past the end"},
        {"64 masks of 2^58 bytes, 2^64 in all", 0x7FFFFFFF, 1 << 30, 64, "64 sprite masks of 288230376151711744 bytes"},
        {"a width whose row count once wrapped to -2^28", 0x7FFFFFF9, 1 << 30, 64,
         "64 sprite masks of 288230376151711744 bytes"},
    };
    for (const auto& c : cases) {
        SpriteSpec s;
        s.name = "huge";
        s.width = c.width;
        s.height = c.height;
        // As many frames as masks, so that the limit of masks by frames is not what refuses the
        // sprite. Frames of -1 need no page entry.
        s.frames.assign(size_t(c.masks), -1);
        s.masks.assign(size_t(c.masks), {});
        std::vector<uint8_t> image = BuildSprites({s});
        const LoadOutcome outcome = LoadImage(image);
        EXPECT_FALSE(outcome.loaded) << c.what;
        EXPECT_NE(outcome.error.find(c.refusal), std::string::npos) << c.what << ": " << outcome.error;
        Sprite_Shutdown();
    }
}

TEST_F(SpriteLoad, DamagedChunksFailTheLoadNamingTheChunk)
{
    SpriteSpec v3 = OneFrame("spr");
    // 16 pixels pack into 2 bytes, times 2 rows.
    v3.masks = {std::vector<uint8_t>(4, 0xFF)};
    v3.nineSlice = tools::NineSliceSpec{};
    const std::vector<uint8_t> good = BuildSprites({v3});
    const size_t sprt = ChunkPayload(good, "SPRT");
    const size_t entry = WordAt(good, sprt + 4);
    // The word just before the payload is the chunk's length.
    const size_t chunkEnd = sprt + WordAt(good, sprt - 4);
    // Extended version-3 head: frame count word at 84, the entry offset at 88, mask count at 92.
    struct Case
    {
        const char* what;
        size_t offset;
        uint32_t value;
        // 0 can mean "none" because offset 0 is the start of the file, which no case changes.
        size_t offset2 = 0; // a second word to change, when not 0
        uint32_t value2 = 0;
    } cases[] = {
        {"slot count past the chunk", sprt, 0x10000000},
        {"entry offset past the chunk", sprt + 4, uint32_t(chunkEnd - 8)},
        {"negative width", entry + 4, uint32_t(-16)},
        {"negative old-layout frame count", entry + 56, uint32_t(-5)},
        {"frame count past the chunk", entry + 84, 0x3FFFFFFF},
        {"page entry outside the file", entry + 88, 0x7FFFFFF0},
        {"mask count past the chunk", entry + 92, 1000},
        {"negative mask count", entry + 92, uint32_t(-1)},
        // Masks of no bytes pass every size check: the frames bound their count.
        {"more masks than frames", entry + 92, 2, entry + 4, 0},
        {"masks on a sprite of no size", entry + 92, 0x7FFFFFFF, entry + 8, 0},
        {"mask bytes past the chunk", entry + 8, 5000},
        {"nine-slice record outside the file", entry + 80, uint32_t(good.size() - 8)},
        {"name outside the file", entry, 0x7FFFFFF0},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy, so a refusal comes from its own words and not from those
        // of an earlier case.
        std::vector<uint8_t> image = good;
        SetWord(image, c.offset, c.value);
        if (c.offset2 != 0)
            SetWord(image, c.offset2, c.value2);
        const LoadOutcome outcome = LoadImage(image);
        EXPECT_FALSE(outcome.loaded) << c.what;
        EXPECT_NE(outcome.error.find("chunk SPRT"), std::string::npos) << c.what << ": " << outcome.error;
        Sprite_Shutdown();
    }
    // A chunk cut inside its entry.
    std::vector<uint8_t> cut = good;
    // Only the length word changes and the bytes stay in the image. The payload now ends 40 bytes
    // into the entry, before the origin at 48, so the reader has to respect the chunk's end and
    // not just the file's.
    SetWord(cut, sprt - 4, uint32_t(entry + 40 - sprt));
    EXPECT_FALSE(LoadImage(cut).loaded);
}

} // namespace
