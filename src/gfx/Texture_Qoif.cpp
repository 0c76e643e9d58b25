/*
 * Turns a compressed image blob into RGBA bytes. A twelve-byte header carries a tag, two 16-bit
 * sides and a 32-bit word; under the tag "2zoq" that word is the unpacked length, and a bzip2
 * stream follows that holds a complete "fioq" blob, while a plain "fioq" blob is decoded where it
 * lies. Either way one chunk decoder produces the pixels, carrying the previous pixel and a table
 * of 64 earlier ones along. The caller gets a new buffer, or null.
 */
#include "gfx/Image_Decode.h"

#include "core/Memory_Manager.h"

#include <bzlib.h>

#include <cstring>

namespace {

constexpr uint32_t kHeaderSize = 12;
// The longest chunk is a literal of five bytes, so a stream never needs more per pixel.
constexpr uint64_t kMaxChunkBytesPerPixel = 5;

// Built byte by byte, so p needs no alignment and the host's byte order does not matter.
uint16_t ReadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ReadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Sign-extends the low `bits` bits of value.
int Signed(uint32_t value, int bits)
{
    // For five bits the mask is 31: 15 stays 15, while 16 has its top bit set and becomes 16 - 32
    // = -16. Higher bits are masked off, so callers may pass tag bits along with the value.
    const uint32_t mask = (1u << bits) - 1u;
    value &= mask;
    return (value & (1u << (bits - 1))) ? static_cast<int>(value) - static_cast<int>(mask + 1) : static_cast<int>(value);
}

struct Pixel
{
    // Member order is the output's byte order, because whole pixels are copied with memcpy.
    uint8_t r, g, b, a;
};

int IndexOf(const Pixel& p)
{
    return (p.r ^ p.g ^ p.b ^ p.a) & 63;
}

// Decodes the chunk stream into out (count pixels). False when the stream ends before the last
// pixel.
bool DecodeStream(const uint8_t* stream, size_t length, uint8_t* out, uint64_t count)
{
    Pixel index[64];
    std::memset(index, 0, sizeof index);
    // The starting pixel is opaque black but the table starts as zeros, so an index chunk naming
    // an unfilled slot yields transparent black.
    Pixel p{0, 0, 0, 255};
    size_t pos = 0;
    uint64_t emitted = 0;
    while (emitted < count) {
        if (pos >= length)
            return false;
        const uint8_t t = stream[pos++];
        uint64_t run = 1;
        bool store = true;
        if ((t & 0xC0) == 0x00) {
            p = index[t & 63];
            store = false;
        } else if ((t & 0xE0) == 0x40) {
            run = (t & 31u) + 1u;
            // A run leaves the table alone: one that opens the stream does not put opaque black
            // into its slot, 63.
            store = false;
        } else if ((t & 0xE0) == 0x60) {
            if (pos >= length)
                return false;
            // Thirteen bits plus 33 carry on where the short form's 1 to 32 stops: 33 to 8224
            // pixels.
            run = ((static_cast<uint64_t>(t & 31u) << 8) | stream[pos++]) + 33u;
            store = false;
        } else if ((t & 0xC0) == 0x80) {
            // Steps of -2 to 1 per channel; the cast wraps modulo 256, so 0 minus 1 gives 255.
            p.r = static_cast<uint8_t>(p.r + Signed(t >> 4, 2));
            p.g = static_cast<uint8_t>(p.g + Signed(t >> 2, 2));
            p.b = static_cast<uint8_t>(p.b + Signed(t, 2));
        } else if ((t & 0xE0) == 0xC0) {
            if (pos >= length)
                return false;
            const uint8_t b2 = stream[pos++];
            p.r = static_cast<uint8_t>(p.r + Signed(t, 5));
            p.g = static_cast<uint8_t>(p.g + Signed(b2 >> 4, 4));
            p.b = static_cast<uint8_t>(p.b + Signed(b2, 4));
        } else if ((t & 0xF0) == 0xE0) {
            if (length - pos < 2)
                return false;
            // The low 20 bits of w hold five per channel, red first; red takes the tag byte's low
            // four bits and the next byte's top bit.
            const uint32_t w = (static_cast<uint32_t>(t) << 16) | (static_cast<uint32_t>(stream[pos]) << 8) | stream[pos + 1];
            pos += 2;
            p.r = static_cast<uint8_t>(p.r + Signed(w >> 15, 5));
            p.g = static_cast<uint8_t>(p.g + Signed(w >> 10, 5));
            p.b = static_cast<uint8_t>(p.b + Signed(w >> 5, 5));
            p.a = static_cast<uint8_t>(p.a + Signed(w, 5));
        } else {
            uint8_t* channels[4] = {&p.r, &p.g, &p.b, &p.a};
            for (int bit = 3, c = 0; bit >= 0; --bit, ++c) {
                // 0xF9 has bits 3 and 0 set: new red and alpha bytes follow, while green and blue
                // keep their values.
                if (t & (1u << bit)) {
                    if (pos >= length)
                        return false;
                    *channels[c] = stream[pos++];
                }
            }
        }
        if (store)
            index[IndexOf(p)] = p;
        // A run that would pass the last pixel is clipped to it.
        if (run > count - emitted)
            run = count - emitted;
        for (uint64_t i = 0; i < run; ++i, ++emitted)
            std::memcpy(out + emitted * 4, &p, 4);
    }
    return true;
}

} // namespace

bool Texture_GetQoifSize(const uint8_t* blob, uint32_t size, int* width, int* height)
{
    // The tag is not looked at, so the caller must already know the format.
    if (blob == nullptr || size < 8)
        return false;
    *width = ReadU16(blob + 4);
    *height = ReadU16(blob + 6);
    return true;
}

uint8_t* Texture_DecodeQoif(const uint8_t* blob, uint32_t size, int* width, int* height)
{
    if (blob == nullptr || size < kHeaderSize)
        return nullptr;
    const bool packed = std::memcmp(blob, "2zoq", 4) == 0;
    if (!packed && std::memcmp(blob, "fioq", 4) != 0)
        return nullptr;
    const int outerWidth = ReadU16(blob + 4);
    const int outerHeight = ReadU16(blob + 6);
    if (outerWidth == 0 || outerHeight == 0 || outerWidth > IMAGE_MAX_SIDE || outerHeight > IMAGE_MAX_SIDE)
        return nullptr;
    const uint64_t pixels = static_cast<uint64_t>(outerWidth) * static_cast<uint64_t>(outerHeight);
    uint8_t* out = static_cast<uint8_t*>(MM_ALLOC(pixels * 4, true));
    if (out == nullptr)
        return nullptr;

    const uint8_t* inner = blob;
    uint32_t innerSize = size;
    uint8_t* unpacked = nullptr;
    if (packed) {
        // The declared length sizes the buffer; one larger than any stream for this image could
        // need is damaged, and is refused before anything that large is allocated.
        const uint32_t declared = ReadU32(blob + 8);
        if (declared < kHeaderSize || declared > kHeaderSize + pixels * kMaxChunkBytesPerPixel) {
            MM_FREE(out);
            return nullptr;
        }
        unpacked = static_cast<uint8_t*>(MM_ALLOC(declared, false));
        // Goes in as the buffer's capacity and comes back as the bytes written, which may be
        // fewer.
        unsigned int produced = declared;
        if (unpacked == nullptr ||
            BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(unpacked), &produced,
                                       const_cast<char*>(reinterpret_cast<const char*>(blob + kHeaderSize)),
                                       size - kHeaderSize, 1, 0) != BZ_OK ||
            produced < kHeaderSize) {
            MM_FREE(unpacked);
            MM_FREE(out);
            return nullptr;
        }
        inner = unpacked;
        innerSize = produced;
    }

    const int innerWidth = ReadU16(inner + 4);
    const int innerHeight = ReadU16(inner + 6);
    // The outer header sized the output: an inner image of another size does not fit it.
    const bool ok = std::memcmp(inner, "fioq", 4) == 0 && innerWidth == outerWidth && innerHeight == outerHeight &&
                    DecodeStream(inner + kHeaderSize, innerSize - kHeaderSize, out, pixels);
    MM_FREE(unpacked);
    if (!ok) {
        MM_FREE(out);
        return nullptr;
    }
    *width = innerWidth;
    *height = innerHeight;
    return out;
}
