// Sprites made at run time from PNG, JPEG and GIF files, copied, merged and re-alpha-ed, checked
// by the pixels of the bitmaps they hold and by their page entries.
#include "support/Image_Fixtures.h"
#include "support/Recording_Console.h"
#include "support/TempDir.h"
#include "vm/Error_Capture.h"

#include "core/Memory_Manager.h"
#include "data/DS_Native.h"
#include "net/Sprite_Download.h"
#include "gfx/Graphics_Bitmap32.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/TBitmap.h"
#include "gfx/Texture_Table.h"
#include "platform/window/Main_Window.h"
#include "shell/Window_Main.h"
#include "sprite/NineSlice_Data.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "sprite/Sprite_Runtime.h"
#include "vm/GC_Object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Pixels of bitmaps are 0xAARRGGBB.
constexpr uint32_t kColumns[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};

// The file hooks are plain functions with no argument for a folder, so they find the current
// test's folder here. SetUp sets it before any sprite is added.
std::filesystem::path g_folder;

bool Exists(const char* name)
{
    return std::filesystem::is_regular_file(g_folder / name);
}

// Answers null for a missing file and then leaves *size untouched. The block belongs to the
// caller. It is one byte longer than the file, so an empty file still gets a block, but *size
// counts the file's bytes alone.
uint8_t* Read(const char* name, size_t* size)
{
    std::ifstream in(g_folder / name, std::ios::binary);
    if (!in)
        return nullptr;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto* block = static_cast<uint8_t*>(MM_ALLOC(bytes.size() + 1, true));
    std::memcpy(block, bytes.data(), bytes.size());
    *size = bytes.size();
    return block;
}

// Rows follow one another without padding, so pixel (x, y) is word y * width + x. Nothing checks
// the range: an x past the width reads from the next row.
uint32_t Pixel(const CBitmap32* bitmap, int x, int y)
{
    uint32_t size = 0;
    return bitmap->GetData(&size)[y * bitmap->GetWidth() + x];
}

// Compares the four 8-bit channels one by one, alpha included, so a difference in one cannot carry
// into the next. A tolerance of 0 asks for equal pixels.
bool NearWithAlpha(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// A bitmap of one engine colour (0xBBGGRR), as a surface read back gives.
TBitmap* Solid(int width, int height, uint32_t colour)
{
    // The CBitmap32 is only a step on the way and is deleted here. The TBitmap goes to the caller,
    // who deletes it.
    CBitmap32* bitmap = CBitmap32::FromColour(width, height, colour);
    TBitmap* t = bitmap->ToTBitmap();
    delete bitmap;
    return t;
}

// Run-time sprites need a graphics device for their pages, so each test gets a video subsystem, a
// window and a device on that window, in this order, since each step uses the one before. TearDown
// goes the other way and empties the sprite table first, while the device still exists. The file
// hooks and the collector flag are globals: SetUp keeps their old values in members, and TearDown
// puts them back for the tests that follow.
class SpriteRuntime : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_gcWasEnabled = g_GCEnabled;
        g_GCEnabled = false;
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        CreateMainWindow(64, 64);
        ASSERT_TRUE(GR_D3D_Init(g_hMainWindow, 64, 64, 0));
        m_hooks = g_SpriteFiles;
        g_SpriteFiles = SpriteFileHooks{Exists, Read};
        g_folder = m_dir.Path();
        // Puts strip.png, strip.jpg and strip.gif into the folder: the same three colour columns,
        // 96 x 32 in all.
        for (const NamedImage& image : ColumnStripImages())
            Write(image.name, image.bytes);
    }

    void TearDown() override
    {
        Sprite_Shutdown();
        g_SpriteFiles = m_hooks;
        GraphicsFrontEndShutdown();
        DestroyMainWindow();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        g_GCEnabled = m_gcWasEnabled;
    }

    void Write(const char* name, const std::vector<uint8_t>& bytes)
    {
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before a test loads it.
        std::ofstream(m_dir.Path() / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // A sprite of count frames of one size, each one colour, made from bitmaps.
    CSprite* Made(int count, int size, uint32_t colour)
    {
        // The first frame goes through CreateFromBitmap, which gives the sprite its size, and
        // later ones are appended with AddFromBitmap. Each bitmap is deleted right after its call,
        // so the sprite must not keep a pointer to it. The sprite returned belongs to the table,
        // and callers do not delete it.
        CSprite* sprite = Sprite_Data(Sprite_AddEmpty());
        for (int i = 0; i < count; ++i) {
            TBitmap* bitmap = Solid(size, size, colour);
            if (i == 0)
                sprite->CreateFromBitmap(bitmap, false, false, false, true, 0, 0, true);
            else
                sprite->AddFromBitmap(bitmap, false, false, true);
            delete bitmap;
        }
        return sprite;
    }

    TempDir m_dir;
    SpriteFileHooks m_hooks;
    bool m_gcWasEnabled = false;
};

TEST_F(SpriteRuntime, StripsFromEachImageKindAndMissingFiles)
{
    // The width of a frame is the strip's 96 divided by the count: 96 / 3 = 32. A count of 0 is
    // taken as one frame of the full 96. JPEG is lossy, so its colours may be off by 24 in a
    // channel, while PNG and GIF must match exactly.
    struct Case
    {
        const char* file;
        int count;
        int frames;
        int width;
        int tolerance;
    } cases[] = {{"strip.png", 3, 3, 32, 0}, {"strip.png", 0, 1, 96, 0}, {"strip.jpg", 3, 3, 32, 24}, {"strip.gif", 3, 3, 32, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const int32_t index = Sprite_Add(c.file, c.count, false, false, false, true, 4, 5);
        CSprite* sprite = Sprite_Data(index);
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->frameCount, c.frames);
        EXPECT_EQ(sprite->width, c.width);
        EXPECT_EQ(sprite->height, 32);
        EXPECT_EQ(sprite->xOrigin, 4);
        EXPECT_EQ(sprite->yOrigin, 5);
        EXPECT_TRUE(sprite->ownsEntries);
        EXPECT_STREQ(sprite->name, Sprite_GetName(index));
        // Frame i is column i of the strip; a single frame holds all three.
        for (int i = 0; i < 3; ++i) {
            const CBitmap32* bitmap = sprite->bitmaps[c.frames == 3 ? i : 0];
            // Samples the middle of a column, away from the edges where JPEG mixes neighbouring
            // colours. In the single wide frame the middles are x = 16, 48 and 80.
            const int x = c.frames == 3 ? 16 : 32 * i + 16;
            EXPECT_TRUE(NearWithAlpha(Pixel(bitmap, x, 16), kColumns[i], c.tolerance))
                << i << ": " << std::hex << Pixel(bitmap, x, 16);
        }
    }
    // Taken after the four good adds, so that the failed ones can be seen to leave the table no
    // longer than before.
    const int32_t size = Sprite_TableSize();
    EXPECT_EQ(Sprite_Add("absent.png", 1, false, false, false, true, 0, 0), -1);
    // The name ends in .png but the bytes are no image, so it is the decoding that fails here and
    // not the search for the file.
    Write("text.png", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    EXPECT_EQ(Sprite_Add("text.png", 1, false, false, false, true, 0, 0), -1);
    EXPECT_EQ(Sprite_TableSize(), size) << "a failed add takes its slot back";
    // The first call has a valid slot and a missing file, the second a good file and a slot one
    // past the end: either fault alone must refuse. The third has both right, and its two frames
    // are 96 / 2 = 48 wide.
    EXPECT_FALSE(Sprite_Replace(0, "absent.png", 1, false, false, false, true, 0, 0));
    EXPECT_FALSE(Sprite_Replace(size, "strip.png", 1, false, false, false, true, 0, 0));
    EXPECT_TRUE(Sprite_Replace(0, "strip.png", 2, false, false, false, true, 0, 0));
    EXPECT_EQ(Sprite_Data(0)->width, 48);
}

TEST_F(SpriteRuntime, MergeStretchesAndAlphaCyclesThroughTheSource)
{
    CSprite* target = Made(2, 16, 0xFFFFFFFFu);
    // Engine colours are 0xBBGGRR while pixels are 0xAARRGGBB, so this blue is read back below as
    // 0xFF0000FF.
    CSprite* source = Made(3, 8, 0xFF0000u); // engine blue
    target->Merge(source);
    ASSERT_EQ(target->frameCount, 5);
    ASSERT_EQ(target->bitmapCount, 5);
    // Frames 0 and 1 are the target's own, and 2 to 4 came from the source. Their 8 x 8 bitmaps
    // must have been stretched to the target's 16 x 16, which the last pixel (15, 15) shows.
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(target->bitmaps[i]->GetWidth(), 16);
        EXPECT_EQ(Pixel(target->bitmaps[i], 15, 15), 0xFF0000FFu);
    }
    // The page entry of a merged frame has to carry the stretched size too, not just its bitmap.
    EXPECT_EQ(target->FrameEntry(4)->cropWidth, 16);

    // Frame i takes its alpha from source frame i mod 2: a clear frame 0 and an opaque frame 1.
    CSprite* alphas = Made(2, 16, 0xFF000000u);
    // The sprite owns its bitmaps, so the old one is deleted before its place is taken. Frame 0 is
    // now white and frame 1 is still black.
    delete alphas->bitmaps[0];
    alphas->bitmaps[0] = CBitmap32::FromColour(16, 16, 0xFFFFFFFFu);
    CSprite* plain = Made(5, 16, 0xFFFFFFFFu);
    plain->SetAlphaFromSprite(alphas);
    // White gives alpha 255 and black gives 0, so frames 0, 2 and 4 end opaque and frames 1 and 3
    // clear.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Pixel(plain->bitmaps[i], 3, 3) >> 24, i % 2 == 0 ? 255u : 0u) << i;

    // A sprite whose frames live on a page it does not own cannot take part.
    TexturePageEntry entry{0, 0, 16, 16, 0, 0, 16, 16, 16, 16, 0};
    TexturePageEntry* frames[1] = {&entry};
    CSprite* shared = Sprite_Data(Sprite_AddEmpty());
    shared->frames = frames;
    shared->frameCount = 1;
    shared->width = shared->height = 16;
    const std::pair<std::function<void()>, const char*> refusals[] = {
        {[&] { shared->Merge(source); }, "sprite_merge() requires the destination sprite to have been duplicated"},
        {[&] { target->Merge(shared); }, "sprite_merge() requires the source sprite to have been duplicated"},
        {[&] { shared->SetAlphaFromSprite(alphas); }, "sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated"},
        {[&] { plain->SetAlphaFromSprite(shared); }, "sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated"},
    };
    // Each call must raise a runtime error that names the function and the sprite at fault,
    // destination or source.
    for (const auto& [run, message] : refusals)
        EXPECT_NE(RuntimeErrorOf(run).find(message), std::string::npos) << message;
    EXPECT_EQ(target->frameCount, 5) << "a refused merge leaves the sprite as it was";
    // The frames array is a local of this test, while the sprite lives in the table until
    // TearDown. Without this line Sprite_Shutdown would find a pointer to an array that is gone.
    shared->frames = nullptr;
}

TEST_F(SpriteRuntime, CopiesOwnTheirNineSliceAndTheirFullSizeEntries)
{
    CSprite* sliced = Made(1, 16, 0xFFFFFFFFu);
    auto* nine = new CNineSliceData();
    nine->m_left = 3;
    nine->m_enabled = true;
    sliced->SetNineSlice(nine);
    const int32_t target = Sprite_AddEmpty();
    // The target keeps its own index and name and takes over the rest. The nine-slice must be a
    // second object with equal values, or a change to one sprite would show in the other.
    ASSERT_TRUE(Sprite_Assign(target, sliced->index));
    CSprite* copy = Sprite_Data(target);
    ASSERT_NE(copy->nineSlice, nullptr);
    EXPECT_NE(copy->nineSlice, sliced->nineSlice);
    EXPECT_EQ(copy->nineSlice->m_left, 3);
    EXPECT_EQ(copy->index, target);
    EXPECT_STREQ(copy->name, Sprite_GetName(target));
    EXPECT_FALSE(Sprite_Assign(target, 999));

    // A 16 x 16 frame stored at half size on its page, as game data may store it.
    std::vector<uint32_t> pixels(8 * 8, 0xFF0000FFu);
    // The size is given in bytes: 64 pixels * 4 = 256.
    const int texture = TextureCreateFromMemory(8, 8, pixels.data(), uint32_t(pixels.size() * 4));
    TexturePageEntry entry{0, 0, 8, 8, 0, 0, 16, 16, 16, 16, int16_t(texture)};
    TexturePageEntry* frames[1] = {&entry};
    CSprite* half = Sprite_Data(Sprite_AddEmpty());
    half->frames = frames;
    half->frameCount = 1;
    half->width = half->height = 16;
    const int32_t duplicate = Sprite_Duplicate(half->index);
    CSprite* dup = Sprite_Data(duplicate);
    ASSERT_NE(dup, nullptr);
    EXPECT_TRUE(dup->ownsEntries);
    ASSERT_NE(dup->FrameEntry(0), &entry);
    // The frame is 8 x 8 on its page but stands for 16 x 16. The copy has to keep both sizes: with
    // a crop size taken from the page pixels it would be drawn at half size.
    EXPECT_EQ(dup->FrameEntry(0)->w, 8);
    EXPECT_EQ(dup->FrameEntry(0)->cropWidth, 16);
    EXPECT_EQ(dup->FrameEntry(0)->boundingHeight, 16);
    EXPECT_EQ(Sprite_Duplicate(999), -1);
    // As above, the array is local and must be let go before the table is shut down.
    half->frames = nullptr;
}

// The download's completion with request records made as for a native extension, handed over as
// the HTTP layer hands them.
TEST_F(SpriteRuntime, DownloadsReportTheirMapAndFillTheSpriteOnlyFor200)
{
    std::vector<uint8_t> png;
    {
        std::ifstream in(m_dir.Path() / "strip.png", std::ios::binary);
        png.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // An address answers a new, empty sprite at once and hands the request to the HTTP layer.
    static SpriteLoadRequest queued;
    const SpriteDownloadHook saved = g_SpriteDownload;
    // The hook takes over the request, so it frees it after copying the fields. A lambda without
    // captures can reach queued only because that is static.
    g_SpriteDownload = [](const char*, SpriteLoadRequest* request) {
        queued = *request;
        std::free(request);
        return true;
    };
    const int32_t added = Sprite_Add("https://host/b.png", 2, true, false, false, true, 3, 4);
    // Put back before the first assertion, so a failing one cannot leave the test's hook in place.
    g_SpriteDownload = saved;
    ASSERT_TRUE(Sprite_Exists(added));
    EXPECT_EQ(Sprite_Data(added)->frameCount, 0);
    EXPECT_EQ(queued.sprite, added);
    EXPECT_EQ(queued.imageCount, 2);
    // The first and the fourth of the four switches were true, which sets bits 1 and 8.
    EXPECT_EQ(queued.flags, 1 | 8);

    RecordingConsole console;
    // Only a 200 with a decodable body gives frames. The map's status is -1 just for the empty
    // body: the 404 and the undecodable body both report 0, so http_status or the console line has
    // to tell them apart.
    struct Case
    {
        int status;
        std::vector<uint8_t> body;
        double mapStatus;
        int frames;
        const char* console;
    } cases[] = {
        {200, png, 0, 3, ""},
        {404, {'g', 'o', 'n', 'e'}, 0, 0, ""},
        {200, {}, -1, 0, ""},
        {200, {'n', 'o', 'p', 'e'}, 0, 0, "Failed to decode data in Sprite_Add http://host/a.png\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // The console collects text across cases, and each case compares the whole of it.
        console.text.clear();
        // As a native extension asks for it: origin (1, 2), three images, precise and preloaded.
        int32_t index = -1;
        SpriteLoadRequest* request = Sprite_AddAsyncRequest(&index, 1, 2, 3, 1 | 8);
        ASSERT_TRUE(Sprite_Exists(index));
        // The record's buffer is made for the size of the body. The test then fills in the data,
        // the received count and the HTTP status by hand, before the completion reads them.
        auto* record = new HTTP_REQ_CONTEXT("http://host/a.png", int32_t(c.body.size()), Sprite_OnImageDownloaded,
                                            Sprite_FreeLoadRequest, request, false);
        g_HttpRequests = record->m_pNext; // handled here, not by the frame's asynchronous stage
        // An empty vector may have a null data pointer, which memcpy must not be given even for 0
        // bytes.
        if (!c.body.empty())
            std::memcpy(record->m_pData, c.body.data(), c.body.size());
        record->m_dataReceived = int32_t(c.body.size());
        record->m_httpStatus = c.status;
        int32_t map = -1;
        EXPECT_EQ(Sprite_OnImageDownloaded(record, request, &map), 60);
        // The request is freed through the record, so this has to come before the record is
        // deleted. The map is read after both are gone and must not depend on them.
        Sprite_FreeLoadRequest(record);
        delete record;

        CDS_Map* found = DsMap_Find(map);
        ASSERT_NE(found, nullptr);
        // Answers null for a key the map lacks. The result points into the map and is good only
        // until DsMap_Destroy. The temporary key is freed on each call.
        auto value = [&](const char* key) {
            RValue k;
            RValue_SetUndefined(&k);
            RValue_SetString(&k, key);
            const DsMapEntry* e = found->FindValue(&k);
            RValue_Free(&k);
            return e != nullptr ? &e->m_value : nullptr;
        };
        ASSERT_NE(value("filename"), nullptr);
        EXPECT_STREQ(RValue_GetString(value("filename")), "http://host/a.png");
        EXPECT_EQ(value("id")->val, index);
        EXPECT_EQ(value("http_status")->val, c.status);
        EXPECT_EQ(value("status")->val, c.mapStatus);
        // The completion made the map and handed it over by number, so it is destroyed here.
        DsMap_Destroy(map);
        CSprite* sprite = Sprite_Data(index);
        EXPECT_EQ(sprite->frameCount, c.frames);
        // Filling the sprite must not change its slot, since a script already holds the index from
        // when the download began.
        EXPECT_EQ(sprite->index, index);
        EXPECT_EQ(console.text, c.console);
        // The size, origin and precise flag come from the request: 96 / 3 = 32 wide, x origin 1,
        // and bit 1 of the flags for precise.
        if (c.frames > 0) {
            EXPECT_EQ(sprite->width, 32);
            EXPECT_EQ(sprite->xOrigin, 1);
            EXPECT_TRUE(sprite->precise);
        }
    }
}

} // namespace
