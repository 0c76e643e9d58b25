#pragma once
// Little-endian 32-bit words as bytes, for hand-made chunk payloads.
#include <cstdint>
#include <vector>

inline std::vector<uint8_t> WordBytes(const std::vector<uint32_t>& words)
{
    std::vector<uint8_t> bytes;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return bytes;
}
