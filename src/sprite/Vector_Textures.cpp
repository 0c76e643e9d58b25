// The textures a vector sprite makes for itself: one per linear or radial gradient fill (a ramp
// of its stops) and one per decoded bitmap. Gradients placed on texture pages by the authoring
// tool, and bitmaps from version 8, use the sprite's page entries instead.
#include "sprite/Vector_Data.h"

#include "gfx/Texture_Table.h"

#include <cmath>

namespace {

constexpr int kLinearWidth = 256;
constexpr int kRadialSide = 64;
constexpr int kRadialCentre = 31;

int GradientTexture(const SwfFill& fill)
{
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    if (fill.kind == 0) {
        width = kLinearWidth;
        height = 1;
        pixels.resize(kLinearWidth);
        for (int i = 0; i < kLinearWidth; ++i)
            pixels[size_t(i)] = GradientColour(fill, i);
    } else if (fill.kind == 1) {
        width = height = kRadialSide;
        pixels.resize(size_t(kRadialSide) * kRadialSide);
        for (int r = 0; r < kRadialSide; ++r)
            for (int c = 0; c < kRadialSide; ++c) {
                const float dx = float(c - kRadialCentre), dy = float(r - kRadialCentre);
                // Corners lie beyond the circle; GradientColour clamps them to the last stop.
                const int ratio = int(std::sqrt(dx * dx + dy * dy) / float(kRadialCentre) * 255.0f);
                pixels[size_t(r) * kRadialSide + size_t(c)] = GradientColour(fill, ratio);
            }
    } else {
        return -1;
    }
    // Colours keep red in the low byte, which is the byte order textures take.
    return TextureCreateFromMemory(width, height, pixels.data(), uint32_t(pixels.size() * 4));
}

} // namespace

void VectorShapes::MakeTextures()
{
    for (SwfItem& item : items) {
        if (item.type == SWF_ITEM_BITMAP && item.texture < 0 && !item.pixels.empty())
            item.texture = TextureCreateFromMemory(item.width, item.height, item.pixels.data(), uint32_t(item.pixels.size()));
        for (SwfSubshape& sub : item.subshapes)
            for (auto& fill : sub.fills)
                if (fill && fill->type == SWF_FILL_GRADIENT && fill->texture < 0)
                    fill->texture = GradientTexture(*fill);
    }
}

VectorShapes::~VectorShapes()
{
    for (SwfItem& item : items) {
        if (item.texture >= 0)
            TextureFree(item.texture);
        for (SwfSubshape& sub : item.subshapes)
            for (auto& fill : sub.fills)
                if (fill && fill->texture >= 0)
                    TextureFree(fill->texture);
    }
}
