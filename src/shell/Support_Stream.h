#pragma once
// STAND-IN: the runner's growable little-endian byte stream, as far as the ds text form uses it.
// The real one (with borrowed streams, seeking by origin and zlib blocks) comes with the files
// and streams work and replaces this file.

#include <cstdint>

class CStream {
public:
    explicit CStream(int64_t size = 0);
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    void WriteInt32(int32_t v);
    void WriteInt64(int64_t v);
    void WriteDouble(double d);
    void WriteString(const char* s);
    int32_t WriteBytes(const void* p, int64_t n);

    int32_t ReadInt32();
    int64_t ReadInt64();
    double ReadDouble();
    // A new zero-terminated text (memory manager) or null for length 0.
    char* ReadString();
    int32_t ReadBytes(void* p, int64_t n);

    int32_t Seek(int64_t offset, int32_t origin);
    uint32_t GetSize() const { return static_cast<uint32_t>(m_size); }
    // Hex text of the bytes up to the position (memory manager), null when nothing was written.
    void ToHex(char** out) const;
    void FromHex(const char* text);

    bool m_borrowed = false;
    uint64_t m_size = 0;
    int64_t m_position = 0;
    uint8_t* m_pData = nullptr;

private:
    bool Reserve(int64_t n);
    int64_t Remaining() const;
};
