// JPEG images through libjpeg. A fatal libjpeg error long-jumps back to ReadJPEG's frame with
// the library's message; the decompressor and every buffer are released there, and only then is
// the error raised as a runtime error.
#include "gfx/Image_Decode.h"

#include "core/Memory_Manager.h"
#include "vm/RuntimeError.h"

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>

namespace {

struct JpegError
{
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void JpegFatal(j_common_ptr info)
{
    JpegError* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    longjmp(error->jump, 1);
}

void JpegOutputMessage(j_common_ptr) {}

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void SourceInit(j_decompress_ptr) {}
void SourceTerm(j_decompress_ptr) {}

struct JpegMemorySource
{
    jpeg_source_mgr manager;
    bool ranOut; // the blob ended before libjpeg had read the whole image
};

// A stream that ends early is closed with an end-of-image marker, so libjpeg finishes what it has
// instead of asking for bytes that do not exist; the decode is then refused.
boolean SourceFill(j_decompress_ptr info)
{
    reinterpret_cast<JpegMemorySource*>(info->src)->ranOut = true;
    info->src->next_input_byte = kEndOfImage;
    info->src->bytes_in_buffer = 2;
    return TRUE;
}

void SourceSkip(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    if (static_cast<size_t>(count) > info->src->bytes_in_buffer) {
        SourceFill(info);
        return;
    }
    info->src->next_input_byte += count;
    info->src->bytes_in_buffer -= static_cast<size_t>(count);
}

// One channel of ink (inverted or not) over black, to 0-255 light.
uint8_t InkToLight(int ink, int black, bool inverted)
{
    if (!inverted) {
        ink = 255 - ink;
        black = 255 - black;
    }
    return static_cast<uint8_t>((ink * black + 127) / 255);
}

} // namespace

uint8_t* ReadJPEG(const uint8_t* blob, uint32_t size, int* width, int* height)
{
    if (blob == nullptr || size == 0)
        return nullptr;
    jpeg_decompress_struct info;
    JpegError error;
    JpegMemorySource source;
    uint8_t* volatile row = nullptr;
    uint8_t* volatile pixels = nullptr;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegFatal;
    error.manager.output_message = JpegOutputMessage;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        MM_FREE(row);
        MM_FREE(pixels);
        std::fprintf(stderr, "%s\n", error.message);
        RuntimeError("%s", error.message);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    source.manager.next_input_byte = blob;
    source.manager.bytes_in_buffer = size;
    source.manager.init_source = SourceInit;
    source.manager.fill_input_buffer = SourceFill;
    source.manager.skip_input_data = SourceSkip;
    source.manager.resync_to_restart = jpeg_resync_to_restart;
    source.manager.term_source = SourceTerm;
    source.ranOut = false;
    info.src = &source.manager;

    int header = JPEG_HEADER_TABLES_ONLY;
    while (header == JPEG_HEADER_TABLES_ONLY)
        header = jpeg_read_header(&info, TRUE);
    if (header == JPEG_SUSPENDED || info.image_width > IMAGE_MAX_SIDE || info.image_height > IMAGE_MAX_SIDE) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    jpeg_start_decompress(&info);
    const int w = static_cast<int>(info.output_width);
    const int h = static_cast<int>(info.output_height);
    const int components = info.output_components;
    // CMYK and YCCK come out as CMYK; Adobe's writers store the inks inverted.
    const bool inverted = info.saw_Adobe_marker != 0;
    row = static_cast<uint8_t*>(MM_ALLOC(static_cast<size_t>(w) * components, false));
    pixels = static_cast<uint8_t*>(MM_ALLOC(static_cast<size_t>(w) * h * 4, true));
    if (row == nullptr || pixels == nullptr) {
        jpeg_destroy_decompress(&info);
        MM_FREE(row);
        MM_FREE(pixels);
        return nullptr;
    }
    while (info.output_scanline < info.output_height) {
        const size_t y = info.output_scanline;
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(&info, rows, 1) != 1)
            break;
        uint8_t* out = pixels + y * static_cast<size_t>(w) * 4;
        const uint8_t* in = row;
        for (int x = 0; x < w; ++x, out += 4) {
            if (components == 1) {
                out[0] = out[1] = out[2] = in[0];
                out[3] = 255;
                in += 1;
            } else if (components == 3) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 255;
                in += 3;
            } else if (components == 4) {
                out[0] = InkToLight(in[0], in[3], inverted);
                out[1] = InkToLight(in[1], in[3], inverted);
                out[2] = InkToLight(in[2], in[3], inverted);
                out[3] = 255;
                in += 4;
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    MM_FREE(row);
    if (source.ranOut) {
        MM_FREE(pixels);
        return nullptr;
    }
    uint8_t* result = pixels;
    *width = w;
    *height = h;
    return result;
}
