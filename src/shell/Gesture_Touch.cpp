/*
 * Keeps the position history of held devices. Touch_Update runs once per recognition pass, before
 * the gestures are processed, and refreshes one shared list of points through the device helpers
 * at the end. Touch_Points and Touch_Find hand out references and pointers into that list, which
 * the next update may invalidate. Single-finger gestures bypass the points and call the device
 * helpers directly.
 */
#include "shell/Gesture_Touch.h"

#include "platform/window/Main_Window.h"
#include "shell/Function_Device_Mouse.h"
#include "shell/IO_Input.h"

#include <cmath>

namespace {

std::vector<TouchPoint> s_points;
int64_t s_nextTouchId = 0;

bool HasPoint(int device)
{
    for (const TouchPoint& point : s_points)
        if (point.device == device)
            return true;
    return false;
}

} // namespace

void TouchPoint::AddSample(const TouchSample& sample)
{
    // newest starts at -1, so the first sample lands in index 0; after index 63 it wraps and
    // overwrites the oldest.
    newest = (newest + 1) % TOUCH_SAMPLE_RING;
    ring[newest] = sample;
    if (sampleCount < TOUCH_SAMPLE_RING)
        ++sampleCount;
}

const TouchSample& TouchPoint::Sample(int back) const
{
    // Adding the ring size keeps the index from going negative: newest 0 with back 1 gives 63.
    return ring[(newest - back + TOUCH_SAMPLE_RING) % TOUCH_SAMPLE_RING];
}

std::vector<TouchPoint>& Touch_Points()
{
    return s_points;
}

void Touch_Update(int64_t now)
{
    // Points marked ended below survive until the next update, so this pass's gestures can still
    // see the release.
    std::erase_if(s_points, [](const TouchPoint& point) { return point.ended; });
    for (TouchPoint& point : s_points) {
        if (Touch_DeviceDown(point.device)) {
            int32_t x = 0, y = 0;
            Touch_DevicePosition(point.device, &x, &y);
            point.AddSample(Touch_SampleOf(now, x, y));
        } else {
            point.ended = true;
            point.endTime = now;
        }
    }
    for (int device = 0; device < IO_MOUSE_DEVICES; ++device) {
        if (!Touch_DeviceDown(device) || HasPoint(device))
            continue;
        TouchPoint point;
        point.device = device;
        point.id = s_nextTouchId++;
        int32_t x = 0, y = 0;
        Touch_DevicePosition(device, &x, &y);
        point.first = Touch_SampleOf(now, x, y);
        point.AddSample(point.first);
        s_points.push_back(point);
    }
}

TouchPoint* Touch_Find(int64_t id)
{
    for (TouchPoint& point : s_points)
        if (point.id == id)
            return &point;
    return nullptr;
}

void Touch_Clear()
{
    s_points.clear();
}

bool Touch_DeviceDown(int device)
{
    return IO_MouseButtonDown(1, device);
}

void Touch_DevicePosition(int device, int32_t* x, int32_t* y)
{
    *x = DeviceMouseRawX(device);
    *y = DeviceMouseRawY(device);
}

float Touch_Inches(float dx, float dy)
{
    float ppiX = 0.0f, ppiY = 0.0f;
    MainWindow_GetDisplayDpi(&ppiX, &ppiY);
    // Each axis uses its own density: at 100 pixels per inch, 30 by 40 pixels is 0.5 inches.
    return std::hypot(dx / ppiX, dy / ppiY);
}

TouchSample Touch_SampleOf(int64_t time, int32_t rawX, int32_t rawY)
{
    float ppiX = 0.0f, ppiY = 0.0f;
    MainWindow_GetDisplayDpi(&ppiX, &ppiY);
    return TouchSample{time, rawX, rawY, float(rawX) / ppiX, float(rawY) / ppiY};
}
