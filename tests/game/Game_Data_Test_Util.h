#pragma once
// Small helpers over built game data images: finding a chunk, patching a word, and walking the
// instructions of a block.
#include "core/Game_Data.h"
#include "vm/VMBuffer.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// File offset of the payload of the first chunk with this tag, or 0.
inline size_t ChunkPayload(const std::vector<uint8_t>& image, const char* tag)
{
    for (size_t at = 8; at + 8 <= image.size(); at += 8 + ReadU32LE(&image[at + 4]))
        if (std::memcmp(&image[at], tag, 4) == 0)
            return at + 8;
    return 0;
}

inline uint32_t WordAt(const std::vector<uint8_t>& image, size_t offset)
{
    return ReadU32LE(&image[offset]);
}

inline void SetWord(std::vector<uint8_t>& image, size_t offset, uint32_t value)
{
    WriteU32LE(&image[offset], value);
}

// Makes the length word agree with the size again after the image was cut or grown.
inline void FixLength(std::vector<uint8_t>& image)
{
    SetWord(image, 4, uint32_t(image.size() - 8));
}

// Adds a chunk after the last one.
inline void AppendChunk(std::vector<uint8_t>& image, const char* tag, const std::vector<uint8_t>& payload)
{
    image.insert(image.end(), tag, tag + 4);
    image.resize(image.size() + 4);
    SetWord(image, image.size() - 4, uint32_t(payload.size()));
    image.insert(image.end(), payload.begin(), payload.end());
    FixLength(image);
}

struct Instruction
{
    uint32_t offset;
    uint32_t word;
    uint32_t operand;
};

// Every instruction of a block, in order.
inline std::vector<Instruction> Instructions(const uint8_t* code, uint32_t size)
{
    std::vector<Instruction> out;
    for (uint32_t at = 0; at + 4 <= size;) {
        uint32_t word = ReadU32LE(code + at);
        uint32_t length = VM_InstructionLength(word);
        out.push_back({at, word, length > 4 ? ReadU32LE(code + at + 4) : 0});
        at += length;
    }
    return out;
}
