/*
 * Reads, writes, measures and compares UTF-8 text one code point at a time. UTF8_Decode is the
 * core: the comparisons, the search and the slow path of the length count all move through a text
 * by its cursor, and rely on it staying at the terminator. UTF8_SequenceLength decides how far it
 * steps, while UTF8_EncodedLength does the same for writing. There is no shared state.
 */
#include "vm/UTF8.h"

#include <cstring>
#include <emmintrin.h>

// The four-byte test has to come before the three-byte one, because 0xF0 also has bit 0x20 set. So
// 0xE2 gives 3 and 0xC3 gives 2; a stray continuation byte gives 2 or 3 by the same bit.
int UTF8_SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    if ((lead & 0x20) != 0)
        return 3;
    return 2;
}

uint32_t UTF8_Decode(const char*& cursor)
{
    const auto* p = reinterpret_cast<const unsigned char*>(cursor);
    const unsigned char lead = *p;
    if (lead < 0x80) {
        if (lead != 0)
            ++cursor;
        return lead;
    }
    const int length = UTF8_SequenceLength(lead);
    // The lead byte gives its low 3, 4 or 5 bits and each later byte adds six. For E2 82 AC: 0x2,
    // then 0x82, then 0x20AC.
    uint32_t cp = length == 4 ? (lead & 0x07u) : length == 3 ? (lead & 0x0Fu) : (lead & 0x1Fu);
    for (int i = 1; i < length; ++i) {
        // Checked byte by byte, before anything beyond it is read, so a cut sequence ends on the
        // terminator.
        if (p[i] == 0) {
            cursor += i;
            return UTF8_Replacement;
        }
        cp = (cp << 6) | (p[i] & 0x3Fu);
    }
    cursor += length;
    return cp;
}

// The limits are what 7, 11 and 16 payload bits can hold.
int UTF8_EncodedLength(uint32_t codePoint)
{
    if (codePoint < 0x80)
        return 1;
    if (codePoint < 0x800)
        return 2;
    if (codePoint < 0x10000)
        return 3;
    return 4;
}

// The caller provides the room, up to four bytes. U+20AC takes case 3: 0xE0 | 0x2, 0x80 | 0x02 and
// 0x80 | 0x2C give E2 82 AC.
void UTF8_Encode(char*& cursor, uint32_t codePoint)
{
    auto* p = reinterpret_cast<unsigned char*>(cursor);
    switch (UTF8_EncodedLength(codePoint)) {
    case 1:
        p[0] = static_cast<unsigned char>(codePoint);
        cursor += 1;
        break;
    case 2:
        p[0] = static_cast<unsigned char>(0xC0 | (codePoint >> 6));
        p[1] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
        cursor += 2;
        break;
    case 3:
        p[0] = static_cast<unsigned char>(0xE0 | (codePoint >> 12));
        p[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
        p[2] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
        cursor += 3;
        break;
    default:
        // Values past U+1FFFFF keep only the bits a four-byte sequence can hold.
        p[0] = static_cast<unsigned char>(0xF0 | ((codePoint >> 18) & 0x07));
        p[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 12) & 0x3F));
        p[2] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
        p[3] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
        cursor += 4;
        break;
    }
}

int UTF8_Length(const char* text)
{
    return text != nullptr ? UTF8_LengthBounded(text, std::strlen(text)) : 0;
}

// The byte bound only keeps the wide loads inside the text; the count ends at the terminator,
// which must therefore exist at or before text + bytes. With 100 ASCII bytes, one step of 64 and
// two of 16 leave four for the decoder.
int UTF8_LengthBounded(const char* text, size_t bytes)
{
    // Plain ASCII, most of any text, goes sixteen bytes at a time (each byte a character of its
    // own, none the terminator): texts of megabytes are measured as often as short ones.
    const char* const end = text + bytes;
    const __m128i zero = _mm_setzero_si128();
    int count = 0;
    for (;;) {
        while (end - text >= 64) {
            const auto* p = reinterpret_cast<const __m128i*>(text);
            const __m128i a = _mm_loadu_si128(p), b = _mm_loadu_si128(p + 1);
            const __m128i c = _mm_loadu_si128(p + 2), d = _mm_loadu_si128(p + 3);
            // One test covers 64 bytes: the OR keeps a top bit set in any of the four blocks, and
            // the unsigned minimum is zero wherever one of them has a zero byte.
            const __m128i high = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
            const __m128i least = _mm_min_epu8(_mm_min_epu8(a, b), _mm_min_epu8(c, d));
            if (_mm_movemask_epi8(_mm_or_si128(high, _mm_cmpeq_epi8(least, zero))) != 0)
                break;
            text += 64;
            count += 64;
        }
        while (end - text >= 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
            // The mask collects the top bit of each byte, so it is nonzero for a non-ASCII byte or
            // a terminator.
            if (_mm_movemask_epi8(_mm_or_si128(block, _mm_cmpeq_epi8(block, zero))) != 0)
                break;
            text += 16;
            count += 16;
        }
        if (*text == '\0')
            return count;
        // Takes the one character that stopped the wide loops, or one of the short tail, after
        // which the outer loop tries the wide steps again. The loads are unaligned ones because
        // text can now be at any address.
        UTF8_Decode(text);
        ++count;
    }
}

// With n of 0 or less nothing is read and the texts count as equal. "abc" and "abd" give 0 for n =
// 2 and -1 for n = 3.
int UTF8_CompareN(const char* a, const char* b, int n)
{
    for (int i = 0; i < n; ++i) {
        const uint32_t ca = UTF8_Decode(a);
        const uint32_t cb = UTF8_Decode(b);
        if (ca != cb)
            return int(ca) - int(cb);
        // Both texts ended together, since the code points are equal here.
        if (ca == 0)
            return 0;
    }
    return 0;
}

namespace {

// Letters outside A to Z stay as they are, so U+00C4 and U+00E4 compare as different.
uint32_t FoldAscii(uint32_t c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

} // namespace

int UTF8_CompareNoCase(const char* a, const char* b)
{
    for (;;) {
        const uint32_t ca = FoldAscii(UTF8_Decode(a));
        const uint32_t cb = FoldAscii(UTF8_Decode(b));
        if (ca != cb)
            return int(ca) - int(cb);
        if (ca == 0)
            return 0;
    }
}

// Scans forward and remembers the start of the latest match, so the result points into text
// itself. Searching "a/b/c" for '/' notes offset 1, then returns offset 3. Passing the same value
// twice looks for a single character.
const char* UTF8_FindLastOf(const char* text, uint32_t c1, uint32_t c2)
{
    if (text == nullptr)
        return nullptr;
    const char* found = nullptr;
    while (*text != 0) {
        const char* at = text;
        const uint32_t c = UTF8_Decode(text);
        if (c == c1 || c == c2)
            found = at;
    }
    return found;
}
