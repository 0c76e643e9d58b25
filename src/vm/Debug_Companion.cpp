/*
 * Loads an optional chunked file that lies beside the game data and answers lookups of source
 * text, line records and instance names from it. All state sits in one static record, which keeps
 * a pointer to the image and not a copy, so the bytes must outlive the lookups. A read replaces
 * that record, then walks the chunks and fills one or two word tables from each chunk it knows.
 * Line blocks and source records are checked during the read, instance names when they are looked
 * up.
 */
#include "vm/Debug_Companion.h"

#include "core/Game_Data.h"
#include "core/Game_Data_Reader.h"
#include "core/Console.h"
#include "vm/RuntimeError.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Companion
{
    std::vector<uint8_t> owned;          // the loaded file
    // Points into owned after a load from disk, or at the caller's bytes after a direct
    // DebugCompanion_Read.
    const uint8_t* image = nullptr;
    size_t size = 0;
    GameDataWordTable lineIndex;         // per code index: index into lineBlocks
    GameDataWordTable lineBlocks;        // companion offsets of line-info blocks
    GameDataWordTable sources;           // per code index: offset of a record naming the source
    GameDataWordTable instances;         // INST
};

Companion s_companion;

constexpr const char kLabel[] = "debug companion";

bool ReadLineInfo(const ChunkReader& chunk)
{
    if (!chunk.WordTable(chunk.start, s_companion.lineIndex.count, s_companion.lineIndex.words, "code line index"))
        return false;
    // The second table follows the first one's count word and entries: with 3 entries it begins 4
    // + 12 = 16 bytes into the chunk.
    const size_t second = chunk.start + 4 + 4 * size_t(s_companion.lineIndex.count);
    if (!chunk.WordTable(second, s_companion.lineBlocks.count, s_companion.lineBlocks.words, "line-info list"))
        return false;
    for (uint32_t i = 0; i < s_companion.lineBlocks.count; ++i) {
        const uint32_t block = GameDataWord(s_companion.lineBlocks, i);
        // The first test makes the count word readable before it is read. Dividing the remaining
        // bytes, instead of multiplying the count, keeps a huge count from overflowing: in a
        // 100-byte file a block at 80 may hold (100 - 80 - 4) / 4 = 4 words.
        if (block > chunk.fileSize - 4 || ReadU32LE(chunk.base + block) > (chunk.fileSize - block - 4) / 4)
            return chunk.Fail(second + 4 + 4 * size_t(i), "line-info block %u at %u runs past the end of the file", i, block);
    }
    return true;
}

bool ReadSources(const ChunkReader& chunk)
{
    if (!chunk.WordTable(chunk.start, s_companion.sources.count, s_companion.sources.words, "source list"))
        return false;
    for (uint32_t i = 0; i < s_companion.sources.count; ++i) {
        const uint32_t record = GameDataWord(s_companion.sources, i);
        // Offset 0 marks a code index without a source; the text offset inside a record uses 0 the
        // same way.
        if (record == 0)
            continue;
        if (record > chunk.fileSize - 4)
            return chunk.Fail(chunk.start + 4 + 4 * size_t(i), "source record %u at %u lies outside the file", i, record);
        const uint32_t text = ReadU32LE(chunk.base + record);
        if (text != 0 && GameData_CheckedText(chunk.base, chunk.fileSize, text) == nullptr)
            return chunk.Fail(record, "source text %u at %u does not end inside the file", i, text);
    }
    return true;
}

} // namespace

std::string DebugCompanion_Path(const std::string& gamePath)
{
    const size_t dot = gamePath.find_last_of('.');
    return (dot == std::string::npos ? gamePath : gamePath.substr(0, dot)) + ".zqdebug";
}

bool DebugCompanion_Read(const uint8_t* image, size_t size)
{
    // Drops the old tables first, and with them the bytes in owned, so the image passed in must
    // not be the one held there.
    s_companion = Companion();
    s_companion.image = image;
    s_companion.size = size;
    if (image == nullptr || size < 8 || std::memcmp(image, "FORM", 4) != 0) {
        RuntimeError("Error on load\nThe debug companion is damaged: it does not start with \"FORM\"\n");
        return false;
    }
    // A companion whose length word is wrong stays in memory for the debugger, unread.
    if (size_t(ReadU32LE(image + 4)) + 8 != size)
        return true;
    for (size_t position = 8; position < size;) {
        // Once 8 header bytes are known to remain, chunk.start cannot exceed size, and the
        // subtraction in the length test below cannot wrap.
        if (size - position < 8) {
            RuntimeError("Error on load\nThe debug companion is damaged: offset %zu: a chunk header needs 8 bytes\n", position);
            return false;
        }
        ChunkReader chunk;
        chunk.base = const_cast<uint8_t*>(image);
        chunk.fileSize = size;
        chunk.file = kLabel;
        std::memcpy(chunk.tag, image + position, 4);
        chunk.start = position + 8;
        chunk.size = ReadU32LE(image + position + 4);
        if (chunk.size > size - chunk.start)
            return chunk.Fail(position, "the chunk of %zu bytes runs past the end of the file at %zu", chunk.size, size);
        // Advances before the chunk is handled, so the continue for an empty chunk still moves on.
        position = chunk.End();
        if (chunk.size == 0)
            continue;
        g_pTraceConsole->Printf("Process Chunk: %s   %d\n", chunk.tag, int(chunk.size));
        bool ok = true;
        if (std::memcmp(chunk.tag, "DBGI", 4) == 0)
            ok = ReadLineInfo(chunk);
        else if (std::memcmp(chunk.tag, "SCPT", 4) == 0)
            ok = ReadSources(chunk);
        else if (std::memcmp(chunk.tag, "INST", 4) == 0)
            ok = chunk.WordTable(chunk.start, s_companion.instances.count, s_companion.instances.words, "instance names");
        if (!ok)
            return false;
    }
    return true;
}

void DebugCompanion_Load(const std::string& gamePath)
{
    // Comes before the file is opened, so a game without a companion does not keep the tables of
    // the previous one.
    DebugCompanion_Free();
    const std::string path = DebugCompanion_Path(gamePath);
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return;
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    DebugCompanion_Read(bytes.data(), bytes.size());
    // Must follow the read, which resets the whole record and would free bytes stored here
    // earlier. Moving a vector hands over its buffer, so the image pointer set by the read stays
    // valid.
    s_companion.owned = std::move(bytes);
}

void DebugCompanion_Free()
{
    s_companion = Companion();
}

const char* DebugCompanion_Source(uint32_t codeIndex)
{
    if (codeIndex >= s_companion.sources.count)
        return nullptr;
    const uint32_t record = GameDataWord(s_companion.sources, codeIndex);
    if (record == 0)
        return nullptr;
    const uint32_t text = ReadU32LE(s_companion.image + record);
    return text == 0 ? nullptr : reinterpret_cast<const char*>(s_companion.image + text);
}

bool DebugCompanion_LineInfo(uint32_t codeIndex, const uint8_t*& records, uint32_t& bytes)
{
    if (codeIndex >= s_companion.lineIndex.count)
        return false;
    const uint32_t block = GameDataWord(s_companion.lineIndex, codeIndex);
    // The index words are not checked during the read; one that names no block means the code has
    // no line information, and the outputs stay untouched.
    if (block >= s_companion.lineBlocks.count)
        return false;
    const uint32_t at = GameDataWord(s_companion.lineBlocks, block);
    // The block's first word counts 32-bit words, not records: a count of 6 gives 24 bytes, which
    // is three 8-byte records.
    bytes = 4 * ReadU32LE(s_companion.image + at);
    records = s_companion.image + at + 4;
    return true;
}

const uint8_t* DebugCompanion_Image(size_t& size)
{
    size = s_companion.size;
    return s_companion.image;
}

const char* DebugCompanion_InstanceName(uint32_t index)
{
    if (index >= s_companion.instances.count)
        return nullptr;
    const uint32_t entry = GameDataWord(s_companion.instances, index);
    // Tested here and not during the read, so a bad entry costs one name and does not fail the
    // load.
    if (entry == 0 || entry > s_companion.size - 4)
        return nullptr;
    const uint32_t name = ReadU32LE(s_companion.image + entry);
    if (name == 0)
        return nullptr;
    return GameData_CheckedText(s_companion.image, s_companion.size, name);
}
