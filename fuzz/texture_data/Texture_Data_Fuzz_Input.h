#pragma once
// The fuzz entry over the image decoders and the texture chunk readers, shared by the libFuzzer
// harness and the corpus replay test (tests/gfx_without_gl/Texture_Data_Fuzz_Replay_test.cpp). The
// first byte picks the target and the rest is its input: 0 "fioq"/"2zoq", 1 PNG, 2 JPEG, 3 GIF,
// 4 the TPAG, TXTR, TGIN and EMBI readers over one payload that fills the image. Damaged input
// must fail, never crash or read outside its buffer.
#include "core/Memory_Manager.h"
#include "gfx/Image_Decode.h"
#include "gfx/Texture_Pages.h"
#include "gfx/Texture_Table.h"
#include "vm/RuntimeError.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace texture_data_fuzz {

// Inputs that only declare a huge image are valid but slow; the fuzzer skips them.
inline constexpr uint64_t kMaxPixels = 1u << 22;

inline uint32_t Word(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline bool SmallQoif(const uint8_t* data, size_t size)
{
    int w = 0;
    int h = 0;
    return Texture_GetQoifSize(data, static_cast<uint32_t>(size), &w, &h) && static_cast<uint64_t>(w) * h <= kMaxPixels;
}

inline bool SmallPng(const uint8_t* data, size_t size)
{
    return size >= 24 && static_cast<uint64_t>(__builtin_bswap32(Word(data + 16))) * __builtin_bswap32(Word(data + 20)) <= kMaxPixels;
}

inline bool SmallJpeg(const uint8_t* data, size_t size)
{
    for (size_t i = 0; i + 9 < size; ++i)
        if (data[i] == 0xFF && data[i + 1] >= 0xC0 && data[i + 1] <= 0xCF && data[i + 1] != 0xC4 && data[i + 1] != 0xC8 &&
            data[i + 1] != 0xCC) {
            const uint64_t h = (data[i + 5] << 8) | data[i + 6];
            const uint64_t w = (data[i + 7] << 8) | data[i + 8];
            if (w * h > kMaxPixels)
                return false;
        }
    return true;
}

inline bool SmallGif(const uint8_t* data, size_t size)
{
    return size >= 10 && static_cast<uint64_t>(data[6] | (data[7] << 8)) * (data[8] | (data[9] << 8)) <= kMaxPixels;
}

inline void Readers(const uint8_t* data, size_t size)
{
    // The readers rewrite page entries in place, so they work on a copy that outlives them.
    std::vector<uint8_t> image(data, data + size);
    const TextureChunk chunk{image.data(), image.size(), 0, image.size()};
    TexturePageEntriesRecord(chunk);
    TextureGroupsLoad(chunk);
    EmbeddedImagesLoad(chunk);
    TexturePagesLoad(chunk);
    TextureGroupOfTexture(0);
    EmbeddedImageFind("pt_shape", true);
    TexturePages_Free();
    TexturesFreeAll();
}

} // namespace texture_data_fuzz

inline int TextureDataFuzz_OneInput(const uint8_t* data, size_t size)
{
    using namespace texture_data_fuzz;
    if (size < 1)
        return 0;
    const uint8_t target = data[0];
    ++data;
    --size;
    int w = 0;
    int h = 0;
    switch (target % 5) {
    case 0:
        if (SmallQoif(data, size))
            MM_FREE(Texture_DecodeQoif(data, static_cast<uint32_t>(size), &w, &h));
        break;
    case 1:
        if (SmallPng(data, size)) {
            Texture_ReadPNG(data, static_cast<uint32_t>(size), &w, &h, true);
            Texture_FreePNGCache();
            Texture_GetPNGSize(data, static_cast<uint32_t>(size), &w, &h);
        }
        break;
    case 2:
        if (SmallJpeg(data, size)) {
            try {
                MM_FREE(ReadJPEG(data, static_cast<uint32_t>(size), &w, &h));
            } catch (const ZqTQLException&) {
                // libjpeg's fatal errors end here, after the decoder has cleaned up.
            }
        }
        break;
    case 3:
        if (SmallGif(data, size))
            MM_FREE(ReadGIF(data, static_cast<uint32_t>(size), &w, &h));
        break;
    default:
        Readers(data, size);
        break;
    }
    return 0;
}
