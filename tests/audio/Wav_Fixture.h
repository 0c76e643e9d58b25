#pragma once
// WAV files made byte by byte: the RIFF header, chunks with their pad bytes, and "fmt " payloads.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace wav {

using Bytes = std::vector<uint8_t>;

inline void PutU32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

inline void PutU16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

// A chunk with its pad byte when the payload is odd.
inline void PutChunk(Bytes& b, const char* tag, const Bytes& payload)
{
    b.insert(b.end(), tag, tag + 4);
    PutU32(b, uint32_t(payload.size()));
    b.insert(b.end(), payload.begin(), payload.end());
    if (payload.size() % 2 != 0)
        b.push_back(0xEE);
}

inline Bytes Fmt(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, size_t extra = 0)
{
    Bytes f;
    PutU16(f, format);
    PutU16(f, channels);
    PutU32(f, rate);
    PutU32(f, rate * channels * bits / 8);
    PutU16(f, uint16_t(channels * bits / 8));
    PutU16(f, bits);
    f.resize(f.size() + extra, 0);
    return f;
}

inline Bytes Riff(const std::vector<std::pair<const char*, Bytes>>& chunks)
{
    Bytes b{'R', 'I', 'F', 'F'};
    PutU32(b, 0); // ignored by the loader
    b.insert(b.end(), {'W', 'A', 'V', 'E'});
    for (const auto& [tag, payload] : chunks)
        PutChunk(b, tag, payload);
    return b;
}

// An 8-bit mono PCM file of `frames` samples at the rate.
inline Bytes Mono8(uint32_t rate, size_t frames)
{
    return Riff({{"fmt ", Fmt(1, 1, rate, 8)}, {"data", Bytes(frames, 0x80)}});
}

} // namespace wav
