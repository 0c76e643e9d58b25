// Vector payloads read into a sprite's shapes: the fields a payload sets, its masks and bitmaps,
// and payloads that are cut short or whose counts and indices lie.
#include "../../fuzz/vector_data/Vector_Fuzz_Input.h"

#include "support/Game_Data_Load.h"
#include "support/Image_Fixtures.h"
#include "support/Test_Paths.h"

#include "GameDataBuilder.h"
#include "SpritesChunk.h"

#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "sprite/Sprite_Runtime.h"
#include "sprite/Vector_Data.h"
#include "core/Memory_Manager.h"
#include "core/Runner_State.h"
#include "vm/RuntimeError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <vector>
#include <zlib.h>

namespace {

uint32_t Bits(float f)
{
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// A payload as words, with the parts a test may change.
struct Payload
{
    int32_t version = 8;
    std::vector<uint32_t> items;  // after the item count
    uint32_t itemCount = 1;
    std::vector<uint32_t> frames; // after the header
    uint32_t frameCount = 2;
    float bounds[4] = {0, 400, 0, 200}; // twips
    uint32_t maskCount = 0, maskWidth = 0, maskHeight = 0;
    std::vector<uint32_t> masks;

    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint32_t> w = {0x80000000u, uint32_t(version), itemCount};
        w.insert(w.end(), items.begin(), items.end());
        w.insert(w.end(), {0, frameCount, Bits(bounds[0]), Bits(bounds[1]), Bits(bounds[2]), Bits(bounds[3]), maskCount,
                           maskWidth, maskHeight});
        w.insert(w.end(), frames.begin(), frames.end());
        w.insert(w.end(), masks.begin(), masks.end());
        std::vector<uint8_t> bytes(w.size() * 4);
        std::memcpy(bytes.data(), w.data(), bytes.size());
        return bytes;
    }
};

// One shape: a subshape with a solid fill and a mesh of one triangle over three points.
std::vector<uint32_t> TriangleShape(uint32_t index2 = 2)
{
    return {1, 7, 0, 0, 0, 0, 1,                              // type, id, four kept words, one subshape
            1, 0, 1,                                          // one fill, no lines, one mesh
            1, 0xFF0000FF,                                    // solid fill
            0, 0, uint32_t(-1), 3, 0, 1, 0, 0, 0, 0, 0, 0,   // mesh header (version 6 and later)
            Bits(0), Bits(0), Bits(400), Bits(0), Bits(0), Bits(200), // fill points
            0, 1, index2};                                    // one triangle
}

std::vector<uint32_t> Frame(int32_t item)
{
    std::vector<uint32_t> f = {1, Bits(0), Bits(400), Bits(0), Bits(200)}; // one object, bounds
    f.insert(f.end(), {1, uint32_t(item), 1, 0, 256, 256, 256, 256, 0, 0, 0, 0, Bits(0), Bits(400), Bits(0), Bits(200)});
    f.insert(f.end(), {Bits(1), Bits(0), Bits(0), Bits(0), Bits(1), Bits(0), Bits(0), Bits(0), Bits(1)});
    return f;
}

Payload Valid()
{
    Payload p;
    p.items = TriangleShape();
    p.frames = Frame(0);
    const std::vector<uint32_t> second = Frame(0);
    p.frames.insert(p.frames.end(), second.begin(), second.end());
    return p;
}

// A version-6 payload whose one item is a JPEG bitmap (format 1) of bytes that are no JPEG.
Payload DamagedJpeg()
{
    Payload p;
    p.version = 6;
    p.items = {2, 5, 1, 0, 0, 8, 0, 0, 0x34120000, 0x78563412};
    p.frameCount = 0;
    return p;
}

TEST(VectorLoad, APayloadSetsTheSpritesFieldsAndFrames)
{
    CSprite sprite;
    const std::vector<uint8_t> bytes = Valid().Bytes();
    ASSERT_TRUE(sprite.LoadVectorData(bytes.data(), bytes.size(), 3, 4));
    // Without masks the size is the bounds' maximum, not maximum minus minimum.
    EXPECT_EQ(sprite.width, 20);
    EXPECT_EQ(sprite.height, 10);
    EXPECT_EQ(sprite.frameCount, 2);
    EXPECT_FALSE(sprite.precise);
    EXPECT_EQ(sprite.xOrigin, 3);
    EXPECT_EQ(std::vector<float>(sprite.bbox, sprite.bbox + 4), (std::vector<float>{0, 0, 20, 10}));
    ASSERT_NE(sprite.vectorShapes, nullptr);
    const SwfMesh& mesh = sprite.vectorShapes->items[0].subshapes[0].meshes[0];
    EXPECT_EQ(mesh.fillTriangles, (std::vector<uint16_t>{0, 1, 2}));
    sprite.kind = SPRITE_KIND_VECTOR;
    float box[4];
    sprite.GetFrameBoundingBox(1, box);
    EXPECT_EQ(std::vector<float>(box, box + 4), (std::vector<float>{0, 0, 20, 10}));

    // Masks of runs set the size and, being there, make the sprite precise.
    Payload masked = Valid();
    masked.maskCount = 1;
    masked.maskWidth = 4;
    masked.maskHeight = 2;
    masked.masks = {2, 0x0383}; // two run bytes: four 1s, four 0s
    CSprite precise;
    const std::vector<uint8_t> maskedBytes = masked.Bytes();
    ASSERT_TRUE(precise.LoadVectorData(maskedBytes.data(), maskedBytes.size(), 0, 0));
    EXPECT_EQ(precise.width, 4);
    ASSERT_TRUE(precise.masksBuilt);
    EXPECT_EQ(std::vector<uint8_t>(precise.masks[0].bytes, precise.masks[0].bytes + 8),
              (std::vector<uint8_t>{1, 1, 1, 1, 0, 0, 0, 0}));
}

TEST(VectorLoad, CutAndLyingPayloadsFailAndKeepNothing)
{
    const std::vector<uint8_t> valid = Valid().Bytes();
    for (size_t length = 0; length < valid.size(); ++length) {
        CSprite sprite;
        std::vector<uint8_t> cut(valid.begin(), valid.begin() + long(length));
        EXPECT_FALSE(sprite.LoadVectorData(cut.data(), cut.size(), 0, 0)) << length;
        EXPECT_EQ(sprite.vectorShapes, nullptr);
        EXPECT_EQ(sprite.frameCount, 0);
    }
    struct Case
    {
        const char* what;
        std::function<void(Payload&)> change;
    } cases[] = {
        {"a triangle index past the points", [](Payload& p) { p.items = TriangleShape(3); }},
        {"an object naming no item", [](Payload& p) { p.frames = Frame(1); p.frameCount = 1; }},
        {"more items than the payload holds", [](Payload& p) { p.itemCount = 0x40000000; }},
        {"more frames than the payload holds", [](Payload& p) { p.frameCount = 1000; }},
        {"a fill style past the fills", [](Payload& p) { p.items[13] = 1; }},
        {"a fringe edge without directions", [](Payload& p) { p.items[20] = 1; p.items.insert(p.items.end(), {0, 1}); }},
        {"mask runs past the mask", [](Payload& p) { p.maskCount = 1; p.maskWidth = 2; p.maskHeight = 2; p.masks = {1, 0x84}; }},
        {"a mask of no size", [](Payload& p) { p.maskCount = 1; p.masks = {0}; }},
        // Bounds become the size and the radius as whole numbers: they must name some.
        {"a right edge beyond the int range", [](Payload& p) { p.bounds[1] = -1.7e38f; }},
        {"a bottom edge that is no number", [](Payload& p) { p.bounds[3] = std::nanf(""); }},
        {"a radius beyond the int range", [](Payload& p) { p.bounds[1] = p.bounds[3] = 4e10f; }},
    };
    for (const Case& c : cases) {
        Payload p = Valid();
        c.change(p);
        const std::vector<uint8_t> bytes = p.Bytes();
        CSprite sprite;
        EXPECT_FALSE(sprite.LoadVectorData(bytes.data(), bytes.size(), 0, 0)) << c.what;
        EXPECT_EQ(sprite.vectorShapes, nullptr) << c.what;
    }
    CSprite none;
    EXPECT_FALSE(none.LoadVectorData(nullptr, 0, 0, 0));
}

// Mask runs each stand for up to 128 bytes, so a small payload can ask for gigabytes: masks that
// together pass the limit are refused from the header, before a run is read, and in game data the
// refusal names the file and the sprite. At the limit the masks are only as good as their runs.
TEST(VectorLoad, MasksBeyondTheLimitAreRefusedNamingTheFileAndTheSprite)
{
    ASSERT_EQ(kVectorMaskBytesLimit, uint64_t(1) << 30);
    struct Case
    {
        uint32_t count, width, height;
        bool beyond;
    } cases[] = {
        {2, 30000, 30000, true},    // each below the limit, together above it
        {1, 46341, 46341, true},
        {65537, 128, 128, true},    // many small ones
        {1, 32768, 32768, false},   // at the limit, with no runs
        {65536, 128, 128, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " of " + std::to_string(c.width) + " x " + std::to_string(c.height));
        Payload p = Valid();
        p.maskCount = c.count;
        p.maskWidth = c.width;
        p.maskHeight = c.height;
        const std::vector<uint8_t> bytes = p.Bytes();
        CSprite sprite;
        std::string maskError;
        EXPECT_FALSE(sprite.LoadVectorData(bytes.data(), bytes.size(), 0, 0, nullptr, &maskError));
        EXPECT_EQ(sprite.vectorShapes, nullptr);
        EXPECT_EQ(sprite.masks, nullptr);
        if (c.beyond)
            EXPECT_EQ(maskError, std::to_string(c.count) + " masks of " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                                     " are more than the 1073741824 bytes (1 GiB) the masks of a file's vector sprites may take together");
        else
            EXPECT_EQ(maskError, "");
    }

    ReplaceStateText(g_pGameFileName, "/games/vector.win");
    tools::SpriteSpec vector;
    vector.name = "spr_masked";
    vector.kind = 1;
    Payload p = Valid();
    p.maskCount = 2;
    p.maskWidth = p.maskHeight = 30000;
    vector.vectorPayload = p.Bytes();
    tools::GameDataBuilder builder;
    builder.AddChunk(std::make_unique<tools::SpritesChunk>(std::vector<std::optional<tools::SpriteSpec>>{vector}));
    std::vector<uint8_t> image = builder.Build();
    const LoadOutcome outcome = LoadImage(image);
    ReplaceStateText(g_pGameFileName, nullptr);
    EXPECT_FALSE(outcome.loaded);
    EXPECT_NE(outcome.error.find("The game data is damaged: chunk SPRT at offset "), std::string::npos) << outcome.error;
    EXPECT_NE(outcome.error.find(": sprite spr_masked: vector 2 masks of 30000 x 30000 are more than the 1073741824 bytes"),
              std::string::npos)
        << outcome.error;
    EXPECT_NE(outcome.error.find("\nWhile reading game file /games/vector.win: chunk SPRT, record at file offset "), std::string::npos)
        << outcome.error;
    Sprite_Shutdown();
}

// The limit holds for the masks of all of a game file's vector sprites together: sprites that each
// stay within it are refused from the one whose masks pass what the earlier ones left. The masks
// are not precise, so they are checked against their runs and not decoded.
TEST(VectorLoad, TheVectorSpritesOfAGameFileShareTheMaskLimit)
{
    auto masked = [](const char* name, uint32_t width, uint32_t height) {
        Payload p = Valid();
        p.maskCount = 1;
        p.maskWidth = width;
        p.maskHeight = height;
        const uint32_t runs = uint32_t(uint64_t(width) * height / 128); // each of 128 clear bytes
        p.masks.assign(1 + (runs + 3) / 4, 0x7F7F7F7Fu);
        p.masks[0] = runs;
        tools::SpriteSpec sprite;
        sprite.name = name;
        sprite.kind = 1;
        sprite.collisionKind = 2;
        sprite.vectorPayload = p.Bytes();
        return sprite;
    };
    std::vector<std::optional<tools::SpriteSpec>> sprites;
    // Two halves of the limit take all of it; one more mask byte is beyond it.
    sprites.push_back(masked("spr_half_a", 32768, 16384));
    sprites.push_back(masked("spr_half_b", 32768, 16384));
    for (const bool beyond : {false, true}) {
        SCOPED_TRACE(beyond ? "beyond" : "at the limit");
        if (beyond)
            sprites.push_back(masked("spr_small", 16, 8));
        tools::GameDataBuilder builder;
        builder.AddChunk(std::make_unique<tools::SpritesChunk>(sprites));
        std::vector<uint8_t> image = builder.Build();
        const LoadOutcome outcome = LoadImage(image);
        EXPECT_EQ(outcome.loaded, !beyond) << outcome.error;
        if (beyond) {
            EXPECT_NE(outcome.error.find(": sprite spr_small: vector 1 masks of 16 x 8 are more than the 0 bytes left of the "
                                         "1073741824 bytes (1 GiB) the masks of a file's vector sprites may take together\n"),
                      std::string::npos)
                << outcome.error;
        }
        Sprite_Shutdown();
    }
}

// Bitmaps before version 8 carry their data: raw pixels never copy more than their block holds,
// and a JPEG's inflated alpha fills at most one byte per pixel.
TEST(VectorLoad, EmbeddedBitmapsStayInsideTheirBlocks)
{
    std::vector<uint8_t> rgb(2 * 2 * 3, 200);
    const std::vector<uint8_t> jpeg = EncodeJpeg(2, 2, 3, rgb);
    std::vector<uint8_t> alpha(64, 7); // sixteen times the pixels
    uLongf packedLength = compressBound(uLong(alpha.size()));
    std::vector<uint8_t> packed(packedLength);
    ASSERT_EQ(compress(packed.data(), &packedLength, alpha.data(), uLong(alpha.size())), Z_OK);
    packed.resize(packedLength);

    struct Case
    {
        uint32_t format, width, height;
        std::vector<uint8_t> b1, b2;
        int32_t expectWidth;
        uint8_t expectAlpha;
    } cases[] = {
        {6, 4, 4, std::vector<uint8_t>(8, 0x11), {}, 4, 0x11}, // 2 of 16 pixels given
        {2, 0, 0, jpeg, packed, 2, 7},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> item = {2, 5, c.format, c.width, c.height, uint32_t(c.b1.size()), uint32_t(c.b2.size()), 0};
        std::vector<uint8_t> data = c.b1;
        data.insert(data.end(), c.b2.begin(), c.b2.end());
        data.resize((data.size() + 3) & ~size_t(3));
        std::vector<uint32_t> words(data.size() / 4);
        std::memcpy(words.data(), data.data(), data.size());
        item.insert(item.end(), words.begin(), words.end());
        Payload p;
        p.version = 6;
        p.items = item;
        p.frameCount = 0;
        const std::vector<uint8_t> bytes = p.Bytes();
        CSprite sprite;
        ASSERT_TRUE(sprite.LoadVectorData(bytes.data(), bytes.size(), 0, 0)) << c.format;
        const SwfItem& bitmap = sprite.vectorShapes->items[0];
        EXPECT_EQ(bitmap.width, c.expectWidth) << c.format;
        ASSERT_EQ(bitmap.pixels.size(), size_t(c.expectWidth) * size_t(c.expectWidth) * 4) << c.format;
        EXPECT_EQ(bitmap.pixels[3], c.expectAlpha) << c.format;
        EXPECT_EQ(bitmap.pixels.back(), c.format == 6 ? 0 : 7) << c.format;
    }
}

// A decoder's fatal error fails the payload with the decoder's text and nothing held; a ".zqs"
// file raises it as a runtime error once its bytes are freed.
TEST(VectorLoad, ADamagedEmbeddedImageFailsWithTheDecodersText)
{
    const std::vector<uint8_t> bytes = DamagedJpeg().Bytes();
    CSprite sprite;
    std::string error;
    EXPECT_FALSE(sprite.LoadVectorData(bytes.data(), bytes.size(), 0, 0, &error));
    EXPECT_NE(error.find("Not a JPEG file"), std::string::npos) << error;
    EXPECT_EQ(sprite.vectorShapes, nullptr);
    EXPECT_FALSE(sprite.LoadVectorData(bytes.data(), bytes.size(), 0, 0));

    static std::vector<uint8_t> s_file;
    s_file = bytes;
    const SpriteFileHooks kept = g_SpriteFiles;
    g_SpriteFiles.read = [](const char*, size_t* size) {
        auto* copy = static_cast<uint8_t*>(MM_ALLOC(s_file.size(), false));
        std::memcpy(copy, s_file.data(), s_file.size());
        *size = s_file.size();
        return copy;
    };
    std::string raised;
    try {
        sprite.LoadVectorFile("damaged.zqs", 0, 0);
    } catch (const ZqTQLException& e) {
        raised = e.what();
    }
    g_SpriteFiles = kept;
    EXPECT_NE(raised.find("Not a JPEG file"), std::string::npos) << raised;
    EXPECT_NE(sprite.kind, SPRITE_KIND_VECTOR);
}

// In game data: a vector entry's payload is read with its sprite, and a payload that does not
// hold together fails the load naming the chunk.
TEST(VectorLoad, SpriteEntriesCarryTheirPayload)
{
    for (bool whole : {true, false}) {
        tools::SpriteSpec vector;
        vector.name = "spr_vector";
        vector.kind = 1;
        vector.vectorPayload = Valid().Bytes();
        if (!whole)
            vector.vectorPayload.resize(vector.vectorPayload.size() / 2);
        tools::GameDataBuilder builder;
        builder.AddChunk(std::make_unique<tools::SpritesChunk>(std::vector<std::optional<tools::SpriteSpec>>{vector}));
        std::vector<uint8_t> image = builder.Build();
        const LoadOutcome outcome = LoadImage(image);
        EXPECT_EQ(outcome.loaded, whole) << outcome.error;
        if (whole) {
            CSprite* sprite = Sprite_Data(0);
            ASSERT_NE(sprite, nullptr);
            EXPECT_EQ(sprite->kind, SPRITE_KIND_VECTOR);
            EXPECT_EQ(sprite->frameCount, 2);
            EXPECT_EQ(sprite->width, 20);
        } else {
            EXPECT_NE(outcome.error.find("chunk SPRT"), std::string::npos) << outcome.error;
        }
        Sprite_Shutdown();
    }
    // A damaged embedded image names the chunk and gives the decoder's text.
    tools::SpriteSpec vector;
    vector.name = "spr_vector";
    vector.kind = 1;
    vector.vectorPayload = DamagedJpeg().Bytes();
    tools::GameDataBuilder builder;
    builder.AddChunk(std::make_unique<tools::SpritesChunk>(std::vector<std::optional<tools::SpriteSpec>>{vector}));
    std::vector<uint8_t> image = builder.Build();
    const LoadOutcome outcome = LoadImage(image);
    EXPECT_FALSE(outcome.loaded);
    EXPECT_NE(outcome.error.find("chunk SPRT"), std::string::npos) << outcome.error;
    EXPECT_NE(outcome.error.find("Not a JPEG file"), std::string::npos) << outcome.error;
    Sprite_Shutdown();
}

// The vector fuzz harness's seeds, every prefix and every single-byte change of them, through its
// entry.
TEST(VectorLoad, FuzzSeedsLoadOrFailCleanly)
{
    const std::filesystem::path corpus =
        TestsSourceDir().parent_path() / "fuzz" / "vector_data" / "corpus";
    size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream file(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        // Seeds kept from faults found by fuzzing are damaged and must fail.
        CSprite sprite;
        EXPECT_EQ(sprite.LoadVectorData(bytes.data(), bytes.size(), 0, 0), name.rfind("damaged_", 0) != 0);
        for (size_t cut = 0; cut < bytes.size(); ++cut)
            VectorFuzz_OneInput(bytes.data(), cut);
        for (size_t at = 0; at < bytes.size(); ++at) {
            std::vector<uint8_t> changed = bytes;
            changed[at] ^= 0xA5;
            VectorFuzz_OneInput(changed.data(), changed.size());
        }
        ++seeds;
    }
    EXPECT_GE(seeds, 2u);
}

// Run by hand to remake the damaged seeds:
//   build/asan/tests/test_sprite --gtest_also_run_disabled_tests --gtest_filter='*WriteDamagedSeeds*'
TEST(VectorLoad, DISABLED_WriteDamagedSeeds)
{
    const std::filesystem::path corpus =
        TestsSourceDir().parent_path() / "fuzz" / "vector_data" / "corpus";
    Payload bounds = Valid();
    bounds.bounds[1] = -1.7e38f;
    for (const auto& [name, payload] : {std::pair{"damaged_bounds_beyond_int", bounds}, std::pair{"damaged_jpeg", DamagedJpeg()}}) {
        const std::vector<uint8_t> bytes = payload.Bytes();
        std::ofstream(corpus / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
}

TEST(VectorLoad, GradientColoursBetweenStops)
{
    SwfFill one;
    one.stops = {{128, 0xFF112233u}};
    SwfFill two;
    two.stops = {{0, 0x00000000u}, {255, 0xFFFFFFFFu}};
    // Ratios are whole words in the payload: a span past the int range still blends halfway.
    SwfFill wide;
    wide.stops = {{-2000000000, 0x00000000u}, {2000000000, 0xFFFFFFFFu}};
    struct Case
    {
        const SwfFill* fill;
        int ratio;
        uint32_t colour;
    } cases[] = {{&one, 0, 0xFF112233u},   {&one, 255, 0xFF112233u}, {&two, 300, 0xFFFFFFFFu},
                 {&two, 0, 0x00000000u},   {&two, 128, 0x7F7F7F7Fu}, {&wide, 128, 0x7F7F7F7Fu}};
    for (const Case& c : cases)
        EXPECT_EQ(GradientColour(*c.fill, c.ratio), c.colour) << c.ratio;
}

} // namespace
