#include "core/Crc32.h"

namespace
{

// Table 0 is the byte-wise table; tables 1 to 7 let eight bytes be folded in at once
// (slicing by eight), which gives the same CRC several times faster on long input.
uint32_t g_Crc32Table[8][256];
bool g_Crc32TableBuilt = false;

uint32_t Load32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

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
        g_Crc32Table[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
        for (int k = 1; k < 8; ++k)
            g_Crc32Table[k][i] = (g_Crc32Table[k - 1][i] >> 8) ^ g_Crc32Table[0][g_Crc32Table[k - 1][i] & 0xFFu];
    g_Crc32TableBuilt = true;
}

uint32_t Crc32Buffer(const void* bytes, size_t length)
{
    return Crc32Update(0xFFFFFFFFu, bytes, length);
}

uint32_t Crc32Update(uint32_t crc, const void* bytes, size_t length)
{
    // Built at start-up; building it here too keeps an early caller from reading a zero table.
    if (!g_Crc32TableBuilt)
        Crc32InitTable();
    if (bytes == nullptr)
        return crc;
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    const auto& t = g_Crc32Table;
    for (; length >= 8; length -= 8, p += 8)
    {
        uint32_t one = Load32(p) ^ crc;
        uint32_t two = Load32(p + 4);
        crc = t[7][one & 0xFFu] ^ t[6][(one >> 8) & 0xFFu] ^ t[5][(one >> 16) & 0xFFu] ^ t[4][one >> 24] ^
              t[3][two & 0xFFu] ^ t[2][(two >> 8) & 0xFFu] ^ t[1][(two >> 16) & 0xFFu] ^ t[0][two >> 24];
    }
    for (; length > 0; --length, ++p)
        crc = (crc >> 8) ^ t[0][(crc ^ *p) & 0xFFu];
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
