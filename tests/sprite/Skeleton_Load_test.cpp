// In process: skeleton sprites read from builder-made sprite entries and from ".json" files in
// the save area, and the payloads whose lengths lie or whose texts are broken.
#include "game/Game_Data_Test_Util.h"
#include "sprite/Skeleton_Fixture.h"
#include "support/Game_Data_Load.h"
#include "support/Recording_Console.h"

#include "GameDataBuilder.h"

#include "data/Save_Area.h"
#include "gfx/Texture_Table.h"
#include "sprite/Skeleton_Runtime.h"
#include "sprite/Skeleton_Sprite.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "sprite/Sprite_Runtime.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// File offset of the first sprite entry's skeleton payload: the extended version-3 head.
constexpr size_t kPayloadInEntry = 84;

// Wraps the one spec in a single-entry sprite chunk, so the tests find their sprite at index 0 and
// its entry through the first offset of the SPRT chunk.
std::vector<uint8_t> Build(const tools::SpriteSpec& sprite)
{
    tools::GameDataBuilder builder;
    builder.AddChunk(std::make_unique<tools::SpritesChunk>(std::vector<std::optional<tools::SpriteSpec>>{sprite}));
    return builder.Build();
}

// Counts occupied slots rather than the table's size, so the tests compare differences and
// textures held by others don't matter.
int TexturesInUse()
{
    int n = 0;
    for (int i = 0; i < g_TextureTableCount; ++i)
        n += g_TextureTable[i]->inUse ? 1 : 0;
    return n;
}

class SkeletonLoad : public ::testing::Test
{
protected:
    // Also runs when an ASSERT leaves a test early, so a half-checked sprite can't leak its pages
    // into the next test. Tests that shut down inside their loops reach this as a second call.
    void TearDown() override { Sprite_Shutdown(); }

    const std::string m_json = SkeletonFixtureText("hero.json");
    const std::string m_atlas = SkeletonFixtureText("hero.atlas");
    const std::vector<uint8_t> m_png = SkeletonPagePng();
};

TEST_F(SkeletonLoad, SubVersionsOneAndThreeMakeTheSkeletonAndItsPages)
{
    // The blank line ends the first page, so "second.png" opens a new one. Its 16 by 16
    // deliberately differs from the 24 by 20 in the page record, which shows which of the two
    // sizes was used.
    const std::string twoPages = m_atlas + "\nsecond.png\nsize: 16, 16\nspare\nbounds: 0, 0, 4, 4\n";
    struct Case
    {
        int subVersion;
        // A reference is enough here because both atlas strings outlive the table.
        const std::string& atlas;
        std::vector<tools::SkeletonPage> pages;
        int pageCount;
    } cases[] = {
        {1, m_atlas, {{64, 64, m_png}}, 1},
        // The records' sizes win over the atlas text's.
        {3, twoPages, {{48, 40, m_png}, {24, 20, m_png}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subVersion);
        // Taken anew in each round, so the count after loading must rise by exactly this case's
        // pages and fall back after the shutdown.
        const int texturesBefore = TexturesInUse();
        std::vector<uint8_t> image = Build(SkeletonSpriteSpec(c.subVersion, m_json, c.atlas, c.pages));
        const LoadOutcome outcome = LoadImage(image);
        ASSERT_TRUE(outcome.loaded) << outcome.error;
        CSprite* sprite = Sprite_Data(0);
        ASSERT_NE(sprite, nullptr);
        ASSERT_NE(sprite->skeleton, nullptr);
        const CSkeletonSprite& skeleton = *sprite->skeleton;
        EXPECT_TRUE(skeleton.IsValid());
        EXPECT_EQ(sprite->frameCount, 0x7fffffff);
        EXPECT_EQ(sprite->kind, SPRITE_KIND_SKELETON);
        EXPECT_FALSE(skeleton.GetPremultiplied());
        ASSERT_EQ(skeleton.GetAtlasPageCount(), c.pageCount);
        const SkAtlasPage* page = skeleton.GetAtlas()->pages;
        for (size_t i = 0; i < c.pages.size(); ++i, page = page->next) {
            EXPECT_EQ(page->width, c.pages[i].width);
            EXPECT_EQ(page->height, c.pages[i].height);
            EXPECT_GE(page->texture, 0);
        }
        // Indexes outside the page list, below or above, fall back to the first page's texture,
        // just as 0 does.
        for (int n : {-1, 0, 5})
            EXPECT_EQ(skeleton.GetAtlasTexture(n), skeleton.GetAtlas()->pages->texture) << n;
        if (c.pageCount == 2) {
            EXPECT_EQ(skeleton.GetAtlasTexture(1), skeleton.GetAtlas()->pages->next->texture);
        }
        EXPECT_EQ(TexturesInUse(), texturesBefore + c.pageCount);
        const SkSkeletonData* data = skeleton.GetSkeletonData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->bones.size(), 2u);
        EXPECT_NE(data->FindAnimation("walk"), nullptr);
        // The texts were de-scrambled in place, where they lie in the loaded image.
        const size_t payload = WordAt(image, ChunkPayload(image, "SPRT") + 4) + kPayloadInEntry;
        // The JSON follows a header of 28 bytes in sub-version 1 and of 20 bytes in sub-version 3.
        const size_t json = payload + (c.subVersion < 2 ? 28 : 20);
        EXPECT_EQ(std::string(image.begin() + long(json), image.begin() + long(json + m_json.size())), m_json);

        Sprite_Shutdown();
        EXPECT_EQ(TexturesInUse(), texturesBefore) << "destroying the sprite frees exactly its pages";
    }
}

TEST_F(SkeletonLoad, MorePagesThanImagesRepeatTheLastImage)
{
    // Three pages in the text against two images in the payload: the third page must come out as
    // 24 by 20, the second record's size, and not as the 8 by 8 written here.
    const std::string threePages = SkeletonFixtureText("two_pages.atlas") + "\nthird.png\nsize: 8, 8\n";
    std::vector<uint8_t> image = Build(SkeletonSpriteSpec(2, m_json, threePages, {{48, 40, m_png}, {24, 20, m_png}}));
    ASSERT_TRUE(LoadImage(image).loaded);
    const SkAtlasPage* third = Sprite_Data(0)->skeleton->GetAtlas()->pages->next->next;
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->width, 24);
    EXPECT_EQ(third->height, 20);
}

TEST_F(SkeletonLoad, BrokenTextsGiveAnInvalidSkeletonAndReportIt)
{
    struct Case
    {
        const char* what;
        int subVersion;
        // Held by value, unlike the atlas above, because the cut text is a temporary.
        std::string json;
    } cases[] = {
        {"cut JSON", 1, m_json.substr(0, m_json.size() / 2)},
        {"a sub-version above 3", 4, m_json},
    };
    for (const Case& c : cases) {
        // Two recorders, made afresh for each case so that an earlier report can't satisfy a later
        // check: one for the diagnostics, one for the error console that receives the banner.
        RecordingConsole diagnostics;
        RecordingConsole errors(g_pErrorConsole);
        std::vector<uint8_t> image = Build(SkeletonSpriteSpec(c.subVersion, c.json, m_atlas, {{64, 64, m_png}}));
        const LoadOutcome outcome = LoadImage(image);
        ASSERT_TRUE(outcome.loaded) << c.what << ": " << outcome.error;
        CSprite* sprite = Sprite_Data(0);
        ASSERT_NE(sprite->skeleton, nullptr) << c.what;
        // Broken content doesn't fail the load: the sprite keeps a skeleton object, and only
        // IsValid tells that it can't be used.
        EXPECT_FALSE(sprite->skeleton->IsValid()) << c.what;
        const std::string bar(77, '!');
        EXPECT_NE(errors.text.find(bar + "\n" + bar + "\nSpine Error Detected: spr_hero - "), std::string::npos)
            << c.what << ": " << errors.text << "|" << diagnostics.text;
        if (c.subVersion == 1) {
            EXPECT_NE(diagnostics.text.find("Spine Error:"), std::string::npos) << diagnostics.text;
        }
        Sprite_Shutdown();
    }
}

TEST_F(SkeletonLoad, LengthsRunningPastTheChunkFailTheLoad)
{
    const std::vector<uint8_t> good = Build(SkeletonSpriteSpec(3, m_json, m_atlas, {{64, 64, m_png}}));
    const size_t payload = WordAt(good, ChunkPayload(good, "SPRT") + 4) + kPayloadInEntry;
    // The first page record lies directly behind the two texts, with no padding or terminator
    // between them: 20 header bytes, then the JSON, then the atlas.
    const size_t record = payload + 20 + m_json.size() + m_atlas.size();
    struct Case
    {
        const char* what;
        size_t offset;
        // Each value overwrites one 32-bit length or count: JSON length at 8, atlas length at 12,
        // page count at 16, and image length 8 bytes into the page record. 0x7FFFFFF0 is positive
        // as a signed number, but adding the 20 header bytes gives 0x80000004, past the signed
        // range, so a bounds check that adds in 32 bits would wrap. The -4 is stored as
        // 0xFFFFFFFC.
        uint32_t value;
    } cases[] = {
        {"J past the chunk", payload + 8, 0x7FFFFFF0},
        {"negative J", payload + 8, uint32_t(-4)},
        {"A past the chunk", payload + 12, uint32_t(good.size())},
        {"N past the chunk", payload + 16, 1000},
        {"S past the chunk", record + 8, 0x10000000},
    };
    for (const Case& c : cases) {
        // A fresh copy each time, since loading writes into the image and each case should carry
        // just one wrong word.
        std::vector<uint8_t> image = good;
        SetWord(image, c.offset, c.value);
        const LoadOutcome outcome = LoadImage(image);
        EXPECT_FALSE(outcome.loaded) << c.what;
        EXPECT_NE(outcome.error.find("chunk SPRT"), std::string::npos) << c.what << ": " << outcome.error;
        // Nothing was de-scrambled: the stored JSON is untouched.
        EXPECT_TRUE(std::equal(image.begin() + long(payload + 20), image.begin() + long(payload + 60),
                               good.begin() + long(payload + 20)))
            << c.what;
        Sprite_Shutdown();
    }
}

TEST_F(SkeletonLoad, JsonFilesInTheSaveAreaNameTheirAtlasAndPages)
{
    TempDir home;
    setenv("XDG_DATA_HOME", home.Path().c_str(), 1);
    // Read before the name is replaced, so that the end of the test can put it back.
    const std::string project = SaveArea_ProjectName();
    SaveArea_Forget();
    SaveArea_SetProjectName("skeletontest");
    ASSERT_TRUE(WriteFileUtf8("dir/hero.json", m_json.data(), m_json.size()));
    ASSERT_TRUE(WriteFileUtf8("dir/hero.atlas", m_atlas.data(), m_atlas.size()));
    ASSERT_TRUE(WriteFileUtf8("dir/hero.png", m_png.data(), m_png.size()));

    RecordingConsole diagnostics;
    {
        // A local sprite, destroyed at the closing brace; the recorder outside the block keeps the
        // text for the checks that follow.
        CSprite sprite;
        ASSERT_TRUE(sprite.LoadFromFile("dir/hero.json", SpriteLoadOptions{}));
        EXPECT_EQ(sprite.kind, SPRITE_KIND_SKELETON);
        EXPECT_EQ(sprite.frameCount, 0x7fffffff);
        const SkAtlasPage* page = sprite.skeleton->GetAtlas()->pages;
        EXPECT_EQ(page->width, 64) << "the page image was read from dir/";
        EXPECT_GE(page->texture, 0);
    }
    EXPECT_NE(diagnostics.text.find("First region name: arm, x: 0, y: 0\n"), std::string::npos) << diagnostics.text;
    EXPECT_NE(diagnostics.text.find("First page name: hero.png, size: 64, 64\n"), std::string::npos);
    EXPECT_NE(diagnostics.text.find("Default skin name: default\n"), std::string::npos);

    // Without its atlas the path is read as an image, which it is not.
    ASSERT_TRUE(DeleteSaveFile("dir/hero.atlas"));
    CSprite missing;
    EXPECT_FALSE(missing.LoadFromFile("dir/hero.json", SpriteLoadOptions{}));
    // Here the load itself fails and leaves no skeleton object, unlike a broken payload in the
    // game data, which leaves an invalid one.
    EXPECT_EQ(missing.skeleton, nullptr);

    // The variable goes before SaveArea_Forget, so the next lookup of the save area no longer sees
    // the temporary folder.
    unsetenv("XDG_DATA_HOME");
    SaveArea_SetProjectName(project.c_str());
    SaveArea_Forget();
}

} // namespace
