#pragma once
// Touch points: one for each mouse device whose first button is held, with the last 64 samples of
// its position, from the first frame it is seen down to one frame after its release. Positions
// are window pixels ("raw") and inches through the screen's pixels per inch.
#include <cstdint>
#include <vector>

struct TouchSample
{
    int64_t time;
    int32_t rawX, rawY;
    float x, y; // inches
};

constexpr int TOUCH_SAMPLE_RING = 64;

struct TouchPoint
{
    int32_t device = 0;
    int64_t id = 0;
    TouchSample first{};
    TouchSample ring[TOUCH_SAMPLE_RING]{};
    int32_t sampleCount = 0;
    int32_t newest = -1; // ring index of the latest sample
    bool ended = false;
    int64_t endTime = 0;

    void AddSample(const TouchSample& sample);
    // back 0 is the latest sample, 1 the one before, up to sampleCount - 1.
    const TouchSample& Sample(int back) const;
    const TouchSample& Latest() const { return Sample(0); }
};

// The touch points in creation order.
std::vector<TouchPoint>& Touch_Points();
// Drops the points that ended last frame, samples the held ones, ends the released ones and adds
// a point for every device held without one.
void Touch_Update(int64_t now);
TouchPoint* Touch_Find(int64_t id);
void Touch_Clear();

// A device's first button and its window position.
bool Touch_DeviceDown(int device);
void Touch_DevicePosition(int device, int32_t* x, int32_t* y);
// A window distance in inches, and a sample of a device's position now.
float Touch_Inches(float dx, float dy);
TouchSample Touch_SampleOf(int64_t time, int32_t rawX, int32_t rawY);
