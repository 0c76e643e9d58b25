#include "core/Crc32.h"

namespace
{

uint32_t g_Crc32Table[256];
bool g_Crc32TableBuilt = false;

} // namespace

void Crc32InitTable()
{
    if (g_Crc32TableBuilt)
        return;
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t c = i;
        for (int round = 0; round < 8; ++round)
            c = (c & 1u) != 0 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        g_Crc32Table[i] = c;
    }
    g_Crc32TableBuilt = true;
}

uint32_t Crc32Buffer(const void* bytes, size_t length)
{
    // Built at start-up; building it here too keeps an early caller from reading a zero table.
    if (!g_Crc32TableBuilt)
        Crc32InitTable();
    uint32_t crc = 0xFFFFFFFFu;
    if (bytes == nullptr)
        return crc;
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    for (size_t n = 0; n < length; ++n)
        crc = (crc >> 8) ^ g_Crc32Table[(crc ^ p[n]) & 0xFFu];
    return crc;
}

uint32_t Crc32String(const char* text)
{
    if (text == nullptr)
        return 0xFFFFFFFFu;
    size_t length = 0;
    while (text[length] != '\0')
        ++length;
    return Crc32Buffer(text, length);
}
