#pragma once
// Image blobs of the game data: a PNG, "fioq" or "2zoq" image whatever its format.
#include <cstdint>

// The header size of the image, false when it cannot be read.
bool ImageHeaderSize(const uint8_t* blob, uint32_t size, int32_t* width, int32_t* height);
// Its pixels, a memory-manager block (MM_FREE), null when it cannot be decoded.
uint8_t* ImageDecode(const uint8_t* blob, uint32_t size, bool allowScaling, int32_t* width, int32_t* height);
