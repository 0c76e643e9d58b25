/*
 * Checks colour conversion, merging and packing on values whose lowest byte is red, with hue,
 * saturation and value each running from 0 to 255.
 */
#include "core/Colour.h"

#include <gtest/gtest.h>

TEST(Colour, RgbToHsv)
{
    // Hue scales the full circle to 255: 0xFF0000 is blue here, at 240 degrees, and 240 / 360 *
    // 255 gives 170; green at 120 degrees gives 85.
    struct Case {
        uint32_t colour;
        float h, s, v;
    } cases[] = {
        {0x0000FF, 0, 255, 255}, {0xFF0000, 170, 255, 255}, {0x000000, 0, 0, 0}, {0x00FF00, 85, 255, 255},
        {0xFFFFFF, 0, 0, 255},
    };
    for (const Case& c : cases) {
        ColourHSV t = Colour_RGBToHSV(c.colour);
        EXPECT_FLOAT_EQ(t.h, c.h) << std::hex << c.colour;
        EXPECT_FLOAT_EQ(t.s, c.s) << std::hex << c.colour;
        EXPECT_FLOAT_EQ(t.v, c.v) << std::hex << c.colour;
    }
}

TEST(Colour, HsvToRgbAndBack)
{
    EXPECT_EQ(Colour_HSVToRGB({255, 255, 255}), 0x0000FFu); // hue 360 is 0
    EXPECT_EQ(Colour_HSVToRGB({170, 255, 255}), 0xFF0000u);
    EXPECT_EQ(Colour_HSVToRGB({0, 0, 128}), 0x808080u);
    for (uint32_t c : {0x123456u, 0xFF8000u, 0x00FFFFu})
        EXPECT_EQ(Colour_HSVToRGB(Colour_RGBToHSV(c)), c);
    // Out-of-range parts are clamped one by one: -4 becomes 0, 300 becomes 255, and 100 is kept.
    ColourHSV clamped = Colour_SetHSV(-4, 300, 100);
    EXPECT_EQ(clamped.h, 0.0f);
    EXPECT_EQ(clamped.s, 255.0f);
    EXPECT_EQ(clamped.v, 100.0f);
}

TEST(Colour, MergeAndBytes)
{
    EXPECT_EQ(Colour_Merge(0x000000, 0x0000FF, 0.5f), 128u); // 127.5 rounds to the even 128
    EXPECT_EQ(Colour_Merge(0xFF00FF, 0x000000, 0.0f), 0xFF00FFu);
    ColourBytes bytes = Colour_SetBytes(0x11, 0x22, 0x33);
    EXPECT_EQ(bytes.b, 0x33);
    EXPECT_EQ(Colour_PackBytes(bytes), 0x332211u);
}
