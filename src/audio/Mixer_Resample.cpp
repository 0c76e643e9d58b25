// The mixing functions: each resamples one source format to the device rate with 14-bit
// fixed-point stepping and linear interpolation between neighbouring frames.
#include <cmath>
#include <cstring>

#include "audio/AL_Device.h"
#include "audio/Mixer.h"
#include "audio/Mixer_Cursor.h"

namespace ZqOpenAL {

namespace {

constexpr int64_t kFractionBits = 14;
constexpr uint64_t kFractionMask = (1u << kFractionBits) - 1;
constexpr float kFractionScale = 1.0f / static_cast<float>(1 << kFractionBits);

struct Read8
{
    static float At(const uint8_t* pFrame, int channel) { return (static_cast<int>(pFrame[channel]) - 128) / 128.0f; }
};

struct Read16
{
    static float At(const uint8_t* pFrame, int channel)
    {
        int16_t value;
        std::memcpy(&value, pFrame + channel * 2, sizeof value);
        return value / 32768.0f;
    }
};

struct ReadFloat
{
    static float At(const uint8_t* pFrame, int channel)
    {
        float value;
        std::memcpy(&value, pFrame + channel * 4, sizeof value);
        return value;
    }
};

// The frame after the cursor's, for interpolation: the next of the same buffer; past the last,
// the loop start (looping), the first of the next queued buffer, or the frame itself.
const uint8_t* FollowingFrame(const PlayCursor& cursor, const ALsource* pSource, const uint8_t* pCurrent)
{
    const ALbuffer* pBuffer = cursor.pBuffer;
    if (cursor.offset + 1 < static_cast<uint64_t>(pBuffer->frameCount))
        return pCurrent + pBuffer->frameSize;
    if (pSource->looping != 0) {
        if (pBuffer->loopStart >= 0 && pBuffer->loopStart < pBuffer->frameCount)
            return pBuffer->pData + static_cast<size_t>(pBuffer->loopStart) * pBuffer->frameSize;
        return pCurrent;
    }
    const ALbuffer* pNext = NextQueued(pSource, pBuffer);
    if (pNext != nullptr && pNext->format == pBuffer->format && pNext->loopStart >= 0 &&
        pNext->loopStart < pNext->frameCount)
        return pNext->pData + static_cast<size_t>(pNext->loopStart) * pNext->frameSize;
    return pCurrent;
}

template <typename Reader, int Channels>
int32_t MixSource(float* pScratch, int32_t frames, const ALbuffer* pBuffer, const ALsource* pSource,
                  const ALCdevice_struct* pDevice)
{
    const uint64_t step = static_cast<uint64_t>(AL_SourceStep(pSource, pBuffer, pDevice));
    PlayCursor cursor{pBuffer, pSource->offset, 0};
    uint64_t fraction = pSource->offsetFraction & kFractionMask;
    if (!Cursor_Settle(&cursor, pSource, pBuffer->format))
        return 0;
    for (int32_t k = 0; k < frames; ++k) {
        const uint8_t* pCurrent = cursor.pBuffer->pData + cursor.offset * static_cast<uint64_t>(cursor.pBuffer->frameSize);
        const uint8_t* pFollowing = FollowingFrame(cursor, pSource, pCurrent);
        const float w = static_cast<float>(fraction) * kFractionScale;
        for (int c = 0; c < Channels; ++c)
            pScratch[k * Channels + c] = (1.0f - w) * Reader::At(pCurrent, c) + w * Reader::At(pFollowing, c);
        fraction += step;
        cursor.offset += fraction >> kFractionBits;
        fraction &= kFractionMask;
        if (!Cursor_Settle(&cursor, pSource, pBuffer->format))
            return k + 1;
    }
    return frames;
}

// Indexed by source channels x 5 + bytes per sample.
constexpr MixingFunction kMixingFunctions[15] = {
    nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, MixSource<Read8, 1>, MixSource<Read16, 1>, nullptr, MixSource<ReadFloat, 1>,
    nullptr, MixSource<Read8, 2>, MixSource<Read16, 2>, nullptr, MixSource<ReadFloat, 2>,
};

} // namespace

MixingFunction AL_MixingFunctionFor(int32_t channels, int32_t bytes)
{
    if (channels < 1 || channels > 2 || bytes < 1 || bytes > 4)
        return nullptr;
    return kMixingFunctions[channels * 5 + bytes];
}

int64_t AL_SourceStep(const ALsource* pSource, const ALbuffer* pBuffer, const ALCdevice_struct* pDevice)
{
    if (pDevice->frequency <= 0)
        return 0;
    const double step = static_cast<double>(pSource->pitchFactor) * pSource->pitch * pBuffer->frequency /
                        pDevice->frequency * 16384.0;
    // A doppler factor or pitch gone wild neither runs backwards nor overflows the stepping.
    if (!(step > 0.0))
        return 0;
    return step >= 2147483647.0 ? 2147483647 : static_cast<int64_t>(step);
}

} // namespace ZqOpenAL
