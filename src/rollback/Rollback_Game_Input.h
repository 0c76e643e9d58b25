#pragma once
// One frame of input as it travels between machines, tagged (generation, frame).
#include <cstddef>
#include <cstdint>

constexpr int GAMEINPUT_MAX_BYTES = 30;
// One record holds one size of bytes, whether one player's input or all players' inputs of a
// frame as a spectator receives them.
constexpr int GAMEINPUT_MAX_PLAYERS = 1;

struct GameInput
{
    static constexpr int NullFrame = -1;

    int32_t generation = NullFrame;
    int32_t frame = NullFrame;
    int32_t size = 0;
    uint8_t bits[GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS] = {};

    GameInput() = default;
    // Generation and frame -1, the bytes zeroed and then the given ones copied (size at most 30).
    GameInput(const uint8_t* bytes, int size);

    bool Value(int bit) const { return (bits[bit / 8] & (1u << (bit % 8))) != 0; }
    void Set(int bit) { bits[bit / 8] = static_cast<uint8_t>(bits[bit / 8] | (1u << (bit % 8))); }
    void Clear(int bit) { bits[bit / 8] = static_cast<uint8_t>(bits[bit / 8] & ~(1u << (bit % 8))); }
    void Erase();

    // Unless bitsOnly, generations and frames must match too; sizes always must.
    bool SameAs(const GameInput& other, bool bitsOnly) const;
    // "(gen: g, frame: f, size: s, bits: 00000000 ...)", cut to the capacity.
    void Describe(char* text, size_t capacity, bool showFrame) const;
};
