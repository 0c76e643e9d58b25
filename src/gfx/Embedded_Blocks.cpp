/*
 * Serves images out of one recorded table. SetEmbeddedBlocks has to run first: until then the
 * count reads as 0 and each lookup gives null.
 */
#include "gfx/Embedded_Blocks.h"

#include "core/Game_Data.h"
#include "gfx/Textures.h"

namespace {

const uint8_t* s_table = nullptr;
size_t s_tableSize = 0;

uint32_t ReadWord(const uint8_t* p)
{
    // Built byte by byte, lowest first, so p needs no alignment.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t BlockCount()
{
    return s_table != nullptr ? ReadWord(s_table) : 0;
}

} // namespace

const void* EmbeddedBlocks_Image()
{
    return g_EmbeddedBlocksTable;
}

void SetEmbeddedBlocks(const void* table)
{
    s_table = static_cast<const uint8_t*>(table);
    // The range covers the count and entry words as well as the images: every byte of the
    // table stays for the process.
    const uint32_t count = BlockCount();
    // Four count bytes plus eight per entry: 18 images make 148 before their sizes are added.
    s_tableSize = s_table != nullptr ? 4 + 8 * static_cast<size_t>(count) : 0;
    for (uint32_t i = 0; i < count; ++i)
        s_tableSize += ReadWord(s_table + 4 + 8 * i);
}

const uint8_t* EmbeddedBlock_Data(int index, uint32_t* size)
{
    if (index < 0 || static_cast<uint32_t>(index) >= BlockCount())
        return nullptr;
    // An entry is the size, then an offset from the table's start, not from the entry. On a bad
    // index, size is left unwritten.
    const uint8_t* entry = s_table + 4 + 8 * static_cast<size_t>(index);
    *size = ReadWord(entry);
    return s_table + ReadWord(entry + 4);
}

GR_Texture* LoadEmbeddedBlock(int index)
{
    GR_TextureDesc desc{};
    uint32_t size = 0;
    const uint8_t* data = EmbeddedBlock_Data(index, &size);
    return CreateTextureFromData(data, data != nullptr ? size : 0, &desc, false);
}

bool EmbeddedBlocks_Contains(const void* address)
{
    const uint8_t* p = static_cast<const uint8_t*>(address);
    return s_table != nullptr && p >= s_table && p < s_table + s_tableSize;
}

bool IsInsideGameData(const void* address)
{
    return IsInGameData(address) || EmbeddedBlocks_Contains(address);
}
