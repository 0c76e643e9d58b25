// The frame conversion. The coefficients follow the bytes of a YUY2 group as they stand: U (blue
// difference) is the second byte and V (red difference) the fourth.
#include "audio/Video_Frame.h"

#include <algorithm>
#include <cstring>

#include "core/Mutex.h"

namespace {

uint8_t Clamp(int32_t value)
{
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

// Fixed point with 8 fraction bits: adding 128 rounds, and dividing by 256 drops the scale. With d
// = e = 0, y = 235 gives 298 * 219 = 65262, then 65390 / 256 = 255, white; y = 16 gives 0, black.
void WritePixel(uint8_t* pPixel, int32_t y, int32_t d, int32_t e)
{
    const int32_t c = 298 * (y - 16);
    pPixel[0] = Clamp((c + 409 * e + 128) / 256);
    pPixel[1] = Clamp((c - 100 * d - 208 * e + 128) / 256);
    pPixel[2] = Clamp((c + 516 * d + 128) / 256);
    pPixel[3] = 255;
}

} // namespace

Mutex& VideoMutex()
{
    static Mutex s_lock("VIDEOMutex");
    return s_lock;
}

void VideoConvertYUY2(const uint8_t* pData, int32_t size, int32_t width, int32_t height, int32_t stride,
                      uint8_t* pFrame)
{
    if (pData == nullptr || pFrame == nullptr || size < 4)
        return;
    // The last offset with four whole bytes left; offsets are 64-bit so that row times stride
    // cannot overflow.
    const int64_t lastGroup = int64_t{size} - 4;
    for (int32_t row = 0; row < height; ++row) {
        uint8_t* pOut = pFrame + int64_t{row} * width * 4;
        // An odd width leaves its last column unwritten: width 5 makes 2 groups, 4 pixels.
        for (int32_t group = 0; group < width / 2; ++group) {
            const int64_t at = int64_t{row} * stride + int64_t{group} * 4;
            if (at > lastGroup)
                return;
            const uint8_t* pGroup = pData + at;
            const int32_t d = pGroup[1] - 128, e = pGroup[3] - 128;
            WritePixel(pOut, pGroup[0], d, e);
            WritePixel(pOut + 4, pGroup[2], d, e);
            pOut += 8;
        }
    }
}

void SampleGrabberCallback::OnProcessSample(const uint8_t* pData, int32_t size, int32_t width, int32_t height,
                                            int32_t stride)
{
    if (width < 1 || height < 1)
        return;
    VideoMutex().Enter();
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    // A new size starts from zeroed pixels; at an unchanged size, pixels a short sample does not
    // reach keep the previous frame's values.
    if (m_frame.size() != bytes)
        m_frame.assign(bytes, 0);
    VideoConvertYUY2(pData, size, width, height, stride, m_frame.data());
    VideoMutex().Leave();
}

void SampleGrabberCallback::CopyFrame(uint8_t* pDestination, int64_t bytes)
{
    // The size is read under the lock too, since OnProcessSample may resize m_frame. A negative
    // request is clamped to 0.
    VideoMutex().Enter();
    const size_t count = static_cast<size_t>(std::clamp<int64_t>(bytes, 0, static_cast<int64_t>(m_frame.size())));
    if (count > 0)
        std::memcpy(pDestination, m_frame.data(), count);
    VideoMutex().Leave();
}
