#pragma once
// File handles that hold the whole file in a grow buffer: every read, write and seek works on
// the buffer, and a handle that may write stores the buffer into the save area when it closes.
// Modes are C-library style ("rb", "rt", "w", "wb", "wb+", "a+").
#include <cstddef>
#include <cstdint>

class IBuffer;

struct LoadSaveFile
{
    IBuffer* pBuffer;
    bool bText;      // the mode had "t"
    char* pName;     // owned copy, only for handles that may write
    int writable;    // 1: written back at close
};

// A new handle, or null when a file to be read is missing and the mode does not write.
LoadSaveFile* LoadSaveFile_Open(const char* name, const char* mode);
// A handle over bytes the caller has read (copied; none for an empty start). A handle that may
// write keeps writeName and writes the buffer there at close.
LoadSaveFile* LoadSaveFile_FromData(const uint8_t* bytes, size_t size, const char* mode, const char* writeName);
// Writes back (when writable) and frees the handle. False when the write-back failed.
bool LoadSaveFile_Close(LoadSaveFile* file);
int LoadSaveFile_ReadByte(LoadSaveFile* file);
int32_t LoadSaveFile_Read(LoadSaveFile* file, void* destination, int32_t elementSize, int32_t count);
int32_t LoadSaveFile_Write(LoadSaveFile* file, const void* source, int32_t elementSize, int32_t count);
// Line feeds without a carriage return before them are written as CR LF; the bytes written.
int32_t LoadSaveFile_WriteText(LoadSaveFile* file, const char* text);
// Skips white space and reads one decimal number; the characters consumed by the number.
int32_t LoadSaveFile_ReadNumber(LoadSaveFile* file, double* out);
bool LoadSaveFile_IsEol(LoadSaveFile* file);
bool LoadSaveFile_Eof(LoadSaveFile* file);
int32_t LoadSaveFile_Seek(LoadSaveFile* file, int32_t offset, int origin);
int32_t LoadSaveFile_Tell(LoadSaveFile* file);
