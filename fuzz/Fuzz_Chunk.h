#pragma once
// The chunk a chunk-reader harness reads from its input: in a game data image (one that starts with
// "FORM") the first chunk with the tag, whose other chunks only hold what its entries point at;
// in anything else the bare payload from byte 8.
#include "core/Game_Data_Reader.h"

#include <cstdint>
#include <cstring>
#include <vector>

inline ChunkReader FuzzChunk(std::vector<uint8_t>& image, const char* tag)
{
    ChunkReader chunk;
    chunk.base = image.data();
    chunk.fileSize = image.size();
    std::memcpy(chunk.tag, tag, 4);
    chunk.tag[4] = '\0';
    chunk.start = 8;
    chunk.size = image.size() - 8;
    if (std::memcmp(image.data(), "FORM", 4) == 0)
        for (size_t at = 8; at + 8 <= image.size();) {
            uint32_t length = 0;
            std::memcpy(&length, image.data() + at + 4, 4);
            if (length > image.size() - at - 8)
                break;
            if (std::memcmp(image.data() + at, tag, 4) == 0) {
                chunk.start = at + 8;
                chunk.size = length;
                break;
            }
            at += 8 + size_t(length);
        }
    return chunk;
}
