#pragma once
// Colours as the drawing tests read them back from the window: red in the lowest byte, opaque.
#include <cstdint>

inline uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b)
{
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | 0xFF000000u;
}

inline const uint32_t kRed = Rgb(255, 0, 0), kGreen = Rgb(0, 255, 0), kBlue = Rgb(0, 0, 255), kWhite = Rgb(255, 255, 255);
inline const uint32_t kGrey = Rgb(128, 128, 128), kYellow = Rgb(255, 255, 0), kCyan = Rgb(0, 255, 255), kBlack = Rgb(0, 0, 0);
inline const uint32_t kMagenta = Rgb(255, 0, 255);
