#pragma once
// The remote debugger's wire: replies built as little-endian fields in a growable block, and
// requests read field by field without ever reading past their bytes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class DebugReply
{
public:
    void Clear() { m_bytes.clear(); }
    uint32_t Size() const { return uint32_t(m_bytes.size()); }
    size_t Capacity() const { return m_bytes.capacity(); }
    const uint8_t* Data() const { return m_bytes.data(); }

    void U8(uint8_t v) { m_bytes.push_back(v); }
    void U16(uint16_t v) { Raw(&v, 2); }
    void U32(uint32_t v) { Raw(&v, 4); }
    void I32(int32_t v) { Raw(&v, 4); }
    void F32(float v) { Raw(&v, 4); }
    void F64(double v) { Raw(&v, 8); }
    void U64(uint64_t v) { Raw(&v, 8); }
    // A count that includes the terminating zero, the bytes and the zero; a missing text is
    // "<null>".
    void String(const char* text)
    {
        if (text == nullptr)
            text = "<null>";
        const uint32_t count = uint32_t(std::strlen(text)) + 1;
        U32(count);
        Raw(text, count);
    }
    void Raw(const void* bytes, size_t count)
    {
        const auto* p = static_cast<const uint8_t*>(bytes);
        m_bytes.insert(m_bytes.end(), p, p + count);
    }
    // A count written as 0 now and patched once its entries are written.
    uint32_t Placeholder()
    {
        U32(0);
        return Size() - 4;
    }
    void Patch(uint32_t at, uint32_t v) { std::memcpy(m_bytes.data() + at, &v, 4); }

private:
    std::vector<uint8_t> m_bytes;
};

class DebugRequest
{
public:
    DebugRequest(const uint8_t* bytes, uint32_t length) : m_bytes(bytes), m_length(length) {}

    bool Failed() const { return m_failed; }
    uint32_t Position() const { return m_at; }
    void Seek(uint32_t at) { m_at = at <= m_length ? at : (m_failed = true, m_length); }
    uint32_t U32() { return Take<uint32_t>(); }
    int32_t I32() { return Take<int32_t>(); }
    uint64_t U64() { return Take<uint64_t>(); }
    double F64() { return Take<double>(); }
    // A uint32 count and that many bytes, pointing into the request (null when they run past it).
    const uint8_t* Bytes(uint32_t* count)
    {
        *count = U32();
        const uint8_t* at = Skip(*count);
        if (at == nullptr)
            *count = 0;
        return at;
    }
    // A byte block as a text: its bytes up to the first zero ("" when they run past the request).
    // Bytes(&count) and count passed to one call may be read in either order, the count first.
    std::string Text()
    {
        uint32_t count = 0;
        const auto* bytes = reinterpret_cast<const char*>(Bytes(&count));
        return bytes != nullptr ? std::string(bytes, strnlen(bytes, count)) : std::string();
    }
    const uint8_t* Skip(uint32_t count)
    {
        if (m_failed || count > m_length - m_at) {
            m_failed = true;
            return nullptr;
        }
        const uint8_t* at = m_bytes + m_at;
        m_at += count;
        return at;
    }

private:
    template <class T> T Take()
    {
        T v{};
        if (const uint8_t* at = Skip(sizeof(T)))
            std::memcpy(&v, at, sizeof(T));
        return v;
    }

    const uint8_t* m_bytes;
    uint32_t m_length;
    uint32_t m_at = 0;
    bool m_failed = false;
};
