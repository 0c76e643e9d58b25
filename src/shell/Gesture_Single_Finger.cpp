// The gestures of one held device: a new press waits to become a tap or a drag; a tap counts the
// presses that follow it quickly and close by; a drag follows the device until it lets go, and a
// fast release is a flick.
#include "shell/Gesture.h"

#include "data/DS_Native.h"
#include "shell/Function_Device_Mouse.h"
#include "shell/Gesture_Settings.h"
#include "shell/Gesture_Touch.h"
#include "shell/Graphics_Window.h"

#include <cmath>

CSingleFingerGesture::CSingleFingerGesture(GestureKind kind, int64_t now, int device, int32_t startX, int32_t startY,
                                           int32_t currentX, int32_t currentY)
    : CGesture(kind, now), m_device(device), m_currentX(currentX), m_currentY(currentY), m_previousX(currentX),
      m_previousY(currentY), m_startX(startX), m_startY(startY)
{
}

bool CSingleFingerGesture::Held() const
{
    return Touch_DeviceDown(m_device);
}

void CSingleFingerGesture::Update(int64_t)
{
    // On release the positions stay frozen at the last held frame. Tap, double tap and drag end
    // events report those values, and the flick speed is worked out from them.
    if (!Held())
        return;
    m_previousX = m_currentX;
    m_previousY = m_currentY;
    Touch_DevicePosition(m_device, &m_currentX, &m_currentY);
    m_moveX = m_currentX - m_previousX;
    m_moveY = m_currentY - m_previousY;
    // The view is looked up from the press point and kept once found, so a drag that crosses into
    // another view still converts its positions through the first one.
    if (m_view == -1)
        m_view = ViewAtWindowPoint(m_startX, m_startY);
}

float CSingleFingerGesture::MovedInches() const
{
    return Touch_Inches(float(m_moveX), float(m_moveY));
}

bool CSingleFingerGesture::StillUndecided(int64_t now) const
{
    // The distance is that of the latest frame, not the total since the press. A slow creep
    // therefore stays undecided until the time runs out: with the defaults, 0.05 inches per frame
    // becomes a drag only after 160000 microseconds.
    return now - m_startTime <= g_GestureSettings.dragTime && MovedInches() <= g_GestureSettings.dragDistance;
}

int32_t CSingleFingerGesture::MakeEventMap(int32_t x, int32_t y, int32_t previousX, int32_t previousY) const
{
    float roomX, roomY, previousRoomX, previousRoomY, startRoomX, startRoomY;
    // All three points go through the same view, so the differences below compare like with like.
    // Moving from raw x 100 to 110 gives a rawdiffX of 10, while diffX depends on the view's
    // scale.
    Gesture_WindowToRoom(m_view, float(x), float(y), &roomX, &roomY);
    Gesture_WindowToRoom(m_view, float(previousX), float(previousY), &previousRoomX, &previousRoomY);
    Gesture_WindowToRoom(m_view, float(m_startX), float(m_startY), &startRoomX, &startRoomY);
    float guiX, guiY, previousGuiX, previousGuiY, startGuiX, startGuiY;
    WindowToGui(float(x), float(y), &guiX, &guiY);
    WindowToGui(float(previousX), float(previousY), &previousGuiX, &previousGuiY);
    WindowToGui(float(m_startX), float(m_startY), &startGuiX, &startGuiY);
    const int32_t map = DsMap_CreateFromPairs(0);
    const struct
    {
        const char* key;
        double value;
    } entries[] = {
        {"gesture", double(m_id)},
        {"touch", double(m_device)},
        {"posX", roomX},
        {"posY", roomY},
        {"rawposX", double(x)},
        {"rawposY", double(y)},
        {"guiposX", guiX},
        {"guiposY", guiY},
        {"diffX", roomX - previousRoomX},
        {"diffY", roomY - previousRoomY},
        {"rawdiffX", double(x - previousX)},
        {"rawdiffY", double(y - previousY)},
        {"guidiffX", guiX - previousGuiX},
        {"guidiffY", guiY - previousGuiY},
        {"rawstartposX", double(m_startX)},
        {"rawstartposY", double(m_startY)},
        {"guistartposX", startGuiX},
        {"guistartposY", startGuiY},
        {"viewstartposX", startRoomX},
        {"viewstartposY", startRoomY},
    };
    for (const auto& entry : entries)
        DsMap_AddReal(map, entry.key, entry.value);
    return map;
}

void CSingleFingerGesture::QueueAt(int type, int32_t x, int32_t y, int32_t previousX, int32_t previousY,
                                   const char* extraKey, double extra)
{
    const int32_t map = MakeEventMap(x, y, previousX, previousY);
    if (extraKey != nullptr)
        DsMap_AddReal(map, extraKey, extra);
    // The queue now owns the map and destroys it at the next recognition pass, so it must not be
    // destroyed here. The instance list is copied, so ids added to m_instances later do not reach
    // this event.
    Gesture_Queue(type, map, m_instances);
}

void CGestureUnknown::Process(int64_t now)
{
    Update(now);
    if (Held()) {
        if (StillUndecided(now))
            return;
        // The replacement is appended to the active list and runs later in this same pass, so its
        // first event is not a frame late. It starts from the press point, not from where the
        // device is now.
        Gesture_Start(std::make_unique<CGestureDrag>(now, m_device, m_startX, m_startY));
    } else {
        Gesture_Start(std::make_unique<CGestureTap>(GestureKind::Tap, now, m_device, m_startX, m_startY, m_currentX,
                                                    m_currentY));
    }
    Finish();
}

CGestureTap::CGestureTap(GestureKind kind, int64_t now, int device, int32_t startX, int32_t startY, int32_t currentX,
                         int32_t currentY)
    : CSingleFingerGesture(kind, now, device, startX, startY, currentX, currentY)
{
    Gesture_AddInstancesAt(m_instances, float(startX), float(startY), {GESTURE_TAP, GESTURE_DOUBLE_TAP});
}

void CGestureTap::QueueTap()
{
    QueueAt(GESTURE_TAP, m_currentX, m_currentY, m_previousX, m_previousY, "tapcount", m_tapCount);
}

void CGestureTap::Process(int64_t now)
{
    Update(now);
    if (g_GestureSettings.tapCount)
        ProcessCounting(now);
    else
        ProcessSingle(now);
}

void CGestureTap::ProcessCounting(int64_t now)
{
    const GestureSettings& settings = g_GestureSettings;
    switch (m_state) {
    case GESTURE_STATE_NEW:
        // The first tap is reported at once, without waiting to see whether another follows.
        // m_startTime then measures the gap until the next press.
        m_tapCount = 1;
        QueueTap();
        m_startTime = now;
        m_state = GESTURE_STATE_RUNNING;
        break;
    case GESTURE_STATE_RUNNING:
        if (now - m_startTime > settings.doubleTapTime) {
            Finish();
        } else if (Held()) {
            if (Touch_Inches(float(m_currentX - m_startX), float(m_currentY - m_startY)) > settings.doubleTapDistance) {
                // A press too far from the first one ends this tap. Once the finished gesture is
                // removed, the same pass finds the device held but unused and starts a new unknown
                // gesture for it.
                Finish();
                return;
            }
            // The clock restarts so that StillUndecided times the second press itself, not the gap
            // before it.
            m_startTime = now;
            m_state = GESTURE_STATE_SECOND_PRESS;
            // Only the second press starts a double tap, which then runs beside this gesture on
            // the same device. Three quick taps give tapcount 1, 2 and 3 but a single double tap
            // event.
            if (m_tapCount == 1)
                Gesture_Start(std::make_unique<CGestureDoubleTap>(now, m_device, m_currentX, m_currentY));
        }
        break;
    case GESTURE_STATE_SECOND_PRESS:
        if (Held()) {
            if (!StillUndecided(now)) {
                Gesture_Start(std::make_unique<CGestureDrag>(now, m_device, m_startX, m_startY));
                Finish();
            }
        } else {
            ++m_tapCount;
            QueueTap();
            m_startTime = now;
            m_state = GESTURE_STATE_RUNNING;
        }
        break;
    default:
        break;
    }
}

// Without counting, a tap waits to learn whether a second press follows and is reported only
// when none does.
void CGestureTap::ProcessSingle(int64_t now)
{
    const GestureSettings& settings = g_GestureSettings;
    if (m_state == GESTURE_STATE_NEW) {
        m_tapCount = 1;
        m_startTime = now;
        m_state = GESTURE_STATE_RUNNING;
        return;
    }
    // With the default 100000 microseconds, a nearby press 80000 after the tap starts a double tap
    // and no tap is queued here. With no press, the tap is reported on the first pass beyond the
    // limit.
    const bool late = now - m_startTime > settings.doubleTapTime;
    if (!late && !Held())
        return;
    if (!late && Touch_Inches(float(m_currentX - m_startX), float(m_currentY - m_startY)) <= settings.doubleTapDistance)
        Gesture_Start(std::make_unique<CGestureDoubleTap>(now, m_device, m_currentX, m_currentY));
    else
        QueueTap();
    Finish();
}

CGestureDoubleTap::CGestureDoubleTap(int64_t now, int device, int32_t x, int32_t y)
    : CGestureTap(GestureKind::DoubleTap, now, device, x, y, x, y)
{
}

void CGestureDoubleTap::Process(int64_t now)
{
    Update(now);
    if (Held()) {
        if (StillUndecided(now))
            return;
        // With counting on, the tap gesture running alongside starts the drag, so starting one
        // here too would double it. With counting off that tap has already finished without
        // reporting, so the drag is started and the withheld first tap is queued here.
        if (!g_GestureSettings.tapCount) {
            Gesture_Start(std::make_unique<CGestureDrag>(now, m_device, m_startX, m_startY));
            QueueAt(GESTURE_TAP, m_startX, m_startY, m_startX, m_startY, "tapcount", 1);
        }
    } else {
        QueueAt(GESTURE_DOUBLE_TAP, m_currentX, m_currentY, m_previousX, m_previousY);
    }
    Finish();
}

CGestureDrag::CGestureDrag(int64_t now, int device, int32_t x, int32_t y)
    : CSingleFingerGesture(GestureKind::Drag, now, device, x, y, x, y)
{
}

void CGestureDrag::Process(int64_t now)
{
    Update(now);
    if (m_state == GESTURE_STATE_NEW) {
        // Instances are gathered once, at the press point, so they keep receiving the drag's
        // events after the pointer has left them.
        Gesture_AddInstancesAt(m_instances, float(m_startX), float(m_startY),
                               {GESTURE_DRAG_START, GESTURE_DRAGGING, GESTURE_DRAG_END, GESTURE_FLICK});
        QueueAt(GESTURE_DRAG_START, m_startX, m_startY, m_startX, m_startY);
        m_state = GESTURE_STATE_RUNNING;
        // The first pass reports only the start; movement and release are looked at from the next
        // pass on.
        return;
    }
    if (Held()) {
        if (m_currentX != m_previousX || m_currentY != m_previousY)
            QueueAt(GESTURE_DRAGGING, m_currentX, m_currentY, m_previousX, m_previousY);
        return;
    }
    // m_lastUpdate still holds the previous pass's time, because Gesture_Process sets it only
    // after Process returns. A last step of 0.05 inches over 16000 microseconds is about 3.1
    // inches per second, above the default 2.0 and so a flick.
    const double seconds = double(now - m_lastUpdate) / 1000000.0;
    const double speed = seconds > 0.0 ? Touch_Inches(float(m_currentX - m_previousX), float(m_currentY - m_previousY)) / seconds
                                       : 0.0;
    const bool flick = speed > g_GestureSettings.flickSpeed;
    QueueAt(GESTURE_DRAG_END, m_currentX, m_currentY, m_previousX, m_previousY, "isflick", flick ? 1 : 0);
    if (flick) {
        // Instances under the release point join only after the drag end was queued, so they
        // receive the flick but not the end of a drag they had no part in.
        Gesture_AddInstancesAt(m_instances, float(m_currentX), float(m_currentY), {GESTURE_FLICK});
        QueueAt(GESTURE_FLICK, m_currentX, m_currentY, m_previousX, m_previousY);
    }
    Finish();
}
