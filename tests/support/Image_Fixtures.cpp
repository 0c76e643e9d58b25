/*
 * Encodes PNG, JPEG and GIF images into memory with libpng, libjpeg and giflib, from samples the
 * caller chooses. The PNG and GIF writers reach the output vector through the library's user
 * pointer; the JPEG one lets libjpeg allocate a buffer and copies it. Samples lie row after row
 * without padding, and the caller must supply as many as the width and height call for.
 * ColumnStripImages puts one picture through all three encoders.
 */
#include "support/Image_Fixtures.h"

#include <png.h>
#include <gif_lib.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>

namespace {

void WriteToVector(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Needed although empty: given a null flush function, libpng uses its own, which takes the user
// pointer for a FILE.
void FlushNothing(png_structp) {}

int Channels(int colourType)
{
    switch (colourType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
    }
}

// Packs one row of unpacked samples at the spec's bit depth.
std::vector<uint8_t> PackRow(const PngSpec& spec, int y)
{
    const int channels = Channels(spec.colourType);
    const size_t count = static_cast<size_t>(spec.width) * channels;
    const uint16_t* in = spec.samples.data() + static_cast<size_t>(y) * count;
    std::vector<uint8_t> row;
    if (spec.bitDepth == 16) {
        for (size_t i = 0; i < count; ++i) {
            row.push_back(static_cast<uint8_t>(in[i] >> 8));
            row.push_back(static_cast<uint8_t>(in[i]));
        }
    } else if (spec.bitDepth == 8) {
        for (size_t i = 0; i < count; ++i)
            row.push_back(static_cast<uint8_t>(in[i]));
    } else {
        const int perByte = 8 / spec.bitDepth;
        // Rounds up to whole bytes: 5 samples of 2 bits, four to a byte, need (5 + 3) / 4 = 2.
        row.assign((count + perByte - 1) / perByte, 0);
        for (size_t i = 0; i < count; ++i) {
            // The leftmost sample takes the highest bits: at 2 bits the shifts run 6, 4, 2, 0. A
            // sample must fit its depth, or its extra bits land in its left neighbour's.
            const int shift = 8 - spec.bitDepth * (static_cast<int>(i % perByte) + 1);
            row[i / perByte] |= static_cast<uint8_t>(in[i] << shift);
        }
    }
    return row;
}

} // namespace

std::vector<uint8_t> EncodePng(const PngSpec& spec)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("png fixture");
    }
    png_set_write_fn(png, &out, WriteToVector, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(spec.width), static_cast<png_uint_32>(spec.height), spec.bitDepth,
                 spec.colourType, spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Takes whole triples only: 7 bytes give two entries and the last byte is ignored.
    for (size_t i = 0; i + 2 < spec.palette.size(); i += 3)
        palette.push_back(png_color{spec.palette[i], spec.palette[i + 1], spec.palette[i + 2]});
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_color_16 key{};
    if (!spec.paletteAlpha.empty())
        png_set_tRNS(png, info, spec.paletteAlpha.data(), static_cast<int>(spec.paletteAlpha.size()), nullptr);
    else if (spec.greyKey >= 0) {
        // libpng reads gray for greyscale images and red, green and blue for RGB ones, so setting
        // them all lets one value serve both.
        key.gray = static_cast<png_uint_16>(spec.greyKey);
        key.red = key.green = key.blue = static_cast<png_uint_16>(spec.greyKey);
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    std::vector<std::vector<uint8_t>> rows;
    std::vector<png_bytep> pointers;
    for (int y = 0; y < spec.height; ++y)
        rows.push_back(PackRow(spec, y));
    for (auto& row : rows)
        pointers.push_back(row.data());
    // Only pointers are handed over, so rows must live until png_write_png returns. PackRow has
    // already made PNG's packing and byte order, hence the identity transform.
    png_set_rows(png, info, pointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

namespace {

// Compresses at quality 100 into memory; configure adjusts the defaults, row gives row y's samples.
template <class Configure, class Row>
std::vector<uint8_t> Compress(int width, int height, int components, J_COLOR_SPACE input, Configure configure, Row row)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = input;
    // The order matters: jpeg_set_defaults picks the file's colour space from in_color_space, and
    // would overwrite what configure sets if it came later.
    jpeg_set_defaults(&info);
    configure(info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW pointer = const_cast<JSAMPROW>(row(static_cast<size_t>(info.next_scanline)));
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // jpeg_mem_dest allocates the buffer with malloc, and size is final only after
    // jpeg_finish_compress; freeing it is left to the caller.
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

} // namespace

std::vector<uint8_t> EncodeJpeg(int width, int height, int components, const std::vector<uint8_t>& samples)
{
    return Compress(width, height, components, components == 1 ? JCS_GRAYSCALE : JCS_RGB, [](jpeg_compress_struct&) {},
                    [&](size_t y) { return samples.data() + y * width * components; });
}

std::vector<uint8_t> EncodeJpegInk(int width, int height, const uint8_t stored[4], bool ycck, bool adobeMarker)
{
    // One row of the same four values serves every scanline, so the image is a single flat colour.
    std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = stored[i % 4];
    auto configure = [&](jpeg_compress_struct& info) {
        jpeg_set_colorspace(&info, ycck ? JCS_YCCK : JCS_CMYK);
        // jpeg_set_colorspace sets this flag itself, so it is overridden afterwards. YCCK keeps
        // the marker in any case: without it libjpeg takes four components for CMYK when decoding.
        info.write_Adobe_marker = ycck || adobeMarker ? TRUE : FALSE;
    };
    return Compress(width, height, 4, JCS_CMYK, configure, [&](size_t) { return row.data(); });
}

namespace {

int GifWrite(GifFileType* file, const GifByteType* data, int length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(file->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

ColorMapObject* MakeMap(const std::vector<uint8_t>& colours)
{
    if (colours.empty())
        return nullptr;
    const int count = static_cast<int>(colours.size() / 3);
    std::vector<GifColorType> entries(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        entries[static_cast<size_t>(i)] = GifColorType{colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]};
    // giflib accepts only a power of two here and returns null for other counts.
    return GifMakeMapObject(count, entries.data());
}

} // namespace

std::vector<uint8_t> EncodeGif(int screenWidth, int screenHeight, const std::vector<uint8_t>& globalColours,
                               const std::vector<GifFrame>& frames, const std::vector<uint8_t>& localColours)
{
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* file = EGifOpen(&out, GifWrite, &error);
    // Transparency needs a GIF89 extension block, and the version goes out with the screen
    // descriptor, so it is set first.
    EGifSetGifVersion(file, true);
    ColorMapObject* global = MakeMap(globalColours);
    EGifPutScreenDesc(file, screenWidth, screenHeight, 8, 0, global);
    bool first = true;
    for (const GifFrame& frame : frames) {
        if (frame.transparent >= 0) {
            // The first byte flags a transparent index, two zero bytes give no delay, and the
            // index comes last. The block applies to the image that follows, so it precedes the
            // descriptor.
            const uint8_t control[4] = {1, 0, 0, static_cast<uint8_t>(frame.transparent)};
            EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, control);
        }
        // Only the first frame gets the local colours; a null map makes the others use the global
        // one.
        ColorMapObject* local = first ? MakeMap(localColours) : nullptr;
        EGifPutImageDesc(file, frame.left, frame.top, frame.width, frame.height, false, local);
        for (int y = 0; y < frame.height; ++y)
            EGifPutLine(file, const_cast<GifPixelType*>(frame.indices.data() + static_cast<size_t>(y) * frame.width), frame.width);
        GifFreeMapObject(local);
        first = false;
    }
    // Writes the trailer, so out is complete only after this.
    EGifCloseFile(file, &error);
    GifFreeMapObject(global);
    return out;
}

std::vector<NamedImage> ColumnStripImages()
{
    PngSpec png;
    png.width = 96;
    png.height = 32;
    png.colourType = 2;
    std::vector<uint8_t> rgb;
    GifFrame frame{0, 0, 96, 32, -1, {}};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 96; ++x) {
            // Three columns of 32 pixels, red, green and blue: x = 40 gives 40 / 32 = 1, so only
            // the green sample is 255 and the GIF index below is 1.
            for (int c = 0; c < 3; ++c)
                rgb.push_back(c == x / 32 ? 255 : 0);
            frame.indices.push_back(uint8_t(x / 32));
        }
    png.samples.assign(rgb.begin(), rgb.end());
    // The fourth, black GIF colour fills the table up to a power of two.
    return {{"strip.png", EncodePng(png)},
            {"strip.jpg", EncodeJpeg(96, 32, 3, rgb)},
            {"strip.gif", EncodeGif(96, 32, {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0}, {frame})}};
}
