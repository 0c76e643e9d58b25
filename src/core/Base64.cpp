/*
 * Converts bytes to Base64 text and back, into caller buffers or as std::string. Encoding turns
 * each 3 bytes into 4 characters, padding with "="; decoding gathers 6-bit values into 24-bit
 * groups and stops at the first character outside the alphabet, "=" included. The string versions
 * size a temporary buffer and run the buffer versions on it.
 */
#include "core/Base64.h"

#include <cstring>
#include <vector>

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

// out needs (count + 2) / 3 * 4 + 1 characters. The single byte 77 makes the group 0x4D0000 and
// comes out as "TQ==".
void Base64_Encode(const void* bytes, int32_t count, char* out)
{
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    for (int32_t i = 0; i < count; i += 3) {
        uint32_t group = uint32_t(in[i]) << 16;
        if (i + 1 < count)
            group |= uint32_t(in[i + 1]) << 8;
        if (i + 2 < count)
            group |= in[i + 2];
        *out++ = kAlphabet[(group >> 18) & 63];
        *out++ = kAlphabet[(group >> 12) & 63];
        *out++ = i + 1 < count ? kAlphabet[(group >> 6) & 63] : '=';
        *out++ = i + 2 < count ? kAlphabet[group & 63] : '=';
    }
    *out = '\0';
}

// Counts 3 bytes for each group before the last and examines just the last: "TWE=" has none before
// it and two valid characters after its first, so 2. Null or empty text answers -3.
int32_t Base64_DecodedLength(const char* text)
{
    int64_t length = text != nullptr ? static_cast<int64_t>(std::strlen(text)) : 0;
    int64_t rounded = (length + 3) / 4 * 4;
    int64_t whole = rounded - 4;
    int64_t result = whole >= 0 ? 3 * whole / 4 : -3;
    if (whole >= 0)
        for (int64_t i = rounded - 3; i < length && ValueOf(text[i]) >= 0; ++i)
            ++result;
    return static_cast<int32_t>(result);
}

int32_t Base64_Decode(const char* text, uint8_t* out, int32_t outSize, bool terminate)
{
    // One byte is held back for the terminator; bytes beyond room are dropped and not counted.
    int32_t room = terminate ? outSize - 1 : outSize;
    int32_t written = 0;
    auto put = [&](uint32_t byte) {
        if (written < room)
            out[written++] = static_cast<uint8_t>(byte);
    };
    uint32_t group = 0;
    int count = 0;
    for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
        int v = ValueOf(*p);
        if (v < 0)
            break;
        group = group << 6 | uint32_t(v);
        if (++count == 4) {
            put(group >> 16);
            put(group >> 8);
            put(group);
            group = 0;
            count = 0;
        }
    }
    // Two left-over characters carry 1 byte and three carry 2; a single one yields nothing. The
    // shift aligns them as in a full group.
    if (count > 0) {
        group <<= 6 * (4 - count);
        for (int i = 0; i < count - 1; ++i)
            put(group >> (16 - 8 * i));
    }
    if (terminate && outSize > 0)
        out[written] = 0;
    return written;
}

std::string Base64_EncodeText(const void* bytes, size_t length)
{
    std::vector<char> out((length + 2) / 3 * 4 + 1);
    Base64_Encode(bytes, static_cast<int32_t>(length), out.data());
    return out.data();
}

std::string Base64_DecodeText(const char* text)
{
    size_t length = text != nullptr ? std::strlen(text) : 0;
    std::vector<uint8_t> out(length * 3 / 4 + 4);
    int32_t written = Base64_Decode(text, out.data(), static_cast<int32_t>(out.size()), true);
    // Building from the count keeps zero bytes in the decoded data.
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(written));
}
