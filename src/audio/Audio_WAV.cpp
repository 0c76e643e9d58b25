// Reading WAV files. Every read is checked against the bytes that remain, so a truncated or
// damaged file only ever yields buffer 0; the loader prints nothing, its caller decides.
#include "audio/Audio_WAV.h"

#include "audio/AL_Api.h"
#include "core/Little_Endian.h"

#include <cstring>

using namespace ZqOpenAL;

namespace {

// Walks the chunks of a WAV image with a bounded cursor until it meets the sample data, then makes
// a mixer buffer over it. The format chunk has to come before the data chunk, because its
// channels, rate and bits choose the mixer format. Unknown chunks are skipped, and a failure at
// any step gives 0.
constexpr uint16_t kFormatPCM = 1;
// The fields ReadFmt reads add up to this: 2 + 2 + 4 + 4 + 2 + 2 bytes.
constexpr uint32_t kFmtMinimum = 16;

// The read cursor: the next byte and how many remain.
struct WavCursor
{
    const uint8_t* p;
    uint32_t left;

    bool Skip(uint32_t n)
    {
        // Comparing before subtracting keeps the remaining count from wrapping, however large a
        // size the file claims.
        if (n > left)
            return false;
        p += n;
        left -= n;
        return true;
    }
    bool Tag(char (&out)[4])
    {
        if (left < 4)
            return false;
        std::memcpy(out, p, 4);
        return Skip(4);
    }
    bool U32(uint32_t& out)
    {
        if (left < 4)
            return false;
        out = ReadU32LE(p);
        return Skip(4);
    }
    bool U16(uint16_t& out)
    {
        if (left < 2)
            return false;
        // Low byte first: 0x44 then 0xAC gives 0xAC44, or 44100.
        out = uint16_t(p[0] | p[1] << 8);
        return Skip(2);
    }
};

struct WavFormat
{
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;
};

bool ReadFmt(WavCursor& in, uint32_t size, WavFormat& fmt)
{
    uint16_t audioFormat = 0, blockAlign = 0;
    uint32_t byteRate = 0;
    if (size < kFmtMinimum || !in.U16(audioFormat) || audioFormat != kFormatPCM || !in.U16(fmt.channels) ||
        !in.U32(fmt.rate) || !in.U32(byteRate) || !in.U16(blockAlign) || !in.U16(fmt.bits))
        return false;
    // A longer chunk is passed over to its end; a size of 18 skips 2 more bytes.
    return in.Skip(size - kFmtMinimum);
}

int32_t MixerFormat(const WavFormat& fmt)
{
    if (fmt.channels == 1 && fmt.bits == 8)
        return AL_FORMAT_MONO8;
    if (fmt.channels == 1 && fmt.bits == 16)
        return AL_FORMAT_MONO16;
    if (fmt.channels == 2 && fmt.bits == 8)
        return AL_FORMAT_STEREO8;
    if (fmt.channels == 2 && fmt.bits == 16)
        return AL_FORMAT_STEREO16;
    return 0;
}

int32_t MakeBuffer(const WavFormat& fmt, const uint8_t* pData, uint32_t size)
{
    const int32_t format = MixerFormat(fmt);
    // The mixer takes size and rate as signed 32-bit values, so larger ones are refused before the
    // casts.
    if (format == 0 || size > uint32_t(INT32_MAX) || fmt.rate > uint32_t(INT32_MAX))
        return 0;
    int32_t buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR)
        return 0;
    alBufferData(buffer, format, pData, int32_t(size), int32_t(fmt.rate));
    if (alGetError() != AL_NO_ERROR) {
        // The buffer already exists when filling it fails, so it is deleted here.
        alDeleteBuffers(1, &buffer);
        return 0;
    }
    return buffer;
}

} // namespace

int32_t Audio_LoadWAV(const uint8_t* pBytes, uint32_t size)
{
    if (pBytes == nullptr)
        return 0;
    WavCursor in{pBytes, size};
    char tag[4];
    uint32_t riffSize = 0;
    // The RIFF size is read just to move past it; the bytes actually held set the limit.
    if (!in.Tag(tag) || std::memcmp(tag, "RIFF", 4) != 0 || !in.U32(riffSize) || !in.Tag(tag) ||
        std::memcmp(tag, "WAVE", 4) != 0)
        return 0;

    WavFormat fmt;
    bool haveFmt = false;
    for (;;) {
        uint32_t chunkSize = 0;
        if (!in.Tag(tag) || !in.U32(chunkSize))
            return 0;
        if (std::memcmp(tag, "fmt ", 4) == 0) {
            if (!ReadFmt(in, chunkSize, fmt))
                return 0;
            haveFmt = true;
        } else if (std::memcmp(tag, "data", 4) == 0) {
            // Data cut short is refused, not played in part.
            if (!haveFmt || chunkSize > in.left)
                return 0;
            return MakeBuffer(fmt, in.p, chunkSize);
        } else if (!in.Skip(chunkSize)) {
            return 0;
        }
        // Chunks are padded to even length: one of 5 bytes is followed by a pad byte, so the next
        // starts 6 bytes on.
        if ((chunkSize & 1) != 0 && !in.Skip(1))
            return 0;
    }
}
