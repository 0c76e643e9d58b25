#pragma once
// Colour arithmetic. An engine colour is 0xBBGGRR (red in the low byte); an HSV triple holds
// three floats from 0 to 255, the hue scaled so that 255 stands for 360 degrees.
#include <cstdint>

struct ColourHSV
{
    float h;
    float s;
    float v;
};

// Three colour bytes in memory order blue, green, red.
struct ColourBytes
{
    uint8_t b;
    uint8_t g;
    uint8_t r;
};

ColourHSV Colour_RGBToHSV(uint32_t colour);
ColourHSV Colour_SetHSV(float h, float s, float v);
uint32_t Colour_HSVToRGB(const ColourHSV& hsv);
uint32_t Colour_Merge(uint32_t a, uint32_t b, float fraction);
ColourBytes Colour_SetBytes(uint8_t red, uint8_t green, uint8_t blue);
uint32_t Colour_PackBytes(const ColourBytes& bytes);
