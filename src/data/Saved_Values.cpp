/*
 * Stores single values in a buffer and reads them back in the same order. Numbers travel both ways
 * as a double inside an RValue, with the buffer type choosing the stored form. The reader's ok
 * flag stays false after the first failure: later reads leave the buffer alone and give zero or
 * empty text, so a caller can read a run of values and test ok once.
 */
#include "data/Saved_Values.h"

#include "core/Memory_Manager.h"
#include "data/Buffer_Class.h"

namespace {

// A double holds every 32-bit integer exactly, so the S32 and U32 callers lose nothing here.
void Put(IBuffer* buffer, int type, double d)
{
    RValue v;
    RValue_SetReal(&v, d);
    buffer->Write(type, &v);
}

} // namespace

void SavedPutS32(IBuffer* buffer, int32_t value) { Put(buffer, eBuffer_S32, value); }
void SavedPutU32(IBuffer* buffer, uint32_t value) { Put(buffer, eBuffer_U32, value); }
void SavedPutF32(IBuffer* buffer, float value) { Put(buffer, eBuffer_F32, double(value)); }
void SavedPutF64(IBuffer* buffer, double value) { Put(buffer, eBuffer_F64, value); }
void SavedPutFlag(IBuffer* buffer, bool value) { Put(buffer, eBuffer_S32, value ? 1 : 0); }
void SavedPutText(IBuffer* buffer, const char* text) { buffer->WriteString(text); }

int64_t SavedReader::Left() const
{
    return int64_t(buffer->m_UsedSize) - int64_t(buffer->m_Cursor);
}

double SavedReader::Number(int type, int width)
{
    // A cursor past the used size makes Left() negative, which fails here too.
    if (!ok || Left() < width) {
        ok = false;
        return 0.0;
    }
    RValue v;
    RValue_SetUndefined(&v);
    if (buffer->Read(type, &v) != 0) {
        ok = false;
        return 0.0;
    }
    // The value may come back as an integer kind, whose bits must not be read as a double.
    switch (RValue_Kind(&v)) {
    case VALUE_INT32: return double(v.v32);
    case VALUE_INT64: return double(v.v64);
    default: return v.val;
    }
}

int32_t SavedReader::S32() { return int32_t(Number(eBuffer_S32, 4)); }
uint32_t SavedReader::U32() { return uint32_t(Number(eBuffer_U32, 4)); }
float SavedReader::F32() { return float(Number(eBuffer_F32, 4)); }
double SavedReader::F64() { return Number(eBuffer_F64, 8); }

std::string SavedReader::Text()
{
    if (!ok || Left() < 1) {
        ok = false;
        return {};
    }
    const int32_t start = buffer->m_Cursor;
    char* text = buffer->ReadString();
    // The zero byte that ends the text must lie within the bytes held.
    if (!text || buffer->m_Cursor > buffer->m_UsedSize || buffer->m_Cursor <= start) {
        MM_FREE(text);
        ok = false;
        return {};
    }
    // Copied first, since the buffer's string is freed here on both paths.
    std::string s(text);
    MM_FREE(text);
    return s;
}

int32_t SavedReader::Count(int64_t size)
{
    const int32_t n = S32();
    // The product is 64-bit: a count of 1073741824 with size 4 gives 4294967296, which 32 bits
    // would wrap to 0 and accept.
    if (!ok || n < 0 || int64_t(n) * size > Left())
        ok = false;
    return ok ? n : 0;
}
