#pragma once

#include <cstdint>

// The integer hash of the open-addressing maps with integer keys. The maps clear the top bit
// themselves, because they use a zero hash to mark an empty slot.
inline uint32_t HashInt(int32_t key)
{
    return static_cast<uint32_t>(key) * 0x9E3779B1u + 1u;
}
