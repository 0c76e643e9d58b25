#pragma once
// The images built into the runner: the particle shapes, the debug text's font, a particle
// texture and the built-in splash picture. The table starts with the image count, then per image
// its size and its offset from the table's start; each image is a "RAW " block or a PNG file.
#include <cstddef>
#include <cstdint>

struct GR_Texture;

constexpr int EMBEDDED_BLOCK_COUNT = 18;
constexpr int EMBEDDED_BLOCK_DEBUG_FONT = 15;
constexpr int EMBEDDED_BLOCK_SPLASH = 17;

// The runner's own table, made at build time (tools/embedded_blocks) into read-only data: only
// the images that are used are ever read.
extern const uint8_t g_EmbeddedBlocksTable[];
const void* EmbeddedBlocks_Image();
void SetEmbeddedBlocks(const void* table);
// A texture of block index; an index outside the table gives what the texture maker gives for no
// data.
GR_Texture* LoadEmbeddedBlock(int index);
// Whether the address lies inside the recorded table (its bytes are never freed).
bool EmbeddedBlocks_Contains(const void* address);
// The bytes of block index, or null.
const uint8_t* EmbeddedBlock_Data(int index, uint32_t* size);

// True when the address lies inside the game data image or the embedded-image block, whose
// bytes are never freed by their users.
bool IsInsideGameData(const void* address);
