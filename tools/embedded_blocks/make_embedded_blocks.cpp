// Makes the table of images built into the runner (the particle shapes, the debug text's font,
// a particle texture and the built-in splash picture) and writes it as engine source, so that the
// runner only reads it and never draws or encodes a picture at start-up.
//
//     make_embedded_blocks OUTPUT.cpp
//
// The table starts with the image count, then per image its size and its offset from the table's
// start; each image is a "RAW " block (tag, width, height, a zero word, RGBA rows) or a PNG file.
#include "gfx/Debug_Font.h"

#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

void PutLE(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutBE(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// An RGBA picture drawn by a function of the position in [-1, 1] x [-1, 1]: white with the
// function's coverage as alpha, or its colour when it gives one.
using Shade = uint32_t (*)(float x, float y);

std::vector<uint8_t> Pixels(int width, int height, Shade shade)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float fx = (x + 0.5f) / width * 2.0f - 1.0f;
            const float fy = (y + 0.5f) / height * 2.0f - 1.0f;
            const uint32_t rgba = shade(fx, fy);
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = static_cast<uint8_t>(rgba);
            p[1] = static_cast<uint8_t>(rgba >> 8);
            p[2] = static_cast<uint8_t>(rgba >> 16);
            p[3] = static_cast<uint8_t>(rgba >> 24);
        }
    return pixels;
}

std::vector<uint8_t> RawBlock(int width, int height, const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> block = {'R', 'A', 'W', ' '};
    PutLE(block, static_cast<uint32_t>(width));
    PutLE(block, static_cast<uint32_t>(height));
    PutLE(block, 0);
    block.insert(block.end(), pixels.begin(), pixels.end());
    return block;
}

std::vector<uint8_t> RawBlock(int width, int height, Shade shade)
{
    return RawBlock(width, height, Pixels(width, height, shade));
}

std::vector<uint8_t> DebugFontBlock()
{
    std::vector<uint8_t> pixels(static_cast<size_t>(DEBUG_FONT_WIDTH) * DEBUG_FONT_HEIGHT * 4);
    DebugFont_Pixels(pixels.data());
    return RawBlock(DEBUG_FONT_WIDTH, DEBUG_FONT_HEIGHT, pixels);
}

void PngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    PutBE(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBE(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

std::vector<uint8_t> PngBlock(int width, int height, Shade shade)
{
    const std::vector<uint8_t> pixels = Pixels(width, height, shade);
    std::vector<uint8_t> rows;
    rows.reserve(pixels.size() + height);
    for (int y = 0; y < height; ++y) {
        rows.push_back(0); // no filter
        const uint8_t* row = &pixels[static_cast<size_t>(y) * width * 4];
        rows.insert(rows.end(), row, row + static_cast<size_t>(width) * 4);
    }
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    std::vector<uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size()), 1);
    packed.resize(packedSize);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBE(header, static_cast<uint32_t>(width));
    PutBE(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8-bit RGBA
    PngChunk(png, "IHDR", header);
    PngChunk(png, "IDAT", packed);
    PngChunk(png, "IEND", {});
    return png;
}

uint32_t White(float coverage)
{
    const float c = coverage < 0.0f ? 0.0f : (coverage > 1.0f ? 1.0f : coverage);
    return 0x00FFFFFFu | static_cast<uint32_t>(c * 255.0f + 0.5f) << 24;
}

float Radius(float x, float y)
{
    return std::sqrt(x * x + y * y);
}

// The particle shapes, in the particle system's order: pixel, disk, square, line, star, circle,
// ring, sphere, flare, spark, explosion, cloud, smoke, snow.
const Shade kShapes[14] = {
    [](float x, float y) { return White(std::fabs(x) < 0.2f && std::fabs(y) < 0.2f ? 1.0f : 0.0f); },
    [](float x, float y) { return White(Radius(x, y) < 0.9f ? 1.0f : 0.0f); },
    [](float x, float y) { return White(std::fabs(x) < 0.9f && std::fabs(y) < 0.9f ? 1.0f : 0.0f); },
    [](float x, float y) { return White(std::fabs(y) < 0.1f && std::fabs(x) < 0.95f ? 1.0f : 0.0f); },
    [](float x, float y) {
        const float r = Radius(x, y);
        const float arm = 0.35f + 0.6f * std::pow(std::fabs(std::cos(2.5f * std::atan2(y, x))), 8.0f);
        return White(r < arm ? 1.0f : 0.0f);
    },
    [](float x, float y) { return White(std::fabs(Radius(x, y) - 0.8f) < 0.08f ? 1.0f : 0.0f); },
    [](float x, float y) { return White(1.0f - std::fabs(Radius(x, y) - 0.7f) * 6.0f); },
    [](float x, float y) { return White(1.0f - Radius(x, y)); },
    [](float x, float y) { return White((1.0f - Radius(x, y)) * (1.0f - Radius(x, y)) * 2.0f); },
    [](float x, float y) { return White(1.0f - std::fabs(x * y) * 40.0f - Radius(x, y) * 0.5f); },
    [](float x, float y) {
        const float r = Radius(x, y);
        return White((1.0f - r) * (0.6f + 0.4f * std::sin(9.0f * std::atan2(y, x))));
    },
    [](float x, float y) { return White((1.0f - Radius(x, y * 1.6f)) * (0.7f + 0.3f * std::sin(7.0f * x + 3.0f * y))); },
    [](float x, float y) { return White((1.0f - Radius(x, y)) * 0.6f * (0.6f + 0.4f * std::cos(5.0f * x * y))); },
    [](float x, float y) {
        const float r = Radius(x, y);
        const float spoke = std::fabs(std::sin(3.0f * std::atan2(y, x)));
        return White(r < 0.9f && (spoke < 0.12f || r < 0.2f) ? 1.0f : 0.0f);
    },
};

uint32_t Transparent(float, float)
{
    return 0;
}

uint32_t SoftDisc(float x, float y)
{
    return White(1.0f - Radius(x, y));
}

uint32_t SplashPicture(float x, float y)
{
    // A dark field with a soft light ring in the middle.
    const float r = Radius(x * 16.0f / 9.0f, y);
    const float ring = 1.0f - std::fabs(r - 0.35f) * 12.0f;
    const uint8_t level = static_cast<uint8_t>(24 + (ring > 0.0f ? ring * 200.0f : 0.0f));
    return 0xFF000000u | uint32_t(level) << 16 | uint32_t(level) << 8 | uint32_t(level);
}

std::vector<uint8_t> BuildTable()
{
    std::vector<std::vector<uint8_t>> blocks;
    blocks.push_back(RawBlock(64, 64, Transparent));
    for (Shade shape : kShapes)
        blocks.push_back(RawBlock(64, 64, shape));
    blocks.push_back(DebugFontBlock());
    blocks.push_back(PngBlock(64, 64, SoftDisc));
    blocks.push_back(PngBlock(1920, 1080, SplashPicture));
    std::vector<uint8_t> table;
    PutLE(table, static_cast<uint32_t>(blocks.size()));
    uint32_t offset = 4 + 8 * static_cast<uint32_t>(blocks.size());
    for (const std::vector<uint8_t>& block : blocks) {
        PutLE(table, static_cast<uint32_t>(block.size()));
        PutLE(table, offset);
        offset += static_cast<uint32_t>(block.size());
    }
    for (const std::vector<uint8_t>& block : blocks)
        table.insert(table.end(), block.begin(), block.end());
    return table;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_embedded_blocks OUTPUT.cpp\n");
        return 2;
    }
    const std::vector<uint8_t> table = BuildTable();
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "// Generated by tools/embedded_blocks/make_embedded_blocks at build time: do not edit.\n");
    std::fprintf(out, "#include \"gfx/Embedded_Blocks.h\"\n\n");
    std::fprintf(out, "alignas(16) const uint8_t g_EmbeddedBlocksTable[%zu] = {\n", table.size());
    for (size_t i = 0; i < table.size(); ++i)
        std::fprintf(out, "%u,%s", table[i], (i % 32 == 31) ? "\n" : "");
    std::fprintf(out, "\n};\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
