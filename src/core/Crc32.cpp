#include "core/Crc32.h"

#include <cstring>

#include <zlib.h>

uint32_t Crc32Buffer(const void* bytes, size_t length)
{
    return Crc32Update(0xFFFFFFFFu, bytes, length);
}

uint32_t Crc32Update(uint32_t crc, const void* bytes, size_t length)
{
    if (bytes == nullptr)
        return crc;
    // zlib inverts the register on the way in and out; the engine's form keeps it as it is.
    return uint32_t(crc32_z(crc ^ 0xFFFFFFFFu, static_cast<const Bytef*>(bytes), length)) ^ 0xFFFFFFFFu;
}

uint32_t Crc32String(const char* text)
{
    if (text == nullptr)
        return 0xFFFFFFFFu;
    return Crc32Buffer(text, std::strlen(text));
}
