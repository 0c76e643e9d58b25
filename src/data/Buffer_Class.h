#pragma once
// The runner's byte buffer: a block with a size, an alignment, a cursor and a used size, read and
// written as typed values. Scripts reach buffers through the buffer table; the file handles, saved
// games, value serialisation, the debugger and the network use the class directly.
#include <cstddef>
#include <cstdint>

#include "vm/RValue.h"

enum BufferType : int32_t {
    eBuffer_Fixed = 0,
    eBuffer_Grow = 1,
    eBuffer_Wrap = 2,
    eBuffer_Fast = 3,
    eBuffer_VBuffer = 4,
};

// Data type codes of the typed operations; multi-byte values are little-endian.
enum BufferDataType : int32_t {
    eBuffer_U8 = 1,
    eBuffer_S8 = 2,
    eBuffer_U16 = 3,
    eBuffer_S16 = 4,
    eBuffer_U32 = 5,
    eBuffer_S32 = 6,
    eBuffer_F16 = 7,
    eBuffer_F32 = 8,
    eBuffer_F64 = 9,
    eBuffer_Bool = 10,
    eBuffer_String = 11, // the bytes and a zero byte
    eBuffer_U64 = 12,
    eBuffer_Text = 13,   // the bytes alone
};

// The fixed width of a type code: 0 for the two text codes and for unknown codes.
int BufferDataType_Size(int type);

// The alignment a request gives: the power of two at or above its low nine bits, at least 1.
int32_t Buffer_AlignmentOf(int32_t requested);
// Whether a block of size bytes at that requested alignment can be held: the raw size (size plus
// alignment) is kept in signed 32 bits, so sums are taken in 64 bits and refused past 2^31 - 1.
bool Buffer_SizeFits(int64_t size, int32_t requestedAlignment);

uint16_t Half_FromFloat(float f);
float Half_ToFloat(uint16_t h);

class IBuffer;
// Appends bytes at the cursor (the renderer's state blocks are saved this way).
void IBuffer_Write(IBuffer* buffer, const void* data, size_t size);

class IBuffer
{
public:
    // A new zero-filled block of size bytes; the alignment is the power of two at or above the
    // low nine bits of the request (at least 1).
    IBuffer(int32_t size, int32_t type, int32_t alignment);
    // Over memory that the caller hands in; released at destruction only when owns is set.
    IBuffer(void* memory, int32_t size, int32_t type, int32_t alignment, bool owns);
    // No block, size 0, alignment 1, a grow buffer.
    IBuffer();
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // Result codes: 0 success, -1 bad type or missing text, -2 no room, -4 type not supported
    // by this buffer; a read past the end leaves the number -3 in the out value and answers -1.
    virtual ~IBuffer();
    virtual int Write(int type, const RValue* value);
    virtual int WriteRaw(int type, const void* bytes, int32_t count);
    virtual int Read(int type, RValue* out);
    virtual int32_t Seek(int base, int32_t offset);
    virtual void Peek(int32_t position, int type, RValue* out);
    virtual void Poke(int32_t position, int type, const RValue* value);
    virtual int Save(const char* fileName, int32_t offset, int32_t size);
    virtual int Load(const char* fileName, int32_t fileOffset, int32_t count, int32_t bufferOffset);
    virtual void Base64Encode(RValue* out, int32_t offset, int32_t size);
    virtual int Base64Decode(const char* text, int32_t offset, int32_t size);
    virtual void MD5(RValue* out, int32_t offset, int32_t size);
    virtual void SHA1(RValue* out, int32_t offset, int32_t size);
    virtual void CRC32(RValue* out, int32_t offset, int32_t size);
    virtual int32_t Resize(int32_t newSize);
    virtual int32_t CopyTo(int32_t sourceOffset, int32_t count, IBuffer* destination, int32_t destinationOffset);
    virtual void Fill(int32_t offset, int32_t size, int type, const RValue* value);
    virtual void GetSurface(int32_t surfaceId);
    virtual void SetSurface(int32_t surfaceId, int32_t offset);
    virtual uint8_t* Compress(int32_t offset, int32_t size, int32_t* outCount);
    virtual uint8_t* Decompress(int32_t* outCount);

    int32_t WriteBytes(const void* bytes, int32_t count, int32_t elementSize);
    int32_t ReadBytes(void* destination, int32_t count, int32_t elementSize);
    // Writes the text as code 11; a null text as the one-character text of byte 4.
    int WriteString(const char* text);
    // Reads code 11: a copy of the text (MM_FREE), or null when the read gave no string.
    char* ReadString();
    // A copy of a range of the used part (MM_ALLOC; null when empty) and its length.
    void CopyOut(uint8_t** outBlock, int32_t* outCount, int32_t offset, int32_t size);

    uint8_t* m_pRawData = nullptr;
    int32_t m_RawSize = 0;
    uint8_t* m_pData = nullptr;
    int32_t m_Size = 0;
    int32_t m_Alignment = 1;
    int32_t m_Type = eBuffer_Grow;
    int32_t m_Cursor = 0;
    int32_t m_UsedSize = 0;
    int32_t m_WrapOffset = 0;
    RValue m_Scratch;
    uint8_t m_bOwns = 1;
    int32_t m_RefCount = 0;

protected:
    void AlignCursor();
    // Brings the cursor of a wrap buffer into the block; false for a block of size 0.
    bool WrapCursor();
    // Moves a wrap buffer's cursor one byte on, wrapping at the end.
    void StepWrapped();
    void NoteWritten(int64_t end);
    // Bytes of a typed value; false for an unknown type or a missing text.
    bool Encode(int type, const RValue* value, uint8_t* fixed, const char** text, int32_t* width);
    void Decode(int type, const uint8_t* bytes, RValue* out);
    // A string of the bytes from position (inside the block) up to a zero byte or the end; the
    // number of bytes taken.
    size_t ReadTextAt(int32_t position, RValue* out);
    // Grows a grow buffer by doubling until it holds end bytes.
    bool GrowTo(int64_t end);
};

// Copies count bytes (negative: all) of a source block from an offset into a buffer: the grow flag
// lets a grow buffer take exactly what is needed, wrapping sides go round their ends. Returns the
// position after the last byte written, or -1 when nothing can be copied.
int32_t Buffer_CopyInto(IBuffer* destination, const uint8_t* source, int32_t sourceLength, int32_t sourceOffset,
                        int32_t count, int32_t destinationOffset, bool grow, bool destinationWraps, bool sourceWraps);
// The same between two plain blocks, without growth or used size.
int32_t Buffer_CopyMemory(uint8_t* destination, int32_t destinationLength, const uint8_t* source,
                          int32_t sourceLength, int32_t sourceOffset, int32_t count, int32_t destinationOffset,
                          bool destinationWraps, bool sourceWraps);

// Types 0, 1, 2 and 4, and the file handles' buffers.
class Buffer_Standard : public IBuffer
{
public:
    using IBuffer::IBuffer;
    ~Buffer_Standard() override;
};

// Type 3: single unsigned bytes, no alignment, no wrapping, no growth.
class Buffer_Fast : public IBuffer
{
public:
    using IBuffer::IBuffer;
    ~Buffer_Fast() override;
    int Write(int type, const RValue* value) override;
    int Read(int type, RValue* out) override;
    void Peek(int32_t position, int type, RValue* out) override;
    void Poke(int32_t position, int type, const RValue* value) override;
};

void Buffer_FreeAll();
