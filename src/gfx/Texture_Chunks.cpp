// The texture readers as the game data loader calls them: each chunk's payload is handed to its
// reader over the whole image, and a damaged chunk is reported through the loader. A newer TGIN
// or an EMBI of another version is ignored without a report.
#include "gfx/Texture_Chunks.h"
#include "core/Game_Data.h"
#include "core/Game_Data_Reader.h"
#include "gfx/Texture_Pages.h"

namespace {

TextureChunk Of(const ChunkReader& chunk)
{
    return TextureChunk{chunk.base, chunk.fileSize, chunk.start, chunk.size};
}

uint32_t FirstWord(const ChunkReader& chunk, bool& present)
{
    present = chunk.size >= 4;
    return present ? ReadU32LE(chunk.base + chunk.start) : 0;
}

} // namespace

bool TexturePageEntries_Load(const ChunkReader& chunk)
{
    if (TexturePageEntriesRecord(Of(chunk)))
        return true;
    uint32_t count = 0;
    const uint8_t* entries = nullptr;
    if (!chunk.WordTable(chunk.start, count, entries, "texture page entry list"))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = ReadU32LE(entries + 4 * size_t(i));
        if (entry != 0 && (entry > chunk.fileSize || chunk.fileSize - entry < 22))
            return chunk.Fail(chunk.start + 4 + 4 * size_t(i), "texture page entry %u at %u runs past the end of the file", i, entry);
    }
    return chunk.Fail(chunk.start, "texture page entry list is damaged");
}

bool TexturePages_Load(const ChunkReader& chunk)
{
    return TexturePagesLoad(Of(chunk)) || chunk.Fail(chunk.start, "texture page list is damaged");
}

bool TextureGroup_Load(const ChunkReader& chunk)
{
    bool present = false;
    const int32_t version = static_cast<int32_t>(FirstWord(chunk, present));
    if (present && version > 1)
        return TextureGroupsLoad(Of(chunk));
    return TextureGroupsLoad(Of(chunk)) || chunk.Fail(chunk.start, "texture group list is damaged");
}

bool EmbeddedImage_Load(const ChunkReader& chunk)
{
    bool present = false;
    const uint32_t version = FirstWord(chunk, present);
    if (present && version != 1)
        return EmbeddedImagesLoad(Of(chunk));
    return EmbeddedImagesLoad(Of(chunk)) || chunk.Fail(chunk.start, "embedded image list is damaged");
}
