#include "core/Base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int ValueOf(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

std::string Base64_Encode(const void* bytes, size_t length)
{
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    std::string out;
    out.reserve((length + 2) / 3 * 4);
    for (size_t i = 0; i < length; i += 3) {
        uint32_t group = uint32_t(in[i]) << 16;
        if (i + 1 < length)
            group |= uint32_t(in[i + 1]) << 8;
        if (i + 2 < length)
            group |= in[i + 2];
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += i + 1 < length ? kAlphabet[(group >> 6) & 63] : '=';
        out += i + 2 < length ? kAlphabet[group & 63] : '=';
    }
    return out;
}

std::string Base64_Decode(const char* text)
{
    std::string out;
    if (text == nullptr)
        return out;
    uint32_t group = 0;
    int count = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        int v = ValueOf(*p);
        if (v < 0)
            break;
        group = group << 6 | uint32_t(v);
        if (++count == 4) {
            out += static_cast<char>(group >> 16);
            out += static_cast<char>(group >> 8);
            out += static_cast<char>(group);
            group = 0;
            count = 0;
        }
    }
    if (count > 0) {
        group <<= 6 * (4 - count);
        for (int i = 0; i < count - 1; ++i)
            out += static_cast<char>(group >> (16 - 8 * i));
    }
    return out;
}
