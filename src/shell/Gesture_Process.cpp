// The frame's recognition pass: touch points are sampled, every gesture moves on, their events
// are delivered, finished gestures go, new presses start gestures and pairs of points are tested
// for pinches and rotations.
#include "shell/Gesture.h"

#include "core/Game_Data_Reader.h"
#include "core/Timing.h"
#include "game/Object_Type.h"
#include "shell/Gesture_Settings.h"
#include "shell/Gesture_Touch.h"
#include "shell/IO_Input.h"

GestureSettings g_GestureSettings;

namespace {

std::vector<std::unique_ptr<CGesture>> s_active;
int64_t s_nextGestureId = 0;
int64_t (*s_clock)() = Timing_Time;
// Whether any object has a Gesture event, counted once for the run.
int s_gestureEventsKnown = -1;

bool GestureEventsWanted()
{
    if (s_gestureEventsKnown < 0) {
        size_t count = 0;
        for (int type = 0; type < GESTURE_TYPE_COUNT; ++type)
            count += EventObjectList(EVENT_GESTURE, type).size() +
                     EventObjectList(EVENT_GESTURE, GESTURE_GLOBAL + type).size();
        s_gestureEventsKnown = count > 0 ? 1 : 0;
    }
    return s_gestureEventsKnown == 1;
}

bool DeviceInUse(int device)
{
    for (const auto& gesture : s_active)
        if (gesture->UsesDevice(device))
            return true;
    return false;
}

} // namespace

CGesture::CGesture(GestureKind kind, int64_t now)
    : m_id(s_nextGestureId++), m_kind(kind), m_startTime(now), m_lastUpdate(now)
{
}

void Gesture_Start(std::unique_ptr<CGesture> gesture)
{
    s_active.push_back(std::move(gesture));
}

const std::vector<std::unique_ptr<CGesture>>& Gesture_Active()
{
    return s_active;
}

void Gesture_Process()
{
    if (!g_IsVersion2Data || !GestureEventsWanted())
        return;
    Gesture_DeleteQueued();
    const int64_t now = s_clock();
    Touch_Update(now);
    // Gestures started during the pass are appended and run in it too.
    for (size_t i = 0; i < s_active.size(); ++i) {
        CGesture* gesture = s_active[i].get();
        gesture->Process(now);
        gesture->m_lastUpdate = now;
    }
    Gesture_DispatchEvents();
    std::erase_if(s_active, [](const auto& gesture) { return gesture->m_state == GESTURE_STATE_FINISHED; });
    for (int device = 0; device < IO_MOUSE_DEVICES; ++device) {
        if (!Touch_DeviceDown(device) || DeviceInUse(device))
            continue;
        int32_t x = 0, y = 0;
        Touch_DevicePosition(device, &x, &y);
        Gesture_Start(std::make_unique<CGestureUnknown>(GestureKind::Unknown, now, device, x, y, x, y));
    }
    Gesture_DetectPinch(now);
    Gesture_DetectRotate(now);
}

void Gesture_Shutdown()
{
    s_active.clear();
    Gesture_DeleteQueued();
    Touch_Clear();
    s_gestureEventsKnown = -1;
}

void Gesture_SetClock(int64_t (*now)())
{
    s_clock = now != nullptr ? now : Timing_Time;
}
