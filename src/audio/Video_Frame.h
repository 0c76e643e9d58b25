#pragma once
// The video's latest frame: YUY2 rows from the decoder become 32-bit pixels (red, green, blue,
// alpha) in a frame buffer that video_draw copies out, both sides under "VIDEOMutex".
#include <cstdint>
#include <vector>

class Mutex;

// "VIDEOMutex", made on first use by whichever side needs it first.
Mutex& VideoMutex();

// Converts the YUY2 sample (rows of stride bytes, groups of Y0, U, Y1, V) into width x height
// pixels at pFrame with BT.601's video-range coefficients. It stops at the first group that would
// start within 4 bytes of the sample's end, leaving the rest of the frame as it was.
void VideoConvertYUY2(const uint8_t* pData, int32_t size, int32_t width, int32_t height, int32_t stride,
                      uint8_t* pFrame);

class SampleGrabberCallback
{
public:
    // Converts one sample into the frame buffer, which holds width x height x 4 bytes.
    void OnProcessSample(const uint8_t* pData, int32_t size, int32_t width, int32_t height, int32_t stride);
    // Copies at most bytes of the frame; the frame is empty until a sample was converted.
    void CopyFrame(uint8_t* pDestination, int64_t bytes);

private:
    std::vector<uint8_t> m_frame; // guarded by "VIDEOMutex"
};
