/*
 * Converts engine colours to hue, saturation and value and back, blends two colours and packs
 * separate bytes. Both conversions work on channel fractions from 0 to 1 and clamp their results
 * to 0 to 255. Nothing is shared between calls, and input bits above the low 24 are ignored.
 */
#include "core/Colour.h"

#include <algorithm>
#include <cmath>

namespace {

float Clamp255(float x)
{
    return std::clamp(x, 0.0f, 255.0f);
}

uint32_t Channel(float x)
{
    return static_cast<uint32_t>(std::clamp(static_cast<int>(x * 255.0f + 0.5f), 0, 255));
}

} // namespace

ColourHSV Colour_RGBToHSV(uint32_t colour)
{
    float r = float(colour & 0xff) / 255.0f;
    float g = float((colour >> 8) & 0xff) / 255.0f;
    float b = float((colour >> 16) & 0xff) / 255.0f;
    float max = std::max({r, g, b});
    float min = std::min({r, g, b});
    float h = 0.0f, s = 0.0f;
    // Black would divide by zero here and grey at the hue; both keep hue 0.
    if (max != 0.0f) {
        s = (max - min) / max;
        if (s != 0.0f) {
            float range = max - min;
            if (r == max)
                h = 60.0f * (g - b) / range;
            else if (g == max)
                h = 60.0f * (b - r) / range + 120.0f;
            else
                h = 60.0f * (r - g) / range + 240.0f;
            if (h < 0.0f)
                h += 360.0f;
        }
    }
    return {Clamp255(h * 255.0f / 360.0f), Clamp255(s * 255.0f), Clamp255(max * 255.0f)};
}

ColourHSV Colour_SetHSV(float h, float s, float v)
{
    return {Clamp255(h), Clamp255(s), Clamp255(v)};
}

uint32_t Colour_HSVToRGB(const ColourHSV& t)
{
    float s = t.s / 255.0f;
    float v = t.v / 255.0f;
    float r, g, b;
    if (s == 0.0f) {
        r = g = b = v;
    } else {
        float h = t.h * 360.0f / 255.0f;
        // Hue 255 is 360 degrees, the same red as 0.
        if (h >= 360.0f)
            h = 0.0f;
        h /= 60.0f;
        // i is the sixth of the circle: full blue has hue 170, so 240 degrees, i = 4 and f = 0,
        // giving r = 0, g = 0, b = 1.
        int i = static_cast<int>(h);
        float f = h - float(i);
        float p = (1.0f - s) * v;
        float q = (1.0f - f * s) * v;
        float u = (1.0f - (1.0f - f) * s) * v;
        switch (i) {
        case 0: r = v; g = u; b = p; break;
        case 1: r = q; g = v; b = p; break;
        case 2: r = p; g = v; b = u; break;
        case 3: r = p; g = q; b = v; break;
        case 4: r = u; g = p; b = v; break;
        default: r = v; g = p; b = q; break;
        }
    }
    return Channel(b) << 16 | Channel(g) << 8 | Channel(r);
}

uint32_t Colour_Merge(uint32_t a, uint32_t b, float fraction)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        float x = float((a >> shift) & 0xff) * (1.0f - fraction) + float((b >> shift) & 0xff) * fraction;
        // Halves round to even in the default mode, so 0 and 1 at 0.5 give 0; the mask keeps a
        // fraction outside 0 to 1 from spilling into the next channel.
        out |= (static_cast<uint32_t>(static_cast<int64_t>(std::nearbyint(x))) & 0xff) << shift;
    }
    return out;
}

ColourBytes Colour_SetBytes(uint8_t red, uint8_t green, uint8_t blue)
{
    return {blue, green, red};
}

uint32_t Colour_PackBytes(const ColourBytes& bytes)
{
    return uint32_t(bytes.b) << 16 | uint32_t(bytes.g) << 8 | uint32_t(bytes.r);
}
