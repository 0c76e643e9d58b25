/*
 * Exercises two bitmap classes: TBitmap, a block of pixel rows in a numbered format, and
 * CBitmap32, whose pixels are 32-bit words with alpha in the top byte. Pixels go in through Lock
 * or the GetData pointer, pass through one conversion or edit, and are read back by coordinate and
 * compared with values worked out by hand. The tests share no state. Objects that the factories
 * return are held by unique_ptr, while a bounding box is a bare allocation that the test frees
 * with MM_FREE.
 */
#include "core/Memory_Manager.h"
#include "gfx/Graphics_Bitmap32.h"
#include "gfx/TBitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Format and both sizes are set before Lock, because they decide the layout of the block it
// returns. The source dies on return, so the result must hold pixels of its own.
std::unique_ptr<CBitmap32> From24(int width, int height, const std::vector<uint32_t>& rgb, bool removeBackground, bool smooth)
{
    TBitmap source;
    source.SetFormat(6);
    source.SetWidth(width);
    source.SetHeight(height);
    int pitch = 0;
    uint8_t* rows = source.Lock(0, nullptr, &pitch);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = rgb[static_cast<size_t>(y) * width + x]; // 0xRRGGBB
            // Rows advance by the pitch that Lock reported, and only the step within a row assumes
            // three bytes a pixel, stored blue first.
            uint8_t* p = rows + static_cast<size_t>(y) * pitch + x * 3;
            p[0] = static_cast<uint8_t>(c);
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c >> 16);
        }
    return std::unique_ptr<CBitmap32>(CBitmap32::FromTBitmap(&source, removeBackground, smooth));
}

// Rows lie end to end without padding, so (x, y) is word y * width + x. Nothing checks the range:
// an x equal to the width reads the next row.
uint32_t At(const CBitmap32& b, int x, int y)
{
    return b.GetData(nullptr)[static_cast<size_t>(y) * b.GetWidth() + x];
}

TEST(TBitmapTest, PitchesHaveNoPaddingAndRoundSubBytePixelsUp)
{
    const struct
    {
        // Format 1 fits eight pixels in a byte, so 9 pixels need 2 bytes and 8 need 1; format 2
        // fits two, so 3 pixels also need 2. The other rows are whole bytes per pixel, such as 5 *
        // 3 = 15 for format 6.
        int format, width, pitch;
    } cases[] = {{1, 9, 2}, {1, 8, 1}, {2, 3, 2}, {3, 5, 5}, {4, 3, 6}, {5, 3, 6}, {6, 5, 15}, {7, 5, 20}, {9, 5, 20}};
    for (const auto& c : cases) {
        TBitmap b;
        b.SetFormat(c.format);
        b.SetWidth(c.width);
        EXPECT_EQ(b.Pitch(), c.pitch) << c.format << " " << c.width;
    }
}

TEST(TBitmapTest, AssignCopiesTheBlockAndReadsItsHeader)
{
    TBitmap a;
    EXPECT_EQ(a.ChangeCount(), -1);
    a.SetFormat(1);
    a.SetWidth(9);
    a.SetHeight(2);
    uint8_t* row = nullptr;
    int pitch = 0;
    a.Lock(1, &row, &pitch);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(pitch, 2);
    row[1] = 0x80; // pixel 8 of row 1
    TBitmap b;
    b.Assign(&a);
    EXPECT_EQ(b.GetFormat(), 1);
    EXPECT_EQ(b.GetWidth(), 9);
    EXPECT_EQ(b.GetHeight(), 2);
    EXPECT_EQ(b.Pitch(), 2);
    uint8_t* copied = nullptr;
    b.Lock(1, &copied, nullptr);
    EXPECT_EQ(copied[1], 0x80);
    // Equal bytes at different addresses prove a deep copy, so a later write to one bitmap can't
    // show up in the other.
    EXPECT_NE(copied, row);

    // A bitmap with a width but no height has no block. Assigning it must take over the width and
    // also drop the pixels b held before.
    TBitmap empty;
    empty.SetWidth(4);
    b.Assign(&empty);
    EXPECT_EQ(b.GetWidth(), 4);
    EXPECT_EQ(b.Block(), nullptr);
}

TEST(TBitmapTest, LoaderHandsOutCopiesOfItsOneImage)
{
    const uint32_t pixels[6] = {1, 2, 3, 4, 5, 6};
    std::unique_ptr<BitmapLoader> loader(BitmapLoader_FromPixels(pixels, 3, 2));
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->GetCount(), 1);
    EXPECT_EQ(loader->GetBitmap(1), nullptr);
    std::unique_ptr<IBitmap> bitmap(loader->GetBitmap(0));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetWidth(), 3);
    EXPECT_EQ(bitmap->GetHeight(), 2);
    EXPECT_EQ(bitmap->GetFormat(), 7);
    uint8_t* row = nullptr;
    bitmap->Lock(1, &row, nullptr);
    uint32_t value = 0;
    // Row 1 starts at the fourth input pixel, and byte 8 is two 4-byte pixels further on, which
    // gives the sixth value.
    std::memcpy(&value, row + 8, 4);
    EXPECT_EQ(value, 6u);
}

TEST(CBitmap32Test, FromColourRaisesTheSizeAndMakesItOpaque)
{
    // The width of 0 is raised to 1. The colour has red in its low byte, so 0x0000FF comes out as
    // 0xFFFF0000 once red moves up and alpha is added.
    std::unique_ptr<CBitmap32> b(CBitmap32::FromColour(0, 5, 0x0000FF));
    EXPECT_EQ(b->GetWidth(), 1);
    EXPECT_EQ(b->GetHeight(), 5);
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(At(*b, 0, y), 0xFFFF0000u);
}

TEST(CBitmap32Test, RemoveBackgroundKeysOnTheBottomLeftAndBleedsNeighbours)
{
    const uint32_t m = 0xFF00FF;
    // Row 1 holds one opaque green pixel in the middle of magenta.
    const auto b = From24(3, 3, {m, m, m, m, 0x00FF00, m, m, m, m}, true, false);
    EXPECT_EQ(At(*b, 1, 1), 0xFF00FF00u);
    // Its four neighbours take its colour at alpha 0; the corners have no opaque neighbour.
    EXPECT_EQ(At(*b, 0, 1), 0x0000FF00u);
    EXPECT_EQ(At(*b, 1, 0), 0x0000FF00u);
    EXPECT_EQ(At(*b, 1, 2), 0x0000FF00u);
    // A keyed pixel with nothing to borrow keeps its own magenta and loses only its alpha.
    EXPECT_EQ(At(*b, 0, 0), 0x00FF00FFu);
}

TEST(CBitmap32Test, SmoothLowersAlphaBy32PerTransparentNeighbour)
{
    const uint32_t m = 0xFF00FF;
    const uint32_t g = 0x00FF00;
    // The key (bottom-left) is magenta: (0,0) and (0,2) become transparent.
    const auto b = From24(3, 3, {m, g, g, g, g, g, m, g, g}, true, true);
    // Diagonals count here: (1, 0) touches only (0, 0), giving 255 - 32 = 223, while the centre
    // touches both keyed corners by its diagonals, giving 255 - 64 = 191.
    EXPECT_EQ(At(*b, 1, 0) >> 24, 223u); // one transparent neighbour
    EXPECT_EQ(At(*b, 1, 1) >> 24, 191u); // two
    EXPECT_EQ(At(*b, 2, 2) >> 24, 255u); // none
}

TEST(CBitmap32Test, StretchBoundingBoxPartAndAlpha)
{
    std::unique_ptr<CBitmap32> b(CBitmap32::FromColour(4, 2, 0));
    uint32_t* p = b->GetData(nullptr);
    for (uint32_t i = 0; i < 8; ++i)
        p[i] = 0xFF000000u | i;
    // Halving the width makes target x correspond to source x * 2, so (1, 1) shows source pixel 4
    // + 2 = 6.
    b->Stretch(2, 2);
    EXPECT_EQ(At(*b, 0, 0) & 0xFF, 0u);
    EXPECT_EQ(At(*b, 1, 0) & 0xFF, 2u);
    EXPECT_EQ(At(*b, 1, 1) & 0xFF, 6u);

    std::unique_ptr<CBitmap32> clear(CBitmap32::FromColour(10, 10, 0));
    std::memset(clear->GetData(nullptr), 0, 400);
    float* box = clear->GetBoundingBox();
    // With no visible pixel the left and top stay at the last column and row and the right and
    // bottom at 0, so an empty box is recognisable by left being greater than right.
    EXPECT_EQ(box[0], 9.0f);
    EXPECT_EQ(box[1], 9.0f);
    EXPECT_EQ(box[2], 0.0f);
    EXPECT_EQ(box[3], 0.0f);
    clear->GetData(nullptr)[3 * 10 + 2] = 0x01000000u;
    clear->GetData(nullptr)[7 * 10 + 5] = 0x01000000u;
    // Each call returns a new box that the caller owns, so the first is freed before the pointer
    // is reused.
    MM_FREE(box);
    box = clear->GetBoundingBox();
    EXPECT_EQ(box[0], 2.0f);
    EXPECT_EQ(box[1], 3.0f);
    EXPECT_EQ(box[2], 5.0f);
    EXPECT_EQ(box[3], 7.0f);
    MM_FREE(box);

    // The part reaches the edges exactly, 2 + 8 = 10 and 3 + 7 = 10. One more column makes the
    // result invalid instead of being clipped.
    std::unique_ptr<CBitmap32> part(CBitmap32::FromPart(clear.get(), 2, 3, 8, 7));
    EXPECT_TRUE(part->IsValid());
    EXPECT_EQ(At(*part, 0, 0), 0x01000000u);
    std::unique_ptr<CBitmap32> past(CBitmap32::FromPart(clear.get(), 2, 3, 9, 7));
    EXPECT_FALSE(past->IsValid());

    std::unique_ptr<CBitmap32> grey(CBitmap32::FromColour(2, 1, 0x302010));
    std::unique_ptr<CBitmap32> target(CBitmap32::FromColour(3, 1, 0xFFFFFF));
    target->SetAlphaFromBitmap(grey.get());
    EXPECT_EQ(At(*target, 0, 0), 0x20FFFFFFu); // mean of 0x10, 0x20, 0x30
    EXPECT_EQ(At(*target, 2, 0), 0xFFFFFFFFu); // outside the other bitmap
}

TEST(CBitmap32Test, GradientsAndTheRoundTripThroughTBitmap)
{
    std::unique_ptr<CBitmap32> h(CBitmap32::FromGradient(4, 1, 0x000000, 0x0000FF, 0));
    EXPECT_EQ(At(*h, 0, 0), 0xFF000000u);
    // The position is x / width, not x / (width - 1): pixel 2 of 4 lies at 0.5, so the last pixel
    // stops short of the end colour.
    EXPECT_EQ(At(*h, 2, 0), 0xFF800000u); // red 255 × 0.5 rounds to 128
    std::unique_ptr<CBitmap32> v(CBitmap32::FromGradient(1, 4, 0x000000, 0xFF0000, 1));
    EXPECT_EQ(At(*v, 0, 1), 0xFF000040u); // blue 255 × 0.25 rounds to 64

    std::unique_ptr<TBitmap> t(h->ToTBitmap());
    std::unique_ptr<CBitmap32> back(CBitmap32::FromTBitmapAlpha(t.get(), false, false));
    EXPECT_EQ(At(*back, 2, 0), At(*h, 2, 0));
}

} // namespace
