#pragma once
// Bounds-checked reading of the game data image. Nothing in the file is trusted: every offset,
// size and count is checked against the end of the file and of the chunk that holds it before a
// byte is read, and a failed check fails the load through g_pGameDataReportFailure with a message that names
// the chunk and the file offset.

#include <cstddef>
#include <cstdint>
#include <string>

struct ChunkReader
{
    uint8_t* base = nullptr;   // the image
    size_t fileSize = 0;
    char tag[5] = {};
    size_t start = 0;          // file offset of the payload
    size_t size = 0;           // payload size
    const char* file = nullptr; // names the file in messages when it is not the game data file
    // The file offset of the record being read, set by readers that reach records through tables
    // of offsets, whose failures may be at a damaged offset: the failure names this record.
    mutable size_t record = 0;

    size_t End() const { return start + size; }

    // Reports "chunk TAG at offset N: text" and the line of GameData_PlaceLine through RuntimeError;
    // returns false when it returns.
    bool Fail(size_t offset, const char* format, ...) const __attribute__((format(printf, 3, 4)));

    // True when bytes [offset, offset + length) lie inside the payload.
    bool Holds(size_t offset, size_t length) const
    {
        return offset >= start && offset <= End() && length <= End() - offset;
    }
    // As Holds, reporting "what" when the range does not fit.
    bool Need(size_t offset, size_t length, const char* what) const;
    // The word at a file offset inside the payload.
    bool Word(size_t offset, uint32_t& out, const char* what) const;
    // A count at offset followed by that many words, all inside the payload.
    bool WordTable(size_t offset, uint32_t& count, const uint8_t*& words, const char* what) const;
    // The zero-terminated text at a file offset anywhere in the file (0: null).
    bool Text(uint32_t offset, const char*& out, const char* what) const;
};

// Set by every reported failure; a pass that sees it stops and fails the load.
extern bool g_GameDataLoadFailed;

// Game data of major version 2 or later: set by the header reader, read by every layer whose
// behaviour changed with that version (the consoles among them).
extern bool g_IsVersion2Data;
// The header chunk's first byte: 0 while the game is built for debugging, when remote-debugger
// event texts are queued.
extern uint8_t g_HeaderDebugByte;

// Where a failed check's report goes: the interpreter's error report, which vm installs when it
// is linked in (it fails the load by throwing). Unset, the report goes to the error console.
extern void (*g_pGameDataReportFailure)(const char* report);

// The line every load failure adds: the file (a chunk reader's file, else "game file" and the
// game file's path), the chunk and the file offset of the record being read.
std::string GameData_PlaceLine(const char* file, const char* tag, size_t recordOffset);
// A name read from the file as a message shows it: "<empty>" for none, its bytes in hex when any
// is not printable.
std::string GameData_ShownName(const char* name);

// Reports a damaged image outside any chunk (the container itself).
bool GameData_FailContainer(size_t offset, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A text at a file offset anywhere in an image, or null when none ends inside it.
const char* GameData_CheckedText(const uint8_t* base, size_t fileSize, uint32_t offset);
