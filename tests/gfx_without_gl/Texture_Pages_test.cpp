// The TXTR, TPAG, TGIN and EMBI readers over hand-made game data images, and the texture table
// they fill. No device is needed: pages are registered undecoded.
#include "support/Recording_Console.h"

#include "gfx/Texture_Pages.h"
#include "gfx/Texture_Table.h"
#include "gfx/Textures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A growing image in which every piece is placed at a known absolute offset.
struct Image
{
    // Eight zero bytes come first, so the first piece placed has offset 8 and an offset of 0 in a
    // record can stand for a missing name, entry or image.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(8, 0); // offset 0 stays "none"

    uint32_t Here() const { return static_cast<uint32_t>(bytes.size()); }
    // Appends the value low byte first and does not align: after a 13-byte blob at offset 8, the
    // next word starts at 21.
    uint32_t Word(uint32_t v)
    {
        const uint32_t at = Here();
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return at;
    }
    uint32_t Words(const std::vector<uint32_t>& words)
    {
        const uint32_t at = Here();
        for (uint32_t w : words)
            Word(w);
        return at;
    }
    // Pads before the data and not after it, so the blob starts on a multiple of 4 while whatever
    // follows it may not.
    uint32_t Bytes(const std::vector<uint8_t>& data)
    {
        Align();
        const uint32_t at = Here();
        bytes.insert(bytes.end(), data.begin(), data.end());
        return at;
    }
    uint32_t Text(const std::string& text)
    {
        const uint32_t at = Here();
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
        Align();
        return at;
    }
    // An entry is eleven 16-bit fields, 22 bytes, with the page number last at byte 20, where
    // PageField reads it back. The start is aligned because EmbeddedImagesLoad refuses an entry at
    // an odd offset.
    uint32_t Entry(int16_t page, int16_t w = 4, int16_t h = 2)
    {
        Align();
        const int16_t fields[11] = {0, 0, w, h, 0, 0, w, h, w, h, page};
        const uint32_t at = Here();
        bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(fields), reinterpret_cast<const uint8_t*>(fields) + 22);
        return at;
    }
    void Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    // A chunk whose payload is the words given (list entries already absolute).
    TextureChunk Chunk(const std::vector<uint32_t>& payload)
    {
        // The base stored below goes stale as soon as the vector grows again, so a chunk made
        // before other pieces must pass through Fix before a reader gets it.
        const uint32_t start = Words(payload);
        return TextureChunk{bytes.data(), bytes.size(), start, payload.size() * 4};
    }
    // Takes the base and the file size anew once the image is complete. The chunk's start and
    // length need no change, since growth does not move anything relative to the base.
    TextureChunk Fix(TextureChunk chunk)
    {
        chunk.base = bytes.data();
        chunk.fileSize = bytes.size();
        return chunk;
    }
};

// Builds a 13-byte image: a 12-byte header with the width and height in one byte each, then a byte
// with the pixel count less one in its low six bits. Width times height must therefore lie between
// 1 and 64; 8 by 8 gives 63, the largest value that fits.
std::vector<uint8_t> FioqPage(int width, int height)
{
    std::vector<uint8_t> blob = {'f', 'i', 'o', 'q', static_cast<uint8_t>(width), 0, static_cast<uint8_t>(height), 0, 0, 0, 0, 0};
    blob.push_back(0x40 | static_cast<uint8_t>(width * height - 1));
    return blob;
}

// Reads the field out of the image itself, because loading the pages rewrites the recorded entries
// in place.
int16_t PageField(const Image& image, uint32_t entry)
{
    int16_t v;
    std::memcpy(&v, image.bytes.data() + entry + 20, 2);
    return v;
}

class TexturePagesTest : public ::testing::Test
{
protected:
    // The tables are global, so each test has to leave them empty; the index checks count on the
    // first texture made in a test getting slot 0.
    void TearDown() override
    {
        TexturePages_Free();
        TexturesFreeAll();
    }
};

// The entries are recorded first, and loading the pages then replaces the page number in each with
// a texture index. Slot 0 is already taken, so page 0 becomes texture 1 and page 1 becomes texture
// 2.
TEST_F(TexturePagesTest, PagesEnterTheTableAndRewriteTheirEntries)
{
    RecordingConsole console;
    const uint32_t white = 0xFFFFFFFF;
    ASSERT_EQ(TextureCreateFromMemory(1, 1, &white, 4), 0); // page numbers and indices then differ

    Image image;
    const uint32_t small = image.Bytes(FioqPage(4, 2));
    const uint32_t big = image.Bytes(FioqPage(8, 8));
    // A page record is flags, mip count, byte size and data offset; 13 is the length of every
    // FioqPage blob.
    const uint32_t page0 = image.Words({1, 0, 13, small});
    const uint32_t page1 = image.Words({0, 3, 13, big});
    const uint32_t e1 = image.Entry(1);
    const uint32_t e0 = image.Entry(0);
    const uint32_t e7 = image.Entry(7);
    // Page 1 is listed before page 0, so pairing entries with pages by position instead of by
    // their page field would fail the checks below.
    TextureChunk tpag = image.Chunk({3, e1, e0, e7});
    TextureChunk txtr = image.Chunk({2, page0, page1});
    // Both chunks are re-pointed after the last piece is placed, as making the second one may have
    // moved the bytes under the first.
    tpag = image.Fix(tpag);
    txtr = image.Fix(txtr);

    ASSERT_TRUE(TexturePageEntriesRecord(tpag));
    ASSERT_TRUE(TexturePagesLoad(txtr));
    ASSERT_EQ(g_TexturePageTextures.length, 2);
    EXPECT_EQ(g_TexturePageTextures.indices[0], 1);
    EXPECT_EQ(g_TexturePageTextures.indices[1], 2);
    EXPECT_EQ(PageField(image, e1), 2);
    EXPECT_EQ(PageField(image, e0), 1);
    // Only pages 0 and 1 exist, so the entry naming page 7 keeps its number and accounts for the
    // single console message.
    EXPECT_EQ(PageField(image, e7), 7);
    EXPECT_EQ(console.text, "what!!!!\n");

    const TextureEntry* entry = TextureGetUsedEntry(1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->width, 4);
    EXPECT_EQ(entry->height, 2);
    // The size comes from the blob's header: 4 pixels across give a texel width of 1 / 4.
    EXPECT_FLOAT_EQ(entry->texelWidth, 0.25f);
    EXPECT_EQ(TextureGet(1)->flags & TEX_KEEP_FULL_SIZE, 0u); // flag bit 0 allows scaling
    // The second record asks for 3 mip levels, which sets the flag and is kept as the limit.
    EXPECT_EQ(TextureGet(2)->flags & TEX_MIPS_WANTED, TEX_MIPS_WANTED);
    EXPECT_EQ(TextureGet(2)->mipLimit, 3);
}

TEST_F(TexturePagesTest, DamagedPageTablesFailWithoutReadingOutside)
{
    Image image;
    const uint32_t data = image.Bytes(FioqPage(2, 2));
    const uint32_t past = image.Words({0, 0, 4000, data}); // data runs past the end of the file
    const uint32_t none = image.Words({0, 0, 13, 0});      // no data in the file
    // The third record offset itself lies outside the file, so not even the record can be read.
    TextureChunk txtr = image.Chunk({3, past, none, 0xFFFFFF00u});
    txtr = image.Fix(txtr);
    EXPECT_FALSE(TexturePagesLoad(txtr));
    // A failed load still leaves one slot for each page, holding -1, so the length alone does not
    // tell whether the pages were read.
    ASSERT_EQ(g_TexturePageTextures.length, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(g_TexturePageTextures.indices[i], -1);

    // Fifty record offsets need 200 bytes, but only one word follows the count. Both readers have
    // to compare the count with the chunk's length before they walk the list.
    TextureChunk tooMany = image.Chunk({50, 0});
    tooMany = image.Fix(tooMany);
    EXPECT_FALSE(TexturePagesLoad(tooMany));
    EXPECT_FALSE(TexturePageEntriesRecord(tooMany));
    TextureChunk empty = image.Chunk({0});
    empty = image.Fix(empty);
    // No pages is a valid table, and loading it replaces the length of 3 left by the failed load.
    EXPECT_TRUE(TexturePagesLoad(empty));
    EXPECT_EQ(g_TexturePageTextures.length, 0);
}

TEST_F(TexturePagesTest, GroupsListPagesAsTextureIndicesOnceTheyAreLoaded)
{
    const uint32_t white = 0xFFFFFFFF;
    TextureCreateFromMemory(1, 1, &white, 4);
    Image image;
    // The blob is built as an argument, so it is placed before Words begins and the record follows
    // it.
    const uint32_t page = image.Words({0, 0, 13, image.Bytes(FioqPage(1, 1))});
    const uint32_t page2 = image.Words({0, 0, 13, image.Bytes(FioqPage(1, 1))});
    const uint32_t emptyList = image.Words({0});
    const uint32_t sprites = image.Words({2, 10, 11});
    const uint32_t firstPages = image.Words({2, 1, 0});
    const uint32_t secondPages = image.Words({1, 5});
    // A group record is six offsets: the name, the page list, the sprite list and three further
    // lists. Each list starts with its own count, so an empty one is a single 0.
    const uint32_t first = image.Words({image.Text("Default"), firstPages, sprites, emptyList, emptyList, emptyList});
    const uint32_t second = image.Words({0, secondPages, emptyList, emptyList, emptyList, emptyList});
    TextureChunk tgin = image.Chunk({1, 2, first, second});
    TextureChunk txtr = image.Chunk({2, page, page2});
    tgin = image.Fix(tgin);
    txtr = image.Fix(txtr);

    ASSERT_TRUE(TextureGroupsLoad(tgin));
    ASSERT_EQ(g_TextureGroupCount, 2);
    EXPECT_EQ(g_TextureGroups[0].pages[0], 1); // page numbers until TXTR is read
    ASSERT_TRUE(TexturePagesLoad(txtr));
    TextureGroup* group = TextureGroupFind("Default");
    ASSERT_EQ(group, &g_TextureGroups[0]);
    EXPECT_EQ(group->pageCount, 2);
    // The list held pages 1 and 0. With slot 0 taken by the white texture, they turn into textures
    // 2 and 1, in the same order.
    EXPECT_EQ(group->pages[0], 2);
    EXPECT_EQ(group->pages[1], 1);
    EXPECT_EQ(group->spriteCount, 2);
    EXPECT_EQ(g_TextureGroups[1].name, nullptr);
    EXPECT_EQ(g_TextureGroups[1].pages[0], 5); // beyond the pages: kept
    EXPECT_EQ(TextureGroupOfTexture(1), group);
    // Texture 0 was made from memory and not from a page, so no group lists it.
    EXPECT_EQ(TextureGroupOfTexture(0), nullptr);
    // Names are compared with case, and a null name finds nothing, although the second group's own
    // name is null.
    EXPECT_EQ(TextureGroupFind("default"), nullptr);
    EXPECT_EQ(TextureGroupFind(nullptr), nullptr);
}

// One bad part rejects the whole chunk, so no half-read group can be found later.
TEST_F(TexturePagesTest, DamagedOrNewerGroupsAreIgnoredAsAWhole)
{
    Image image;
    const uint32_t emptyList = image.Words({0});
    const uint32_t good = image.Words({0, emptyList, emptyList, emptyList, emptyList, emptyList});
    const uint32_t badList = image.Words({0, emptyList, 0x7FFFFFF0u, emptyList, emptyList, emptyList});
    const uint32_t longList = image.Words({0, image.Words({1000, 1}), emptyList, emptyList, emptyList, emptyList});
    // In turn: version 2, a sprite list outside the file, a page list claiming 1000 items with one
    // present, and nine groups with one record offset.
    const std::vector<std::vector<uint32_t>> payloads = {{2, 1, good}, {1, 1, badList}, {1, 1, longList}, {1, 9, good}};
    for (const auto& payload : payloads) {
        TextureChunk chunk = image.Chunk(payload);
        chunk = image.Fix(chunk);
        EXPECT_FALSE(TextureGroupsLoad(chunk));
        EXPECT_EQ(g_TextureGroupCount, 0);
    }
}

// The payload is a version, a count, then a name offset and an entry offset for each image. With
// the second argument true a part of the name is enough; with false the whole name must match.
TEST_F(TexturePagesTest, EmbeddedImagesAreFoundByNameOrPart)
{
    Image image;
    const uint32_t disk = image.Entry(0);
    const uint32_t pixel = image.Entry(0);
    TextureChunk embi = image.Chunk({1, 3, image.Text("pt_shape_pixel"), pixel, image.Text("big_pt_shape_disk_x"), disk, 0, 0});
    embi = image.Fix(embi);
    ASSERT_TRUE(EmbeddedImagesLoad(embi));
    ASSERT_EQ(g_EmbeddedImageCount, 3);
    EmbeddedImage* found = EmbeddedImageFind("pt_shape_disk", true);
    ASSERT_NE(found, nullptr);
    // The entry points into the image bytes and is no copy, so the image has to outlive the table.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(found->entry), image.bytes.data() + disk);
    EXPECT_EQ(EmbeddedImageFind("pt_shape_disk", false), nullptr);
    EXPECT_EQ(EmbeddedImageFind("pt_shape_pixel", false), &g_EmbeddedImages[0]);
    EXPECT_EQ(g_EmbeddedImages[2].name, nullptr);
    EXPECT_EQ(g_EmbeddedImages[2].entry, nullptr);
    EXPECT_EQ(EmbeddedImageFind(nullptr, true), nullptr);

    TextureChunk version2 = image.Chunk({2, 0});
    version2 = image.Fix(version2);
    // A refused chunk also clears the three images loaded before it.
    EXPECT_FALSE(EmbeddedImagesLoad(version2));
    EXPECT_EQ(g_EmbeddedImageCount, 0);
    // The entry offset is one past an aligned entry, so it lies inside the file and is refused for
    // its alignment alone.
    TextureChunk oddEntry = image.Chunk({1, 1, image.Text("x"), disk + 1});
    oddEntry = image.Fix(oddEntry);
    EXPECT_FALSE(EmbeddedImagesLoad(oddEntry));
    TextureChunk tooMany = image.Chunk({1, 100});
    tooMany = image.Fix(tooMany);
    EXPECT_FALSE(EmbeddedImagesLoad(tooMany));
}

TEST_F(TexturePagesTest, TableSlotsAreReusedAndUMaxFollowsTheDeviceSize)
{
    std::vector<uint32_t> pixels(100 * 50, 0xFF00FF00u);
    int indices[5];
    // 100 × 50 × 4 is 20000, exactly the byte count passed, so the data is taken as raw pixels.
    for (int& index : indices)
        index = TextureCreateFromMemory(100, 50, pixels.data(), static_cast<uint32_t>(pixels.size() * 4));
    EXPECT_EQ(indices[4], 4);
    // The device size is the next power of two, 128 by 64, and the image fills only part of it.
    EXPECT_FLOAT_EQ(TextureGetUMax(2), 100.0f / 128.0f);
    EXPECT_FLOAT_EQ(TextureGetVMax(2), 50.0f / 64.0f);
    TextureFree(3);
    EXPECT_EQ(TextureExists(3), 0);
    EXPECT_FLOAT_EQ(TextureGetUMax(3), 1.0f);
    // The freed slot stays in the table and can still be reached, but it no longer counts as used.
    EXPECT_NE(TextureGetEntry(3), nullptr);
    EXPECT_EQ(TextureGetUsedEntry(3), nullptr);
    // A size that is not width × height × 4 is an encoded image: its header gives the texel size.
    const std::vector<uint8_t> blob = FioqPage(4, 2);
    EXPECT_EQ(TextureCreateFromMemory(100, 50, blob.data(), static_cast<uint32_t>(blob.size())), 3);
    // The new texture took slot 3, so the table has not grown.
    EXPECT_EQ(g_TextureTableCount, 5);
    EXPECT_EQ(TextureGetUsedEntry(3)->width, 100);
    EXPECT_FLOAT_EQ(TextureGetUsedEntry(3)->texelWidth, 0.25f);
    EXPECT_EQ(TextureGetUMax(-1), 1.0f);
    EXPECT_EQ(TextureGetEntry(5), nullptr);

    const uint8_t alpha[2] = {0, 200};
    const int fromAlpha = TextureCreateFromAlpha(2, 1, alpha);
    ASSERT_EQ(fromAlpha, 5);
    uint32_t stored = 0;
    std::memcpy(&stored, TextureGet(fromAlpha)->pCPUCopy + 4, 4);
    // The alpha 200 is 0xC8 and the colour is filled in as white; offset 4 is the second pixel.
    EXPECT_EQ(stored, 0xC8FFFFFFu);
}

TEST_F(TexturePagesTest, PageEntryScriptValuesAreCheckedIndices)
{
    TexturePageEntry a{};
    TexturePageEntry b{};
    const int64_t va = TexturePageEntry_ToScriptValue(&a);
    // Values are handed out from the base upward, so this needs a to be the first entry converted.
    EXPECT_EQ(va, TPE_SCRIPT_VALUE_BASE);
    EXPECT_EQ(TexturePageEntry_ToScriptValue(&b), TPE_SCRIPT_VALUE_BASE + 1);
    EXPECT_EQ(TexturePageEntry_ToScriptValue(&a), va);
    EXPECT_EQ(TexturePageEntry_FromScriptValue(va), &a);
    // Only two values were given out, so the third is refused, as are a number below the base and
    // a raw pointer.
    EXPECT_EQ(TexturePageEntry_FromScriptValue(va + 2), nullptr);
    EXPECT_EQ(TexturePageEntry_FromScriptValue(5), nullptr);
    EXPECT_EQ(TexturePageEntry_FromScriptValue(reinterpret_cast<intptr_t>(&a)), nullptr);
}

} // namespace

#include "Word_Bytes.h"
#include "support/Game_Data_Load.h"

#include "GameDataBuilder.h"

namespace {

// A newer version of these two chunks is skipped and the load goes on, while a page table whose
// count does not fit its chunk stops the load with an error naming the chunk.
TEST_F(TexturePagesTest, TheLoaderReportsDamagedChunksAndIgnoresNewerGroups)
{
    tools::GameDataBuilder newer;
    newer.AddChunk(std::make_unique<tools::RawChunk>("TGIN", WordBytes({2, 5})));
    newer.AddChunk(std::make_unique<tools::RawChunk>("EMBI", WordBytes({3})));
    std::vector<uint8_t> image = newer.Build();
    const LoadOutcome ignored = LoadImage(image);
    EXPECT_TRUE(ignored.loaded) << ignored.error;
    EXPECT_EQ(g_TextureGroupCount, 0);

    tools::GameDataBuilder damaged;
    damaged.AddChunk(std::make_unique<tools::RawChunk>("TXTR", WordBytes({40, 0})));
    image = damaged.Build();
    const LoadOutcome failed = LoadImage(image);
    EXPECT_FALSE(failed.loaded);
    EXPECT_NE(failed.error.find("TXTR"), std::string::npos) << failed.error;
}

// A page whose image lies in the loaded file is used where it lies: the file outlives the table.
TEST_F(TexturePagesTest, PagesFromTheGameFileAreUsedInPlace)
{
    // TXTR: one record pointer, the record (flags, mips, size, data offset), then the image.
    const std::vector<uint8_t> blob = FioqPage(4, 2);
    // Offsets in the payload are absolute, so they depend on where the chunk lands. Six words, 24
    // bytes, come before the image, and the record starts 8 bytes in.
    auto build = [&](uint32_t payloadAt) {
        std::vector<uint8_t> payload = WordBytes({1, payloadAt + 8, 0, 0, uint32_t(blob.size()), payloadAt + 24});
        payload.insert(payload.end(), blob.begin(), blob.end());
        tools::GameDataBuilder game;
        game.AddChunk(std::make_unique<tools::RawChunk>("TXTR", payload));
        return game.Build();
    };
    // The first build only serves to find the chunk. The second has the same length and layout, so
    // the position found stays right.
    std::vector<uint8_t> image = build(0);
    // Steps back from the image over the 24 bytes of words and the 8-byte chunk header to reach
    // the tag.
    const auto tag = std::search(image.begin(), image.end(), blob.begin(), blob.end()) - 24 - 8 - image.begin();
    ASSERT_EQ(std::string(image.begin() + tag, image.begin() + tag + 4), "TXTR");
    image = build(uint32_t(tag + 8));

    const LoadOutcome outcome = LoadImage(image);
    ASSERT_TRUE(outcome.loaded) << outcome.error;
    ASSERT_EQ(g_TexturePageTextures.length, 1);
    const GR_Texture* texture = TextureGet(g_TexturePageTextures.indices[0]);
    ASSERT_NE(texture, nullptr);
    // The pointer must be the very address inside the image, and the texture must not own it, or
    // freeing the texture would release memory inside the vector.
    EXPECT_EQ(texture->pBlob, image.data() + tag + 8 + 24);
    EXPECT_FALSE(texture->ownsBlob);
}

} // namespace
