#pragma once

#include <cstddef>
#include <cstdint>

// MurmurHash3, x86 32-bit form, blocks read little-endian, the seed as the initial hash.
uint32_t MurmurHash3_32(const void* data, size_t length, uint32_t seed);

// The smallest power of two >= n; 0 for 0 and for anything above 2^31 (the value wraps).
uint32_t NextPowerOfTwo(uint32_t n);

// Buffer and vertex data are never byte-swapped on this platform.
inline bool IsBigEndianTarget() { return false; }

// The sort comparator of median: -1, 0 or 1 by the sign of a - b.
int CompareDoubles(double a, double b);
