// STAND-IN: the buffer operations that come with the buffers work: checksums, Base64,
// compression, copies between buffers, fills and surfaces. Each answers as "nothing done".
#include "data/Buffer_Class.h"

#include "core/Memory_Manager.h"

namespace {

void SetEmptyString(RValue* out)
{
    RValue_Free(out);
    RValue_SetString(out, "");
}

} // namespace

// STAND-IN: the real one gives the Base64 text of the range.
void IBuffer::Base64Encode(RValue* out, int32_t, int32_t)
{
    SetEmptyString(out);
}

// STAND-IN: the real one decodes the text into the buffer.
int IBuffer::Base64Decode(const char*, int32_t, int32_t)
{
    return 0;
}

// STAND-IN: the real one gives the MD5 digest text of the range.
void IBuffer::MD5(RValue* out, int32_t, int32_t)
{
    SetEmptyString(out);
}

// STAND-IN: the real one gives the SHA-1 digest text of the range.
void IBuffer::SHA1(RValue* out, int32_t, int32_t)
{
    SetEmptyString(out);
}

// STAND-IN: the real one gives the CRC-32 of the range.
void IBuffer::CRC32(RValue* out, int32_t, int32_t)
{
    RValue_Free(out);
    RValue_SetReal(out, 0.0);
}

// STAND-IN: the real one copies through Buffer_CopyInto with the wrap and grow rules.
int32_t IBuffer::CopyTo(int32_t, int32_t, IBuffer*, int32_t)
{
    return -1;
}

// STAND-IN: the real one fills the range with aligned copies of one encoded value.
void IBuffer::Fill(int32_t, int32_t, int, const RValue*) {}

// STAND-IN: the real one appends the surface's pixels at the cursor.
void IBuffer::GetSurface(int32_t) {}

// STAND-IN: the real one uploads the bytes as the surface's texture.
void IBuffer::SetSurface(int32_t, int32_t) {}

// STAND-IN: the real one deflates the range into a new block.
uint8_t* IBuffer::Compress(int32_t, int32_t, int32_t* outCount)
{
    *outCount = 0;
    return nullptr;
}

// STAND-IN: the real one inflates the buffer into a new block.
uint8_t* IBuffer::Decompress(int32_t* outCount)
{
    *outCount = 0;
    return nullptr;
}
