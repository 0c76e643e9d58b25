#pragma once
// The little-endian byte form of saved rollback states: a growing writer and a bounded reader.
// A state is saved every frame, so both work on plain memory without per-value dispatch.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

static_assert(std::endian::native == std::endian::little, "saved states are copied as little-endian words");

class RollbackWriteBuffer
{
public:
    explicit RollbackWriteBuffer(size_t expected = 128) { m_bytes.reserve(expected); }

    template <class T> void Put(T value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        const size_t at = m_bytes.size();
        m_bytes.resize(at + sizeof(T));
        std::memcpy(m_bytes.data() + at, &value, sizeof(T));
    }
    // Patches a value written earlier at a byte position.
    template <class T> void PutAt(size_t at, T value) { std::memcpy(m_bytes.data() + at, &value, sizeof(T)); }
    void PutBytes(const void* bytes, size_t count)
    {
        if (count == 0)
            return;
        const auto* p = static_cast<const uint8_t*>(bytes);
        m_bytes.insert(m_bytes.end(), p, p + count);
    }
    // The text's bytes and one zero byte.
    void PutString(std::string_view text)
    {
        PutBytes(text.data(), text.size());
        m_bytes.push_back(0);
    }

    size_t Size() const { return m_bytes.size(); }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

class RollbackReadBuffer
{
public:
    RollbackReadBuffer(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {}

    // False, leaving value untouched, when the bytes run out.
    template <class T> bool Get(T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        if (m_size - m_pos < sizeof(T))
            return false;
        std::memcpy(&value, m_bytes + m_pos, sizeof(T));
        m_pos += sizeof(T);
        return true;
    }
    bool GetBytes(void* out, size_t count)
    {
        if (count == 0)
            return true;
        if (m_size - m_pos < count)
            return false;
        std::memcpy(out, m_bytes + m_pos, count);
        m_pos += count;
        return true;
    }
    // A zero-terminated text; false when no zero byte is left.
    bool GetString(std::string_view& text)
    {
        const void* end = std::memchr(m_bytes + m_pos, 0, m_size - m_pos);
        if (end == nullptr)
            return false;
        const size_t length = size_t(static_cast<const uint8_t*>(end) - (m_bytes + m_pos));
        text = std::string_view(reinterpret_cast<const char*>(m_bytes + m_pos), length);
        m_pos += length + 1;
        return true;
    }

    size_t Position() const { return m_pos; }
    size_t Size() const { return m_size; }

private:
    const uint8_t* m_bytes;
    size_t m_size;
    size_t m_pos = 0;
};
