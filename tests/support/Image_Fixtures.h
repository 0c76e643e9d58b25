#pragma once
// Encoders for decoder fixtures: PNG through libpng's writer, JPEG through libjpeg's compressor,
// GIF through giflib's encoder. Each fixture knows the values it stored, so a test can state
// the pixels the decoder must give.
#include <cstdint>
#include <vector>

struct PngSpec
{
    int width = 0;
    int height = 0;
    int bitDepth = 8;
    int colourType = 0; // PNG colour type: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    bool interlaced = false;
    std::vector<uint8_t> palette;      // RGB triples
    std::vector<uint8_t> paletteAlpha; // tRNS entries of a palette image
    int greyKey = -1;                  // tRNS of a grey image
    // Samples row by row, one value per channel (0 .. 2^depth - 1), unpacked.
    std::vector<uint16_t> samples;
};

std::vector<uint8_t> EncodePng(const PngSpec& spec);
// Grey (components 1) or RGB (3) rows, at quality 100.
std::vector<uint8_t> EncodeJpeg(int width, int height, int components, const std::vector<uint8_t>& samples);

// A flat CMYK image of one ink value (four bytes as stored): as CMYK or YCCK, with or without
// the Adobe marker (YCCK always has it).
std::vector<uint8_t> EncodeJpegInk(int width, int height, const uint8_t stored[4], bool ycck, bool adobeMarker);

struct GifFrame
{
    int left = 0, top = 0, width = 0, height = 0;
    int transparent = -1;
    std::vector<uint8_t> indices;
};
// A GIF with a global colour map (RGB triples, a power of two entries) unless it is empty, in
// which case the first frame gets the local map localColours.
std::vector<uint8_t> EncodeGif(int screenWidth, int screenHeight, const std::vector<uint8_t>& globalColours,
                               const std::vector<GifFrame>& frames, const std::vector<uint8_t>& localColours = {});

struct NamedImage
{
    const char* name;
    std::vector<uint8_t> bytes;
};
// A 96 x 32 strip of three 32-pixel columns, red, green and blue, as "strip.png", "strip.jpg" and
// "strip.gif".
std::vector<NamedImage> ColumnStripImages();
