#pragma once
// A growable little-endian byte stream. Its byte layout and its hex text are an external format
// (the text form of the ds containers, compressed blocks inside sprite data): keep them exact.
#include <cstddef>
#include <cstdint>

class CStream
{
public:
    // Position 0, size n (n bytes allocated, contents undefined; nothing for 0).
    explicit CStream(int64_t n = 0);
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    void WriteInt32(int32_t v);
    void WriteInt64(int64_t v);
    void WriteDouble(double d);
    // A 32-bit byte length (0 for null), then the bytes without a terminator.
    void WriteString(const char* s);
    // n bytes from p; 0 (nothing written) for n 0 or 2^31 and more, a null p, or no memory.
    int64_t WriteBytes(const void* p, int64_t n);

    // Reads at or past the end give zero and leave the position alone; a value cut short by
    // the end reads its missing bytes as zero.
    int32_t ReadInt32();
    int64_t ReadInt64();
    double ReadDouble();
    // A new terminated text (MM_FREE), or null for the length 0.
    char* ReadString();
    // Copies up to n bytes to p; the count copied.
    int64_t ReadBytes(void* p, int64_t n);

    // origin 0 start, 1 relative, 2 end; another origin leaves the position. The low 32 bits.
    int32_t Seek(int64_t offset, int origin);
    int32_t GetSize() const { return static_cast<int32_t>(m_size); }

    // Upper-case hex text of the bytes before the position (MM_FREE), or null for none.
    void ToHex(char** out) const;
    // Replaces the content with the bytes of the valid leading hex pairs; position 0.
    void FromHex(const char* text);

    // Fields, in the order other code fills them for a borrowed stream.
    bool m_borrowed = false;
    uint64_t m_size = 0;
    int64_t m_position = 0;
    uint8_t* m_data = nullptr;

private:
    // Room for n more bytes at the position; false when the block cannot grow.
    bool Reserve(int64_t n);
    void WriteFixed(const void* bytes, int n);
    // Bytes left from the position (0 when at or past the end).
    int64_t Remaining() const;
    void ReadFixed(void* bytes, int n);
};

// Inflates the zlib block at the source's position, framed by its 32-bit compressed length (a
// length of 0 takes the whole source). A new stream at position 0, or null on failure.
CStream* ZDecompressStream(CStream* source);
