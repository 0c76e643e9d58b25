/*
 * Stores typed values, texts and raw bytes in a block of memory through a cursor, or at a given
 * position without moving it. A typed write aligns the cursor, turns the value into little-endian
 * bytes with Encode and copies them in; a read goes the other way through Decode. The buffer's
 * type decides what happens at the end: a grow buffer is enlarged by Resize, a wrap buffer goes on
 * at its start, and others refuse or cut short. m_UsedSize records how far writes have reached,
 * and m_WrapOffset keeps alignment continuous across wraps. Buffer_Fast handles single bytes only
 * and skips alignment, growth and wrapping.
 */
#include "data/Buffer_Class.h"

#include "core/Memory_Manager.h"
#include "vm/Builtin_Args.h"
#include "vm/Value_Convert.h"

#include <climits>
#include <cstring>
#include <string>

namespace {

// Works only for a power of two, as Buffer_AlignmentOf gives: 0x1003 with alignment 16 becomes
// 0x1010. The pointer moves by at most alignment - 1 bytes, which the extra bytes in each
// allocation cover.
uint8_t* AlignUp(uint8_t* p, int32_t alignment)
{
    uintptr_t bits = reinterpret_cast<uintptr_t>(p);
    uintptr_t mask = static_cast<uintptr_t>(alignment) - 1;
    return reinterpret_cast<uint8_t*>((bits + mask) & ~mask);
}

void SetNumber(RValue* out, double d)
{
    RValue_Free(out);
    RValue_SetReal(out, d);
}

void SetInt32(RValue* out, int32_t v)
{
    RValue_Free(out);
    out->v64 = 0;
    out->v32 = v;
    out->flags = 0;
    out->kind = VALUE_INT32;
}

void SetInt64(RValue* out, int64_t v)
{
    RValue_Free(out);
    out->v64 = v;
    out->flags = 0;
    out->kind = VALUE_INT64;
}

// Shifting puts the least significant byte first whatever the processor's byte order: 0x1234 with
// width 2 is stored as 34 12 in hex.
void PutLE(uint8_t* bytes, uint64_t v, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t GetLE(const uint8_t* bytes, int width)
{
    uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = v << 8 | bytes[i];
    return v;
}

} // namespace

// Rounds up to a power of two, since the masks in AlignUp and AlignCursor depend on one: 0 gives
// 1, 3 gives 4 and 300 gives 512, the largest possible result.
int32_t Buffer_AlignmentOf(int32_t requested)
{
    uint32_t wanted = static_cast<uint32_t>(requested) & 511u;
    int32_t alignment = 1;
    while (static_cast<uint32_t>(alignment) < wanted)
        alignment <<= 1;
    return alignment;
}

// The same limit as in the constructor and Resize, so a caller can test a size before asking for
// it.
bool Buffer_SizeFits(int64_t size, int32_t requestedAlignment)
{
    return size >= 0 && size + Buffer_AlignmentOf(requestedAlignment) <= INT32_MAX;
}

void IBuffer_Write(IBuffer* buffer, const void* data, size_t size)
{
    if (buffer != nullptr && size <= INT32_MAX)
        buffer->WriteBytes(data, static_cast<int32_t>(size), 1);
}

// Texts give 0 like unknown types, because their width depends on the value; Encode works it out
// and Peek handles them before asking.
int BufferDataType_Size(int type)
{
    switch (type) {
    case eBuffer_U8: case eBuffer_S8: case eBuffer_Bool: return 1;
    case eBuffer_U16: case eBuffer_S16: case eBuffer_F16: return 2;
    case eBuffer_U32: case eBuffer_S32: case eBuffer_F32: return 4;
    case eBuffer_F64: case eBuffer_U64: return 8;
    default: return 0;
    }
}

// Rebuilds the sign, exponent and mantissa for 16 bits: 1.0 has exponent 127, which becomes 15,
// giving 0x3C00. Too large a value becomes infinity, and a NaN keeps only its sign.
uint16_t Half_FromFloat(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000);
    uint32_t exponent = (bits >> 23) & 0xff;
    uint32_t mantissa = bits & 0x7fffff;
    if (exponent == 0xff)
        return static_cast<uint16_t>(sign | (mantissa != 0 ? 0x7E00 : 0x7C00));
    int32_t halfExponent = static_cast<int32_t>(exponent) - 127 + 15;
    if (halfExponent >= 31)
        return static_cast<uint16_t>(sign | 0x7C00);
    if (halfExponent >= 1) {
        // Bit 12 is the highest bit dropped, so adding one when it is set rounds to nearest, with
        // ties away from zero. 65520 gives 0x7BFF, then 0x7C00, which is infinity.
        uint32_t half = static_cast<uint32_t>(halfExponent) << 10 | mantissa >> 13;
        if (mantissa & 0x1000)
            ++half; // a carry runs into the exponent, up to infinity
        return static_cast<uint16_t>(sign | (half >= 0x7C00 ? 0x7C00 : half));
    }
    // Below the normal range the implicit leading one becomes an ordinary bit and the rest is cut,
    // not rounded: 2^-15 has halfExponent 0, shift 14 and result 0x200. Shifting a 32-bit value by
    // 32 or more is undefined, so such tiny values return a signed zero first.
    int32_t shift = 14 - halfExponent;
    if (exponent == 0 || shift >= 32)
        return sign;
    return static_cast<uint16_t>(sign | ((mantissa | 0x800000) >> shift));
}

float Half_ToFloat(uint16_t h)
{
    uint32_t sign = static_cast<uint32_t>(h & 0x8000) << 16;
    uint32_t exponent = (h >> 10) & 0x1f;
    uint32_t mantissa = h & 0x3ff;
    uint32_t bits;
    if (exponent == 0x1f) {
        bits = sign | 0x7f800000 | mantissa << 13;
    } else if (exponent != 0) {
        bits = sign | (exponent + 127 - 15) << 23 | mantissa << 13;
    } else if (mantissa == 0) {
        bits = sign;
    } else {
        // A half subnormal is normal as a float, so its leading one is shifted up to bit 10 and
        // the exponent lowered to match: 0x0001 takes 10 shifts, and e goes from 113 to 103, which
        // is 2^-24.
        int32_t e = 127 - 15 + 1;
        while ((mantissa & 0x400) == 0) {
            mantissa <<= 1;
            --e;
        }
        bits = sign | static_cast<uint32_t>(e) << 23 | (mantissa & 0x3ff) << 13;
    }
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

IBuffer::IBuffer(int32_t size, int32_t type, int32_t alignment)
{
    m_Alignment = Buffer_AlignmentOf(alignment);
    m_Type = type;
    RValue_SetReal(&m_Scratch, 0.0);
    if (size < 0)
        size = 0;
    if (int64_t{size} + m_Alignment > INT32_MAX)
        return; // no block: a raw size past 2^31 - 1 cannot be held
    // The extra m_Alignment bytes leave room to move m_pData up to an aligned address and still
    // have size bytes after it.
    m_pRawData = static_cast<uint8_t*>(MM_ALLOC(static_cast<size_t>(size) + static_cast<size_t>(m_Alignment), true));
    if (m_pRawData != nullptr) {
        m_RawSize = size + m_Alignment;
        m_pData = AlignUp(m_pRawData, m_Alignment);
        m_Size = size;
    }
}

// Uses the given memory in place, without aligning its address. With owns false the memory stays
// the caller's and must outlive its use here.
IBuffer::IBuffer(void* memory, int32_t size, int32_t type, int32_t alignment, bool owns)
{
    m_Alignment = Buffer_AlignmentOf(alignment);
    m_Type = type;
    RValue_SetReal(&m_Scratch, 0.0);
    m_pRawData = static_cast<uint8_t*>(memory);
    m_pData = m_pRawData;
    m_Size = memory != nullptr && size > 0 ? size : 0;
    m_RawSize = m_Size + m_Alignment;
    m_bOwns = owns ? 1 : 0;
}

IBuffer::IBuffer()
{
    RValue_SetReal(&m_Scratch, 0.0);
}

IBuffer::~IBuffer()
{
    RValue_Free(&m_Scratch);
    // The raw pointer is the one to free, since m_pData may lie further inside the block.
    if (m_bOwns)
        MM_FREE(m_pRawData);
    m_pRawData = nullptr;
    m_pData = nullptr;
}

Buffer_Standard::~Buffer_Standard() = default;
Buffer_Fast::~Buffer_Fast() = default;

// Aligns the position counted across wraps, not the one inside the block. With size 10, alignment
// 4 and one wrap behind it, m_WrapOffset is 2, so cursor 1 stands for 11 and moves to 2, which
// stands for 12.
void IBuffer::AlignCursor()
{
    int64_t mask = m_Alignment - 1;
    int64_t aligned = ((int64_t{m_Cursor} + m_WrapOffset + mask) & ~mask) - m_WrapOffset;
    m_Cursor = aligned > INT32_MAX ? INT32_MAX : static_cast<int32_t>(aligned);
}

// Brings a cursor at or past the end back inside and adds the skipped laps to the alignment
// offset: with size 10 and alignment 4, cursor 13 becomes 3 and the offset grows by 2. An empty
// buffer returns false, as there is nothing to divide by.
bool IBuffer::WrapCursor()
{
    if (m_Size <= 0)
        return false;
    if (m_Cursor >= m_Size) {
        int64_t wraps = m_Cursor / m_Size;
        m_Cursor %= m_Size;
        m_WrapOffset = static_cast<int32_t>((m_WrapOffset + wraps * m_Size) % m_Alignment);
    }
    return true;
}

void IBuffer::StepWrapped()
{
    if (++m_Cursor >= m_Size) {
        m_Cursor = 0;
        m_WrapOffset = (m_Size + m_WrapOffset) % m_Alignment;
    }
}

// The used size only rises here, so writing again near the start does not lower it.
void IBuffer::NoteWritten(int64_t end)
{
    if (end > m_UsedSize)
        m_UsedSize = end < m_Size ? static_cast<int32_t>(end) : m_Size;
}

// Doubling keeps a long run of small writes from copying the block each time: size 100 with end
// 350 becomes 400. Success is judged by the size afterwards, because Resize can refuse without an
// error.
bool IBuffer::GrowTo(int64_t end)
{
    if (end <= m_Size)
        return true;
    if (end > INT32_MAX)
        return false;
    int64_t size = m_Size > 0 ? m_Size : 4;
    while (size < end)
        size *= 2;
    if (size > INT32_MAX)
        size = end;
    Resize(static_cast<int32_t>(size));
    return m_Size >= end;
}

// Numbers are put into fixed, which needs 8 bytes, and text is set to null; for a text, text
// points at the value's own characters and nothing is copied. Returns false for an unknown type, a
// null text or one too long for a 32-bit width.
bool IBuffer::Encode(int type, const RValue* value, uint8_t* fixed, const char** text, int32_t* width)
{
    *text = nullptr;
    *width = BufferDataType_Size(type);
    switch (type) {
    case eBuffer_U8: case eBuffer_S8: PutLE(fixed, static_cast<uint32_t>(ZqGI32(value, 0)), 1); break;
    case eBuffer_U16: PutLE(fixed, ZqGU32(value, 0), 2); break;
    case eBuffer_S16: PutLE(fixed, static_cast<uint32_t>(ZqGI32(value, 0)), 2); break;
    case eBuffer_U32: PutLE(fixed, ZqGU32(value, 0), 4); break;
    case eBuffer_S32: PutLE(fixed, static_cast<uint32_t>(ZqGI32(value, 0)), 4); break;
    case eBuffer_F16: PutLE(fixed, Half_FromFloat(static_cast<float>(ZqGR(value, 0))), 2); break;
    case eBuffer_F32: {
        float f = ZqGF(value, 0);
        uint32_t bits;
        memcpy(&bits, &f, sizeof bits);
        PutLE(fixed, bits, 4);
        break;
    }
    case eBuffer_F64: {
        double d = ZqGR(value, 0);
        uint64_t bits;
        memcpy(&bits, &d, sizeof bits);
        PutLE(fixed, bits, 8);
        break;
    }
    case eBuffer_Bool: fixed[0] = ZqGB(value, 0) ? 1 : 0; break;
    case eBuffer_U64: PutLE(fixed, static_cast<uint64_t>(RValue_ToInt64(value)), 8); break;
    case eBuffer_String:
    case eBuffer_Text: {
        *text = ZqGS(value, 0);
        if (*text == nullptr)
            return false;
        // A string counts its zero byte, plain text does not: "abc" is 4 bytes wide as the one and
        // 3 as the other.
        size_t length = strlen(*text) + (type == eBuffer_String ? 1 : 0);
        if (length > INT32_MAX)
            return false;
        *width = static_cast<int32_t>(length);
        break;
    }
    default: return false;
    }
    return true;
}

void IBuffer::Decode(int type, const uint8_t* bytes, RValue* out)
{
    switch (type) {
    case eBuffer_U8: SetInt32(out, bytes[0]); break;
    case eBuffer_S8: SetInt32(out, static_cast<int8_t>(bytes[0])); break;
    case eBuffer_U16: SetInt32(out, static_cast<uint16_t>(GetLE(bytes, 2))); break;
    case eBuffer_S16: SetInt32(out, static_cast<int16_t>(GetLE(bytes, 2))); break;
    // A 32-bit unsigned value may exceed what an int32 holds, so it goes out as 64 bits:
    // 0xFFFFFFFF stays 4294967295.
    case eBuffer_U32: SetInt64(out, static_cast<int64_t>(GetLE(bytes, 4))); break;
    case eBuffer_S32: SetInt32(out, static_cast<int32_t>(GetLE(bytes, 4))); break;
    case eBuffer_F16: SetNumber(out, Half_ToFloat(static_cast<uint16_t>(GetLE(bytes, 2)))); break;
    case eBuffer_F32: {
        uint32_t bits = static_cast<uint32_t>(GetLE(bytes, 4));
        float f;
        memcpy(&f, &bits, sizeof f);
        SetNumber(out, f);
        break;
    }
    case eBuffer_F64: {
        uint64_t bits = GetLE(bytes, 8);
        double d;
        memcpy(&d, &bits, sizeof d);
        SetNumber(out, d);
        break;
    }
    case eBuffer_Bool: SetInt32(out, bytes[0] != 0 ? 1 : 0); break;
    case eBuffer_U64: SetInt64(out, static_cast<int64_t>(GetLE(bytes, 8))); break;
    default: SetNumber(out, 0.0); break;
    }
}

// Needs position inside the buffer. A text with no zero byte ends at the buffer's end, even in a
// wrap buffer; the returned length leaves the zero out.
size_t IBuffer::ReadTextAt(int32_t position, RValue* out)
{
    const uint8_t* start = m_pData + position;
    const void* zero = memchr(start, 0, static_cast<size_t>(m_Size - position));
    size_t length = zero != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - start)
                                    : static_cast<size_t>(m_Size - position);
    std::string text(reinterpret_cast<const char*>(start), length);
    RValue_Free(out);
    RValue_SetString(out, text.c_str());
    return length;
}

// Returns 0, -1 for a type or value that cannot be encoded, or -2 when there is no room. The
// cursor is aligned before these checks, so a failed write can still move it.
int IBuffer::Write(int type, const RValue* value)
{
    AlignCursor();
    if (m_Cursor >= m_Size) {
        if (m_Type == eBuffer_Wrap) {
            if (!WrapCursor())
                return -2;
        } else if (m_Type != eBuffer_Grow) {
            return -2;
        }
    }
    if (type < 1 || type > 13)
        return -1;
    uint8_t fixed[8];
    const char* text;
    int32_t width;
    if (!Encode(type, value, fixed, &text, &width))
        return -1;
    const uint8_t* bytes = text != nullptr ? reinterpret_cast<const uint8_t*>(text) : fixed;
    int64_t end = int64_t{m_Cursor} + width;
    // A value that does not fit whole is refused before any byte is stored.
    if (end > m_Size && m_Type != eBuffer_Wrap) {
        if (m_Type != eBuffer_Grow || !GrowTo(end))
            return -2;
    }
    // A text of code 11 carries its zero byte: ZqGS texts are terminated.
    if (m_Type == eBuffer_Wrap) {
        for (int32_t i = 0; i < width; ++i) {
            m_pData[m_Cursor] = bytes[i];
            // The end is noted before the step, which may put the cursor back to 0.
            NoteWritten(int64_t{m_Cursor} + 1);
            StepWrapped();
        }
        return 0;
    }
    memcpy(m_pData + m_Cursor, bytes, static_cast<size_t>(width));
    m_Cursor += width;
    NoteWritten(m_Cursor);
    return 0;
}

// Copies bytes at the cursor without aligning it, and a wrap buffer does not wrap here: passing
// the end returns -2. Only the U8 type is accepted; others give -4.
int IBuffer::WriteRaw(int type, const void* bytes, int32_t count)
{
    if (type != eBuffer_U8)
        return -4;
    if (count <= 0 || bytes == nullptr)
        return 0;
    int64_t end = int64_t{m_Cursor} + count;
    if (end > m_Size) {
        if (m_Type != eBuffer_Grow || end > INT32_MAX)
            return -2;
        // The larger of the need and twice the size: 20 bytes at cursor 90 of 100 grow it to 200,
        // while 300 bytes grow it to 390.
        int64_t grown = end > int64_t{m_Size} * 2 ? end : int64_t{m_Size} * 2;
        if (grown + m_Alignment > INT32_MAX)
            grown = end; // doubling would pass 2^31 - 1: take only what is needed
        Resize(static_cast<int32_t>(grown));
        if (end > m_Size)
            return -2;
    }
    memcpy(m_pData + m_Cursor, bytes, static_cast<size_t>(count));
    m_Cursor += count;
    NoteWritten(m_Cursor);
    return 0;
}

// At the end of the data out holds -3 and the result is -1; an unknown type also returns -1 but
// leaves 0 in out. Values are read up to m_Size, not just up to the used size.
int IBuffer::Read(int type, RValue* out)
{
    SetNumber(out, 0.0);
    AlignCursor();
    if (m_Cursor >= m_Size && (m_Type != eBuffer_Wrap || !WrapCursor())) {
        SetNumber(out, -3.0);
        return -1;
    }
    if (type < 1 || type > 13)
        return -1;
    if (type == eBuffer_String || type == eBuffer_Text) {
        size_t length = ReadTextAt(m_Cursor, out);
        // The extra 1 steps over the zero byte that ended the text.
        int64_t next = int64_t{m_Cursor} + static_cast<int64_t>(length) + 1;
        m_Cursor = next > INT32_MAX ? INT32_MAX : static_cast<int32_t>(next);
        return 0;
    }
    int32_t width = BufferDataType_Size(type);
    uint8_t bytes[8];
    if (m_Type == eBuffer_Wrap) {
        for (int32_t i = 0; i < width; ++i) {
            bytes[i] = m_pData[m_Cursor];
            StepWrapped();
        }
    } else {
        if (int64_t{m_Cursor} + width > m_Size) {
            SetNumber(out, -3.0);
            return -1;
        }
        memcpy(bytes, m_pData + m_Cursor, static_cast<size_t>(width));
        m_Cursor += width;
    }
    Decode(type, bytes, out);
    return 0;
}

// Base 0 counts from the start, 1 from the cursor and 2 backwards from the end; another base
// changes nothing. Base 0 sets no upper limit, so later reads and writes must check the cursor.
int32_t IBuffer::Seek(int base, int32_t offset)
{
    switch (base) {
    case 0:
        m_Cursor = offset > 0 ? offset : 0;
        m_WrapOffset = 0;
        break;
    case 1: {
        int64_t p = int64_t{m_Cursor} + offset;
        if (m_Type == eBuffer_Wrap && m_Size > 0) {
            // Rounds down for negative positions too: with size 10, cursor 3 and offset -5, p is
            // -2, wraps is -1 and the cursor lands on 8.
            int64_t wraps = p >= 0 ? p / m_Size : -((-p + m_Size - 1) / m_Size);
            p -= wraps * m_Size;
            // Each wrap forward moves the alignment grid by the size, each wrap back undoes it.
            int64_t shift = (wraps % m_Alignment) * (m_Size % m_Alignment);
            // The second modulo keeps the offset from 0 to m_Alignment - 1 after a step back: -2
            // with alignment 4 becomes 2.
            m_WrapOffset = static_cast<int32_t>(((m_WrapOffset + shift) % m_Alignment + m_Alignment) % m_Alignment);
        } else if (m_Type == eBuffer_Wrap) {
            p = 0;
        }
        m_Cursor = p < 0 ? 0 : (p > INT32_MAX ? INT32_MAX : static_cast<int32_t>(p));
        break;
    }
    case 2: {
        int32_t back = offset > 0 ? offset : 0;
        m_Cursor = m_Size - (back < m_Size ? back : m_Size);
        m_WrapOffset = 0;
        break;
    }
    default:
        break;
    }
    return m_Cursor;
}

// Reads without aligning or moving the cursor. A position outside the buffer leaves out as it was,
// but an unknown type sets it to 0.
void IBuffer::Peek(int32_t position, int type, RValue* out)
{
    if (position < 0)
        return;
    if (m_Type == eBuffer_Wrap) {
        if (m_Size <= 0)
            return;
        position %= m_Size;
    }
    if (type == eBuffer_String || type == eBuffer_Text) {
        if (position >= m_Size)
            return;
        ReadTextAt(position, out);
        return;
    }
    int32_t width = BufferDataType_Size(type);
    if (width == 0) {
        SetNumber(out, 0.0);
        return;
    }
    if (m_Type != eBuffer_Wrap && int64_t{position} + width > m_Size)
        return;
    uint8_t bytes[8];
    // The modulo matters only in a wrap buffer, where a value may start near the end and finish at
    // the start.
    for (int32_t i = 0; i < width; ++i)
        bytes[i] = m_pData[(position + i) % m_Size];
    Decode(type, bytes, out);
}

// Never enlarges the buffer, not even a grow buffer: a value that would pass the end is dropped
// whole. The position is used as given, without alignment.
void IBuffer::Poke(int32_t position, int type, const RValue* value)
{
    if (position < 0 || type < 1 || type > 13)
        return;
    if (m_Type == eBuffer_Wrap) {
        if (m_Size <= 0)
            return;
        position %= m_Size;
    }
    uint8_t fixed[8];
    const char* text;
    int32_t width;
    if (!Encode(type, value, fixed, &text, &width))
        return;
    if (m_Type != eBuffer_Wrap && int64_t{position} + width > m_Size)
        return;
    const uint8_t* bytes = text != nullptr ? reinterpret_cast<const uint8_t*>(text) : fixed;
    for (int32_t i = 0; i < width; ++i)
        m_pData[(int64_t{position} + i) % m_Size] = bytes[i];
    NoteWritten(int64_t{position} + width);
}

// Returns the used size, not the new size, so callers compare m_Size to learn whether it worked.
// The old block is freed only after the copy, and a failed allocation leaves everything in place.
int32_t IBuffer::Resize(int32_t newSize)
{
    if (newSize < 0)
        newSize = 0;
    if (int64_t{newSize} + m_Alignment > INT32_MAX)
        return m_UsedSize; // refused before allocating: the buffer stays as it was
    auto* raw = static_cast<uint8_t*>(MM_ALLOC(static_cast<size_t>(newSize) + static_cast<size_t>(m_Alignment), true));
    if (raw == nullptr)
        return m_UsedSize;
    uint8_t* data = AlignUp(raw, m_Alignment);
    // The copy runs between the aligned pointers because the two raw blocks may need different
    // shifts.
    int32_t keep = m_Size < newSize ? m_Size : newSize;
    if (keep > 0)
        memcpy(data, m_pData, static_cast<size_t>(keep));
    if (m_bOwns)
        MM_FREE(m_pRawData);
    m_pRawData = raw;
    m_RawSize = newSize + m_Alignment;
    m_pData = data;
    m_Size = newSize;
    // The new block belongs to the buffer even if the old memory was borrowed; that memory is left
    // to its owner.
    m_bOwns = 1;
    // Shrinking can leave the cursor outside, so it restarts at 0. A write that grows the buffer
    // for at least one byte asks for more than its cursor, so it keeps its place.
    if (m_Cursor >= newSize) {
        m_Cursor = 0;
        m_WrapOffset = 0;
    }
    int32_t used = m_UsedSize > m_Cursor ? m_UsedSize : m_Cursor;
    m_UsedSize = used < newSize ? used : newSize;
    return m_UsedSize;
}

// Returns the bytes written, not the elements, and does not align the cursor. Unlike Write, it may
// store only part of the data in a buffer that neither grows nor wraps.
int32_t IBuffer::WriteBytes(const void* bytes, int32_t count, int32_t elementSize)
{
    int64_t n = int64_t{count} * elementSize;
    if (n <= 0 || bytes == nullptr) {
        NoteWritten(m_Cursor);
        return 0;
    }
    const auto* source = static_cast<const uint8_t*>(bytes);
    if (m_Type == eBuffer_Grow) {
        int64_t start = m_Cursor > 0 ? m_Cursor : 0;
        if (start + n > INT32_MAX)
            return 0;
        // Grows to exactly the size needed, without doubling.
        if (start + n > m_Size)
            Resize(static_cast<int32_t>(start + n));
        if (start + n > m_Size)
            return 0;
        memcpy(m_pData + start, source, static_cast<size_t>(n));
        m_Cursor = static_cast<int32_t>(start + n);
        NoteWritten(m_Cursor);
        return static_cast<int32_t>(n);
    }
    if (m_Size <= 0)
        return 0;
    if (m_Type == eBuffer_Wrap) {
        WrapCursor();
        int64_t done = 0;
        // Each piece runs at most to the end of the buffer. WrapCursor must follow it, or a cursor
        // left at the end would give pieces of 0 bytes and the loop would not finish.
        while (done < n) {
            int64_t piece = m_Size - m_Cursor < n - done ? m_Size - m_Cursor : n - done;
            memcpy(m_pData + m_Cursor, source + done, static_cast<size_t>(piece));
            NoteWritten(int64_t{m_Cursor} + piece);
            done += piece;
            m_Cursor += static_cast<int32_t>(piece);
            WrapCursor();
        }
        return static_cast<int32_t>(n > INT32_MAX ? INT32_MAX : n);
    }
    if (m_Cursor >= m_Size)
        return 0;
    // With size 10 and cursor 7, five bytes are cut to three and 3 is returned.
    int64_t room = m_Size - m_Cursor;
    if (n > room)
        n = room;
    memcpy(m_pData + m_Cursor, source, static_cast<size_t>(n));
    m_Cursor += static_cast<int32_t>(n);
    NoteWritten(m_Cursor);
    return static_cast<int32_t>(n);
}

// Mirrors WriteBytes: a wrap buffer goes round until count is met, repeating its data if asked for
// more than its size, and another buffer stops at m_Size.
int32_t IBuffer::ReadBytes(void* destination, int32_t count, int32_t elementSize)
{
    int64_t n = int64_t{count} * elementSize;
    if (n <= 0 || destination == nullptr || m_Size <= 0)
        return 0;
    auto* out = static_cast<uint8_t*>(destination);
    if (m_Type == eBuffer_Wrap) {
        WrapCursor();
        int64_t done = 0;
        while (done < n) {
            int64_t piece = m_Size - m_Cursor < n - done ? m_Size - m_Cursor : n - done;
            memcpy(out + done, m_pData + m_Cursor, static_cast<size_t>(piece));
            done += piece;
            m_Cursor += static_cast<int32_t>(piece);
            WrapCursor();
        }
        return static_cast<int32_t>(n > INT32_MAX ? INT32_MAX : n);
    }
    int32_t start = m_Cursor > 0 ? m_Cursor : 0;
    if (start >= m_Size)
        return 0;
    if (n > m_Size - start)
        n = m_Size - start;
    memcpy(out, m_pData + start, static_cast<size_t>(n));
    m_Cursor = start + static_cast<int32_t>(n);
    return static_cast<int32_t>(n);
}

// A null text is stored as a single byte 4 and the zero, so it reads back as a text of one
// character. m_Scratch is emptied afterwards so that it does not keep the text alive.
int IBuffer::WriteString(const char* text)
{
    RValue_Free(&m_Scratch);
    RValue_SetString(&m_Scratch, text != nullptr ? text : "\x04");
    int result = Write(eBuffer_String, &m_Scratch);
    RValue_Free(&m_Scratch);
    RValue_SetUndefined(&m_Scratch);
    return result;
}

// Returns a copy the caller must release with MM_FREE, or null when the read failed and left a
// number in m_Scratch instead of a text.
char* IBuffer::ReadString()
{
    Read(eBuffer_String, &m_Scratch);
    char* copy = nullptr;
    if (RValue_Kind(&m_Scratch) == VALUE_STRING) {
        const char* text = RValue_GetString(&m_Scratch);
        size_t length = text != nullptr ? strlen(text) : 0;
        copy = static_cast<char*>(MM_ALLOC(length + 1, false));
        if (length > 0)
            memcpy(copy, text, length);
        copy[length] = '\0';
    }
    RValue_Free(&m_Scratch);
    RValue_SetUndefined(&m_Scratch);
    return copy;
}

// Returns -4 for a type other than U8 and -2 at the end, where the cursor stays put. The cast
// keeps the low 8 bits, so 300 is stored as 44.
int Buffer_Fast::Write(int type, const RValue* value)
{
    if (type != eBuffer_U8)
        return -4;
    if (m_Cursor >= m_Size || m_Cursor < 0)
        return -2;
    m_pData[m_Cursor] = static_cast<uint8_t>(ZqGI32(value, 0));
    NoteWritten(int64_t{m_Cursor} + 1);
    ++m_Cursor;
    return 0;
}

// Gives the byte as a real, where IBuffer::Read gives an int32; on failure out is 0.
int Buffer_Fast::Read(int type, RValue* out)
{
    SetNumber(out, 0.0);
    if (type != eBuffer_U8)
        return -4;
    if (m_Cursor >= m_Size || m_Cursor < 0)
        return -2;
    SetNumber(out, m_pData[m_Cursor++]);
    return 0;
}

// Sets out in every case, unlike IBuffer::Peek, which leaves it alone outside the buffer.
void Buffer_Fast::Peek(int32_t position, int type, RValue* out)
{
    if (type == eBuffer_U8 && position >= 0 && position < m_Size)
        SetNumber(out, m_pData[position]);
    else
        SetNumber(out, 0.0);
}

void Buffer_Fast::Poke(int32_t position, int type, const RValue* value)
{
    if (type != eBuffer_U8 || position < 0 || position >= m_Size)
        return;
    NoteWritten(int64_t{position} + 1);
    m_pData[position] = static_cast<uint8_t>(ZqGI32(value, 0));
}
