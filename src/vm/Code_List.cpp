/*
 * Turns an index into the code list into a CodeListEntry whose name and bytecode point straight
 * into the loaded file image. A fresh ChunkReader is built for each call, and its record offset,
 * name, bytecode range and start offset are settled in that order, each before anything relies on
 * it. The two formats differ in header size and in where the bytecode is found.
 */
#include "vm/Code_List.h"

#include "core/Game_Data.h"

#include <cstring>

ChunkReader CodeList_Chunk()
{
    ChunkReader chunk;
    chunk.base = g_pGameDataBase;
    chunk.fileSize = size_t(g_pGameDataEnd - g_pGameDataBase);
    std::memcpy(chunk.tag, "CODE", 4);
    chunk.start = g_CodeChunkStart;
    chunk.size = g_CodeChunkEnd - g_CodeChunkStart;
    return chunk;
}

bool CodeList_ReadEntry(uint32_t index, CodeListEntry& entry)
{
    const ChunkReader chunk = CodeList_Chunk();
    if (index >= g_CodeList.count)
        return chunk.Fail(chunk.start, "code entry %u is beyond the code list of %u", index, g_CodeList.count);

    // The list's word is the record until it is known to name an entry; then the entry is.
    chunk.record = size_t(g_CodeList.words - chunk.base) + 4 * size_t(index);
    const size_t at = GameDataWord(g_CodeList, index);
    // The older header is a name and a size, 8 bytes, with the bytecode right behind it. The newer
    // one has 20 bytes and points to its bytecode.
    const size_t head = g_NewCodeFormat ? 20 : 8;
    if (!chunk.Need(at, head, "code entry"))
        return false;
    chunk.record = at;
    entry.record = at;
    const uint8_t* p = chunk.base + at;
    if (!chunk.Text(ReadU32LE(p), entry.name, "code entry name"))
        return false;
    entry.size = ReadU32LE(p + 4);
    size_t code = at + 8;
    entry.locals = 0;
    entry.argumentWord = 0;
    entry.startOffset = 0;
    if (g_NewCodeFormat) {
        entry.locals = uint16_t(p[8] | p[9] << 8);
        entry.argumentWord = uint16_t(p[10] | p[11] << 8);
        const int64_t relative = int32_t(ReadU32LE(p + 12));
        // The offset counts from its own field, 12 bytes into the entry: an entry at 1000 holding
        // -500 has its code at 512.
        const int64_t target = int64_t(at) + 12 + relative;
        if (target < 0 || size_t(target) > chunk.fileSize)
            return chunk.Fail(at + 12, "bytecode of code entry %u lies outside the file", index);
        code = size_t(target);
        entry.startOffset = int32_t(ReadU32LE(p + 16));
    }
    if (!chunk.Holds(code, entry.size))
        return chunk.Fail(at, "bytecode of code entry %u (%u bytes at %zu) lies outside the CODE chunk", index, entry.size, code);
    // A start offset equal to the size passes.
    if (entry.startOffset < 0 || uint32_t(entry.startOffset) > entry.size)
        return chunk.Fail(at + 16, "start offset %d of code entry %u lies outside its %u bytes of bytecode", entry.startOffset,
                          index, entry.size);
    entry.code = chunk.base + code;
    return true;
}
