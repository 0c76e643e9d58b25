// STAND-IN: the stream as far as the ds text form uses it (no zlib blocks: ZDecompressStream
// always fails here); the files and streams work brings the real one.
#include "shell/Support_Stream.h"

#include <algorithm>
#include <cstring>

#include "core/Memory_Manager.h"

// m_size counts the bytes allocated, not the bytes written; m_position marks how far writing has
// come. A size of 0 or less allocates nothing, and the first write then gets its buffer through
// Reserve.
CStream::CStream(int64_t size)
{
    if (size > 0) {
        m_data = static_cast<uint8_t*>(MM_ALLOC(size_t(size), false));
        m_size = uint64_t(size);
    }
}

// A borrowed buffer belongs to someone else, so it is only let go of here, not freed.
CStream::~CStream()
{
    if (!m_borrowed)
        MM_FREE(m_data);
    m_data = nullptr;
    m_size = 0;
}

// Makes room for n bytes at the position. Doubling keeps a run of small writes from reallocating
// every time, and the second term covers a write larger than that: size 8, position 8 and n 4 give
// 16, while size 0 and n 4 give 4. On failure m_size keeps its old value.
bool CStream::Reserve(int64_t n)
{
    if (int64_t(m_size) - m_position >= n)
        return true;
    int64_t capacity = std::max<int64_t>(int64_t(m_size) * 2, m_position + n);
    if (!MM_REALLOC_INTO(&m_data, size_t(capacity)))
        return false;
    m_size = uint64_t(capacity);
    return true;
}

// Seek can put the position past the end; that counts as nothing left, not as a negative amount.
int64_t CStream::Remaining() const { return m_position >= int64_t(m_size) ? 0 : int64_t(m_size) - m_position; }

// Writes everything or nothing. A refused or failed write returns 0 and leaves the position where
// it was.
int64_t CStream::WriteBytes(const void* p, int64_t n)
{
    if (n <= 0 || n >= (int64_t(1) << 31) || !p || !Reserve(n))
        return 0;
    std::memcpy(m_data + m_position, p, size_t(n));
    m_position += n;
    return n;
}

// Copies the value's bytes as they lie in memory, so the stored byte order is that of the machine.
void CStream::WriteFixed(const void* bytes, int n) { WriteBytes(bytes, n); }
void CStream::WriteInt32(int32_t v) { WriteFixed(&v, 4); }
void CStream::WriteInt64(int64_t v) { WriteFixed(&v, 8); }
void CStream::WriteDouble(double d) { WriteFixed(&d, 8); }

// A 32-bit length, then the characters without a terminating zero: "abc" takes 4 + 3 = 7 bytes.
// Null is stored like an empty text, as length 0, and WriteBytes turns away the zero count before
// it would touch the pointer.
void CStream::WriteString(const char* s)
{
    int32_t n = s ? int32_t(std::strlen(s)) : 0;
    WriteInt32(n);
    WriteBytes(s, n);
}

// May read less than asked for: with 3 bytes left, a request for 8 copies 3 and returns 3.
int64_t CStream::ReadBytes(void* p, int64_t n)
{
    int64_t count = std::min(n, Remaining());
    if (!p || count <= 0)
        return 0;
    std::memcpy(p, m_data + m_position, size_t(count));
    m_position += count;
    return count;
}

void CStream::ReadFixed(void* bytes, int n) { ReadBytes(bytes, n); }

int32_t CStream::ReadInt32()
{
    // The zero matters at the end of the data, where ReadFixed may fill only some of the bytes or
    // none; the others then stay 0.
    int32_t v = 0;
    ReadFixed(&v, 4);
    return v;
}

int64_t CStream::ReadInt64()
{
    int64_t v = 0;
    ReadFixed(&v, 8);
    return v;
}

double CStream::ReadDouble()
{
    double d = 0;
    ReadFixed(&d, 8);
    return d;
}

// The caller owns the returned text and must give it back to the memory manager.
char* CStream::ReadString()
{
    int32_t length = ReadInt32();
    if (length <= 0)
        return nullptr;
    // The stored length is not taken at its word: a length of 10 with 4 bytes left gives a text of
    // 4 characters, which also bounds the allocation.
    int64_t n = std::min<int64_t>(length, Remaining());
    auto* text = static_cast<char*>(MM_ALLOC(size_t(n) + 1, true));
    ReadBytes(text, n);
    return text;
}

// Origin 0 counts from the start, 1 from the current position and 2 from the end of the allocated
// bytes; another origin leaves the position unchanged. The result is the new position cut to 32
// bits.
int32_t CStream::Seek(int64_t offset, int origin)
{
    if (origin == 0)
        m_position = offset;
    else if (origin == 1)
        m_position += offset;
    else if (origin == 2)
        m_position = int64_t(m_size) + offset;
    return int32_t(m_position);
}

// Covers the bytes from the start up to the position, so call it with the position still at the
// end of what was written; after a seek back to 0 it gives null. The caller owns the text.
void CStream::ToHex(char** out) const
{
    *out = nullptr;
    if (m_position <= 0)
        return;
    static const char digits[] = "0123456789ABCDEF";
    auto* text = static_cast<char*>(MM_ALLOC(size_t(m_position) * 2 + 1, true));
    for (int64_t i = 0; i < m_position; ++i) {
        // High half first, so the byte 0x3F becomes "3F", the order FromHex expects.
        text[2 * i] = digits[m_data[i] >> 4];
        text[2 * i + 1] = digits[m_data[i] & 15];
    }
    *out = text;
}

namespace {
// The value 0 to 15 of a hex digit in either case, or -1 for another character.
int Nibble(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
} // namespace

// Replaces the contents with the decoded bytes and rewinds to the start for reading. Null or empty
// text leaves the stream as it was, whereas text that does not begin with a hex pair empties it.
void CStream::FromHex(const char* text)
{
    if (!text || !*text)
        return;
    size_t pairs = 0;
    // Counts whole pairs first so that the buffer can be allocated at its exact size. Counting
    // stops at the first character that is not a hex digit, and an odd last digit is dropped:
    // "3F0G" and "3F0" both give one byte. Testing the first character of a pair before the second
    // keeps the scan from passing the terminator.
    while (text[2 * pairs] && text[2 * pairs + 1] && Nibble(text[2 * pairs]) >= 0 && Nibble(text[2 * pairs + 1]) >= 0)
        ++pairs;
    if (!m_borrowed)
        MM_FREE(m_data);
    // The buffer allocated next belongs to this stream, so the destructor has to free it even if
    // the earlier one was borrowed.
    m_borrowed = false;
    m_data = pairs ? static_cast<uint8_t*>(MM_ALLOC(pairs, false)) : nullptr;
    for (size_t i = 0; i < pairs; ++i)
        m_data[i] = uint8_t(Nibble(text[2 * i]) << 4 | Nibble(text[2 * i + 1]));
    m_size = pairs;
    m_position = 0;
}

CStream* ZDecompressStream(CStream*) { return nullptr; }
