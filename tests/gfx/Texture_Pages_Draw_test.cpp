// In process: a builder-made game data file with TPAG and TXTR (a PNG page written to disk),
// read by the page readers, drawn through page entries and primitives, and read back from the
// frame.
#include "Gfx_Fixture.h"

#include "support/Game_Data_Load.h"
#include "support/Image_Fixtures.h"
#include "support/TempDir.h"

#include "GameDataBuilder.h"
#include "TexturePagesChunk.h"

#include "gfx/Graphics_Primitive.h"
#include "gfx/Graphics_TextureDraw.h"
#include "gfx/Texture_Pages.h"
#include "gfx/Texture_Table.h"

#include <cmath>
#include <fstream>
#include <string>

namespace {

const uint32_t kRedPx = Rgba(255, 0, 0);
const uint32_t kGreenPx = Rgba(0, 255, 0);
const uint32_t kBluePx = Rgba(0, 0, 255);
const uint32_t kWhitePx = Rgba(255, 255, 255);
const uint32_t kBlackPx = Rgba(0, 0, 0);

// A 16 x 16 page of four 8 x 8 quadrants: red, green on top; blue, white below.
std::vector<uint8_t> QuadrantPng()
{
    PngSpec spec;
    spec.width = spec.height = 16;
    spec.colourType = 2;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint32_t c = y < 8 ? (x < 8 ? kRedPx : kGreenPx) : (x < 8 ? kBluePx : kWhitePx);
            spec.samples.push_back(c & 0xFF);
            spec.samples.push_back((c >> 8) & 0xFF);
            spec.samples.push_back((c >> 16) & 0xFF);
        }
    return EncodePng(spec);
}

// The file offset of the first page entry, from the TPAG chunk's offset table.
uint32_t FirstPageEntry(const std::vector<uint8_t>& file)
{
    size_t at = 8;
    while (at + 8 <= file.size()) {
        uint32_t size = 0;
        std::memcpy(&size, file.data() + at + 4, 4);
        if (std::memcmp(file.data() + at, "TPAG", 4) == 0) {
            uint32_t entry = 0;
            std::memcpy(&entry, file.data() + at + 12, 4);
            return entry;
        }
        at += 8 + size;
    }
    return 0;
}

bool NearPixel(uint32_t a, uint32_t b, int tolerance = 8)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

class TexturePagesDraw : public GfxTest
{
protected:
    void TearDown() override
    {
        TexturePages_Free();
        GfxTest::TearDown();
    }
};

TEST_F(TexturePagesDraw, BuiltPagesDrawScaledRotatedAndInPartBesideShapes)
{
    TempDir dir;
    const std::filesystem::path png = dir.Path() / "page.png";
    {
        const std::vector<uint8_t> bytes = QuadrantPng();
        std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    tools::GameDataBuilder builder;
    builder.AddChunk(std::make_unique<tools::TexturePageChunk>(std::vector<tools::TexturePage>{tools::TexturePage::FromFile(png)}));
    builder.AddChunk(std::make_unique<tools::TexturePageEntryChunk>(
        std::vector<tools::TexturePageEntrySpec>{tools::TexturePageEntrySpec::Whole(0, 0, 0, 16, 16)}));
    std::vector<uint8_t> file = builder.Build();
    const LoadOutcome outcome = LoadImage(file);
    ASSERT_TRUE(outcome.loaded) << outcome.error;
    TexturePageEntry* entry = TexturePageEntryAt(file.data(), file.size(), FirstPageEntry(file));
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->tp, g_TexturePageTextures.indices[0]);
    ASSERT_TRUE(TextureExists(entry->tp));

    SetTextureInterpolation(false);
    DrawClear(0xFF000000u);
    // Scaled 2 and turned a quarter anticlockwise about its centre, which lands on (16, 16).
    ASSERT_TRUE(TPE_Draw(entry, 8, 8, 16, 16, 2, 2, static_cast<float>(M_PI / 2), 0xFFFFFF, 1));
    // The top-right quadrant (green) at (40, 0).
    ASSERT_TRUE(TPE_DrawPart(entry, 8, 0, 8, 8, 40, 0, 1, 1, 0, 0xFFFFFF, 1));
    SetDrawColour(0x00FFFF); // yellow
    DrawRectangle(40, 40, 50, 50, 0);
    SetDrawColour(0xFF00FF); // magenta
    DrawCircle(50, 20, 5, 0);
    DrawHealthBar(0, 50, 29, 59, 50, 0x404040, 0x0000FF, 0x00FF00, 0xFF0000, 0, 1, 0);
    const std::vector<uint32_t> frame = ReadFrame();
    auto at = [&](int x, int y) { return frame[static_cast<size_t>(y) * kSize + x]; };

    // The rotated page: screen (sx, sy) shows image ((16 - sy) / 2 + 8, (sx - 16) / 2 + 8), so the
    // image's top row runs up the left edge and its left column along the bottom.
    const struct
    {
        int x, y;
        uint32_t colour;
    } expected[] = {
        {4, 28, kRedPx},     {4, 4, kGreenPx},  {28, 28, kBluePx},  {28, 4, kWhitePx},  // the page, turned
        {44, 4, kGreenPx},   {36, 4, kBlackPx}, {44, 12, kBlackPx},                    // the part
        {45, 45, Rgba(255, 255, 0)}, {50, 50, Rgba(255, 255, 0)}, {39, 45, kBlackPx}, {45, 52, kBlackPx}, // rectangle
        {51, 21, Rgba(255, 0, 255)}, {51, 17, Rgba(255, 0, 255)}, {51, 28, kBlackPx},                  // circle
        {5, 55, kGreenPx},   {25, 55, Rgba(64, 64, 64)}, {5, 62, kBlackPx},          // health bar at 50
    };
    for (const auto& e : expected)
        EXPECT_TRUE(NearPixel(at(e.x, e.y), e.colour)) << e.x << "," << e.y << " is " << std::hex << at(e.x, e.y);
    SetDrawColour(0);
}

TEST_F(TexturePagesDraw, APageThatFailsToDecodeDrawsWhite)
{
    // A PNG signature over nothing: the size query fails, and drawing binds the white texture.
    const std::vector<uint8_t> broken = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0};
    const int index = TextureCreateFromPage(broken.data(), static_cast<uint32_t>(broken.size()), false);
    ASSERT_GE(index, 0);
    TexturePageEntry entry{0, 0, 1, 1, 0, 0, 1, 1, 1, 1, static_cast<int16_t>(index)};
    DrawClear(0xFF000000u);
    ASSERT_TRUE(TPE_Draw(&entry, 0, 0, 8, 8, 16, 16, 0, 0xFFFFFF, 1));
    EXPECT_TRUE(NearPixel(ReadFrame()[static_cast<size_t>(16) * kSize + 16], kWhitePx));
    TextureFree(index);
}

} // namespace
