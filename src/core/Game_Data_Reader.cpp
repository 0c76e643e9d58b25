/*
 * Checks offsets, sizes and counts from the game data image before the bytes behind them are read.
 * The ChunkReader checks build on one another: WordTable goes through Word, Word through Need, and
 * Need through Holds. A failed check ends in Report, which sets the load-failed flag, formats the
 * message and hands it to the installed hook or the error console. The checks then return false,
 * so a caller can pass the failure straight up.
 */
#include "core/Game_Data_Reader.h"

#include "core/Console.h"
#include "core/Little_Endian.h"
#include "core/Runner_State.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

bool g_GameDataLoadFailed = false;
bool g_IsVersion2Data = false;
uint8_t g_HeaderDebugByte = 0;
void (*g_pGameDataReportFailure)(const char* report) = nullptr;

namespace {

bool Report(const char* where, const std::string& place, const char* format, va_list args)
{
    // Set before the hook is called, since a hook that throws does not come back here.
    g_GameDataLoadFailed = true;
    char detail[768];
    std::vsnprintf(detail, sizeof detail, format, args);
    char report[1536];
    std::snprintf(report, sizeof report, "Error on load\nThe game data is damaged: %s: %s\n%s", where, detail,
                  place.c_str());
    if (g_pGameDataReportFailure != nullptr)
        g_pGameDataReportFailure(report);
    else
        g_pErrorConsole->Printf("%s", report);
    return false;
}

} // namespace

std::string GameData_PlaceLine(const char* file, const char* tag, size_t recordOffset)
{
    std::string what = file != nullptr ? file : "game file ";
    if (file == nullptr)
        what += g_pGameFileName != nullptr && g_pGameFileName[0] != '\0' ? g_pGameFileName : "(not named)";
    char line[1280];
    std::snprintf(line, sizeof line, "While reading %s: chunk %s, record at file offset %zu\n", what.c_str(), tag,
                  recordOffset);
    return line;
}

std::string GameData_ShownName(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return "<empty>";
    bool printable = true;
    for (const char* c = name; *c != '\0' && printable; ++c)
        printable = static_cast<unsigned char>(*c) >= 0x20 && *c != 0x7F;
    if (printable)
        return name;
    std::string hex = "<hex";
    char byte[4];
    // The text starts with 4 characters and each byte adds 3, so at most 66 bytes are shown: 65
    // make 199, still under 200, and the next makes 202.
    for (const char* c = name; *c != '\0' && hex.size() < 200; ++c) {
        std::snprintf(byte, sizeof byte, " %02x", static_cast<unsigned>(static_cast<unsigned char>(*c)));
        hex += byte;
    }
    return hex + ">";
}

bool ChunkReader::Fail(size_t offset, const char* format, ...) const
{
    char where[128];
    if (file != nullptr)
        std::snprintf(where, sizeof where, "%s chunk %s at offset %zu", file, tag, offset);
    else
        std::snprintf(where, sizeof where, "chunk %s at offset %zu", tag, offset);
    // The offset may be a damaged value rather than a place: the record being read is named when
    // the reader said which it is, else an offset inside the chunk, else the chunk's start.
    const size_t placeOffset = record != 0 ? record : offset >= start && offset < End() ? offset : start;
    va_list args;
    va_start(args, format);
    Report(where, GameData_PlaceLine(file, tag, placeOffset), format, args);
    va_end(args);
    return false;
}

bool GameData_FailContainer(size_t offset, const char* format, ...)
{
    char where[64];
    std::snprintf(where, sizeof where, "offset %zu", offset);
    va_list args;
    va_start(args, format);
    Report(where, GameData_PlaceLine(nullptr, "FORM", offset), format, args);
    va_end(args);
    return false;
}

bool ChunkReader::Need(size_t offset, size_t length, const char* what) const
{
    if (Holds(offset, length))
        return true;
    return Fail(offset, "%s (%zu bytes) runs past the end of the chunk at %zu", what, length, End());
}

bool ChunkReader::Word(size_t offset, uint32_t& out, const char* what) const
{
    if (!Need(offset, 4, what))
        return false;
    out = ReadU32LE(base + offset);
    return true;
}

bool ChunkReader::WordTable(size_t offset, uint32_t& count, const uint8_t*& words, const char* what) const
{
    if (!Word(offset, count, what))
        return false;
    // Word has shown that the 4 count bytes fit, so the subtraction cannot go below zero. Dividing
    // the room by 4, rather than multiplying the count, keeps a huge count from overflowing where
    // size_t has 32 bits. With offset 100 and an end of 120 there is room for 4 words, so a count
    // of 5 fails.
    if (size_t(count) > (End() - offset - 4) / 4)
        return Fail(offset, "%s count %u runs past the end of the chunk at %zu", what, count, End());
    words = base + offset + 4;
    return true;
}

const char* GameData_CheckedText(const uint8_t* base, size_t fileSize, uint32_t offset)
{
    if (offset == 0 || offset >= fileSize)
        return nullptr;
    // The length word before a text is the quick way to its end; a text without one (or with a
    // wrong one) is still accepted when a zero byte ends it inside the file.
    if (offset >= 4) {
        uint32_t length = ReadU32LE(base + offset - 4);
        // The length is checked before it is used as an index. In a 100-byte file with the text at
        // 90, a length of 9 tests the last byte, while 10 falls through to the search.
        if (length < fileSize - offset && base[offset + length] == 0)
            return reinterpret_cast<const char*>(base + offset);
    }
    if (std::memchr(base + offset, 0, fileSize - offset) == nullptr)
        return nullptr;
    return reinterpret_cast<const char*>(base + offset);
}

bool ChunkReader::Text(uint32_t offset, const char*& out, const char* what) const
{
    // Cleared first, so the caller gets null both for offset 0, which succeeds, and for a failure.
    out = nullptr;
    if (offset == 0)
        return true;
    out = GameData_CheckedText(base, fileSize, offset);
    if (out == nullptr)
        return Fail(start, "%s at file offset %u does not end inside the file", what, offset);
    return true;
}
