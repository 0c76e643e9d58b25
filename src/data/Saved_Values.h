#pragma once
// Typed values of saved records (saved games, their rooms, layers and run state): written with
// the buffer's typed writes, read back with every value checked against the bytes the buffer
// holds, so that a cut or lying record is refused instead of read past its end.

#include <cstdint>
#include <string>

class IBuffer;

void SavedPutS32(IBuffer* buffer, int32_t value);
void SavedPutU32(IBuffer* buffer, uint32_t value);
void SavedPutF32(IBuffer* buffer, float value);
void SavedPutF64(IBuffer* buffer, double value);
void SavedPutFlag(IBuffer* buffer, bool value);
// A null text is written as the one-character text of byte 4.
void SavedPutText(IBuffer* buffer, const char* text);

// Reads from the cursor; the first value that is not there whole clears ok, and every read after
// that gives 0 or an empty text.
struct SavedReader
{
    IBuffer* buffer;
    bool ok = true;

    int64_t Left() const;
    int32_t S32();
    uint32_t U32();
    float F32();
    double F64();
    // True for 1 or more.
    bool Flag() { return S32() >= 1; }
    std::string Text();
    // A count of records of at least `size` bytes each that the bytes left can hold; 0 and not ok
    // for a negative count or one the bytes left cannot hold.
    int32_t Count(int64_t size);

private:
    double Number(int type, int width);
};
