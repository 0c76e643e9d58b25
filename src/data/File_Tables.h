#pragma once
// The tables of open text and binary files: numbers 1 to 31 are handed out, 0 never.
#include <cstdint>

struct LoadSaveFile;

constexpr int32_t kFileSlots = 32;

struct TextFileEntry
{
    char* path;           // owned copy of the name or "FileFromString"
    LoadSaveFile* handle;
};

struct BinFileEntry
{
    char* path;           // owned copy of the name, reopened by file_bin_rewrite
    int32_t mode;         // 0 read, 1 write, 2 read and write
    LoadSaveFile* handle;
};

extern TextFileEntry g_TextFiles[kFileSlots];
extern uint8_t g_TextFileModes[kFileSlots]; // 0 closed, 1 reading, 2 writing
extern BinFileEntry g_BinFiles[kFileSlots];
extern uint8_t g_BinFileInUse[kFileSlots];

// Empties both tables (at every start; handles of a previous run are dropped without writing).
void FileTables_Reset();
