#pragma once
// Reading back what an audio page of the debug overlay drew: colours as the pages use them, over
// the background the tests clear to, compared with the driver's rounding allowed for.
#include "gfx/Graphics_FrontEnd.h"

#include <gtest/gtest.h>

#include <cstdlib>

struct Rgb
{
    int r, g, b;
};

// The clear colour 0xFF400000 the tests draw over.
constexpr Rgb kBackground{0, 0, 64};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};

inline bool PixelNear(uint32_t p, Rgb expected)
{
    const Rgb got{int(p & 0xFF), int(p >> 8 & 0xFF), int(p >> 16 & 0xFF)};
    return std::abs(got.r - expected.r) <= 12 && std::abs(got.g - expected.g) <= 12 && std::abs(got.b - expected.b) <= 12;
}

inline ::testing::AssertionResult PixelIs(int x, int y, Rgb expected)
{
    const uint32_t p = ReadScreenPixel(x, y);
    if (PixelNear(p, expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << int(p & 0xFF) << ","
                                         << int(p >> 8 & 0xFF) << "," << int(p >> 16 & 0xFF);
}
