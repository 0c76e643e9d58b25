// The capture converter: mono 16-bit passes as it is; float packets are stepped through at the
// ratio of their rate to 16000 Hz and scaled to 16 bits.
#include "audio/AL_Capture_Convert.h"

#include <algorithm>
#include <cstring>

namespace ZqOpenAL {

namespace {

// Turns captured packets into 16-bit mono samples by walking them with a read position whose low
// 14 bits are a fraction of a frame. The frame limit and the conversion loop both take their step
// from here, and they must agree: the limit decides how many frames a caller may hand over, and
// the loop relies on it to fit the result in the block. At 48000 Hz the step is 49152, so every
// third frame is kept.
int64_t ResampleStep(int32_t rate)
{
    const int64_t step = static_cast<int64_t>(static_cast<double>(rate) / AL_CAPTURE_RATE * 16384.0);
    // A rate of 0 would give a step of 0, and the conversion loop would never move on.
    return std::max<int64_t>(step, 1);
}

int16_t ToSample(float scaled)
{
    // Only NaN differs from itself. The clamp would let it through, and casting it to an integer
    // is undefined.
    if (!(scaled == scaled))
        return 0;
    return static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

float FloatAt(const uint8_t* pPacket, int64_t index)
{
    float value;
    // Packet bytes carry no promise of float alignment, so the value is copied out rather than
    // read through a cast pointer.
    std::memcpy(&value, pPacket + index * 4, sizeof value);
    return value;
}

} // namespace

bool AL_CaptureFormatHandled(const CaptureFormat& format)
{
    return (format.channels == 1 && format.bits == 16 && !format.isFloat) ||
           (format.isFloat && format.bits == 32 && (format.channels == 1 || format.channels == 2));
}

int32_t AL_CapturePacketFrameLimit(const CaptureFormat& format)
{
    const int32_t frameBytes = std::max(1, format.channels * format.bits / 8);
    int64_t limit = std::min(AL_CAPTURE_SCRATCH_BYTES / frameBytes, AL_CAPTURE_BLOCK_SAMPLES);
    // n frames resample into ceil(n x 16384 / step) samples.
    if (format.isFloat && AL_CaptureFormatHandled(format))
        limit = std::min<int64_t>(AL_CAPTURE_SCRATCH_BYTES / frameBytes,
                                  AL_CAPTURE_BLOCK_SAMPLES * ResampleStep(format.rate) / 16384);
    // Mono float at 8000 Hz has step 8192: the scratch block holds 2048 frames, but 2048 x 8192 /
    // 16384 allows 1024, which become 2048 samples. A tiny step can round the limit to 0, hence
    // the floor of 1.
    return static_cast<int32_t>(std::max<int64_t>(limit, 1));
}

int32_t AL_ConvertCapturePacket(const uint8_t* pPacket, int32_t frames, const CaptureFormat& format, int16_t* pOut,
                                int32_t capacity)
{
    if (frames <= 0 || capacity <= 0)
        return 0;
    if (!AL_CaptureFormatHandled(format)) {
        const int32_t count = std::min(frames, capacity);
        std::fill(pOut, pOut + count, int16_t{0});
        return count;
    }
    if (!format.isFloat) {
        const int32_t count = std::min(frames, capacity);
        std::memcpy(pOut, pPacket, static_cast<size_t>(count) * 2);
        return count;
    }
    const int64_t step = ResampleStep(format.rate);
    int32_t count = 0;
    for (int64_t position = 0; (position >> 14) < frames && count < capacity; position += step) {
        const int64_t frame = position >> 14;
        float value;
        if (format.channels == 2)
            value = (FloatAt(pPacket, frame * 2) * 32767.0f + FloatAt(pPacket, frame * 2 + 1) * 32767.0f) * 0.5f;
        else
            value = FloatAt(pPacket, frame) * 32767.0f;
        pOut[count++] = ToSample(value);
    }
    return count;
}

} // namespace ZqOpenAL
