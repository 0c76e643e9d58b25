/*
 * Builds, compares and prints input records. Only the first size bytes of a record count in a
 * comparison or a printout, and each kind of mismatch is logged separately.
 */
#include "rollback/Rollback_Game_Input.h"

#include "rollback/Rollback_Log.h"

#include <cstdio>
#include <cstring>

GameInput::GameInput(const uint8_t* bytes, int new_size)
{
    ROLLBACK_ASSERT(new_size <= GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS);
    size = new_size;
    // With null bytes the record still takes the size and stays zeroed, which is how the input
    // queue makes its blank entries.
    if (bytes != nullptr && new_size > 0)
        std::memcpy(bits, bytes, static_cast<size_t>(new_size));
}

void GameInput::Erase()
{
    // Clears the bytes only: generation, frame and size keep their values, and callers set them
    // where needed.
    std::memset(bits, 0, sizeof bits);
}

bool GameInput::SameAs(const GameInput& other, bool bitsOnly) const
{
    if (!bitsOnly && generation != other.generation)
        RollbackLog("generations don't match: %d, %d\n", generation, other.generation);
    if (!bitsOnly && frame != other.frame)
        RollbackLog("frames don't match: %d, %d\n", frame, other.frame);
    if (size != other.size)
        RollbackLog("sizes don't match: %d, %d\n", size, other.size);
    const bool bytesMatch = size == other.size && std::memcmp(bits, other.bits, static_cast<size_t>(size)) == 0;
    if (!bytesMatch)
        RollbackLog("bits don't match\n");
    // Records of size 0 must not be compared.
    ROLLBACK_ASSERT(size && other.size);
    return (bitsOnly || (generation == other.generation && frame == other.frame)) && size == other.size && bytesMatch;
}

void GameInput::Describe(char* text, size_t capacity, bool showFrame) const
{
    if (capacity == 0)
        return;
    int used = showFrame
                   ? std::snprintf(text, capacity, "(gen: %d, frame: %d, size: %d, bits:", generation, frame, size)
                   : std::snprintf(text, capacity, "(size:%d, bits:", size);
    // snprintf returns the length it wanted, which can exceed the capacity; put then drops every
    // character.
    size_t at = used < 0 ? 0 : static_cast<size_t>(used);
    auto put = [&](char c) {
        if (at + 1 < capacity) {
            text[at++] = c;
            text[at] = '\0';
        }
    };
    for (int i = 0; i < size * 8; ++i) {
        if (i % 8 == 0)
            put(' ');
        // Bits print lowest first, so a byte of 0x01 reads 10000000.
        put(Value(i) ? '1' : '0');
    }
    put(')');
    if (at >= capacity)
        text[capacity - 1] = '\0';
}
