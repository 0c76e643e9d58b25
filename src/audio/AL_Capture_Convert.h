#pragma once
// Recorded packets become 16-bit mono samples at 16000 Hz.
#include <cstdint>

namespace ZqOpenAL {

constexpr int32_t AL_CAPTURE_RATE = 16000;
constexpr int32_t AL_CAPTURE_SCRATCH_BYTES = 8192;      // one packet as delivered
constexpr int32_t AL_CAPTURE_BLOCK_SAMPLES = 2048;      // one converted packet

struct CaptureFormat
{
    int32_t rate;
    int32_t channels;
    int32_t bits;
    bool isFloat;
};

// Whether the converter knows the format: mono 16-bit, or mono or stereo 32-bit float.
bool AL_CaptureFormatHandled(const CaptureFormat& format);
// The most frames one packet may hold so that it fits the scratch block and converts into at
// most AL_CAPTURE_BLOCK_SAMPLES samples: nothing is then cut or dropped.
int32_t AL_CapturePacketFrameLimit(const CaptureFormat& format);
// Converts frames of one packet; float packets are resampled to 16000 Hz in 14-bit fixed-point
// steps, stereo as the mean of its channels. A format the converter does not know gives frames
// samples of silence. Answers the number of samples written (at most capacity).
int32_t AL_ConvertCapturePacket(const uint8_t* pPacket, int32_t frames, const CaptureFormat& format, int16_t* pOut,
                                int32_t capacity);

} // namespace ZqOpenAL
