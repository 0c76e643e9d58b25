#pragma once
// Gesture recognition: held pointer buttons (mouse devices 0 to 9) become touch points, and the
// gestures below recognise taps, double taps, drags, flicks, pinches and rotations from them.
// Each step recognised is queued as a Gesture event with a map of details for event_data and
// delivered in the same frame's mouse-event stage.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

// Gesture event types; the global form of each is GESTURE_GLOBAL + type.
enum GestureEventType : int
{
    GESTURE_TAP = 0,
    GESTURE_DOUBLE_TAP = 1,
    GESTURE_DRAG_START = 2,
    GESTURE_DRAGGING = 3,
    GESTURE_DRAG_END = 4,
    GESTURE_FLICK = 5,
    GESTURE_PINCH_START = 6,
    GESTURE_PINCH_IN = 7,
    GESTURE_PINCH_OUT = 8,
    GESTURE_PINCH_END = 9,
    GESTURE_ROTATE_START = 10,
    GESTURE_ROTATING = 11,
    GESTURE_ROTATE_END = 12,
    GESTURE_TYPE_COUNT = 13,
    GESTURE_GLOBAL = 64,
};

enum class GestureKind : int
{
    Unknown = 0,
    Tap = 1,
    DoubleTap = 2,
    Drag = 3,
    Pinch = 4,
    Rotate = 5,
};

enum GestureState : int
{
    GESTURE_STATE_NEW = 0,
    GESTURE_STATE_RUNNING = 1,
    GESTURE_STATE_SECOND_PRESS = 2,
    GESTURE_STATE_FINISHED = -1,
};

class CGesture
{
public:
    CGesture(GestureKind kind, int64_t now);
    virtual ~CGesture() = default;
    virtual void Process(int64_t now) = 0;
    virtual bool UsesDevice(int device) const = 0;
    virtual bool UsesTouch(int64_t touchId) const = 0;
    virtual int FingerCount() const = 0;

    int64_t m_id;
    GestureKind m_kind;
    std::vector<int32_t> m_instances; // ids that get the gesture's own events
    int m_state = GESTURE_STATE_NEW;
    int64_t m_startTime;
    int64_t m_lastUpdate;
};

// A gesture of one device: a press not yet known, a tap, a double tap or a drag.
class CSingleFingerGesture : public CGesture
{
public:
    CSingleFingerGesture(GestureKind kind, int64_t now, int device, int32_t startX, int32_t startY, int32_t currentX,
                         int32_t currentY);
    bool UsesDevice(int device) const override { return device == m_device; }
    bool UsesTouch(int64_t) const override { return false; }
    int FingerCount() const override { return 1; }
    // While the button is held: the position moves on and the frame's movement is kept.
    void Update(int64_t now);
    // The event map of a position and the one before it.
    int32_t MakeEventMap(int32_t x, int32_t y, int32_t previousX, int32_t previousY) const;

protected:
    bool Held() const;
    float MovedInches() const;
    // Waiting as a new press does: true while held no longer than the drag time and moved no
    // further than the drag distance this frame.
    bool StillUndecided(int64_t now) const;
    void QueueAt(int type, int32_t x, int32_t y, int32_t previousX, int32_t previousY, const char* extraKey = nullptr,
                 double extra = 0.0);
    void Finish() { m_state = GESTURE_STATE_FINISHED; }

public:
    int m_device;
    int m_view = -1;
    int32_t m_currentX, m_currentY, m_previousX, m_previousY, m_startX, m_startY;
    int32_t m_moveX = 0, m_moveY = 0;
    int m_tapCount = 0;
};

class CGestureUnknown : public CSingleFingerGesture
{
public:
    using CSingleFingerGesture::CSingleFingerGesture;
    void Process(int64_t now) override;
};

class CGestureTap : public CSingleFingerGesture
{
public:
    CGestureTap(GestureKind kind, int64_t now, int device, int32_t startX, int32_t startY, int32_t currentX,
                int32_t currentY);
    void Process(int64_t now) override;

private:
    void ProcessCounting(int64_t now);
    void ProcessSingle(int64_t now);
    void QueueTap();
};

class CGestureDoubleTap : public CGestureTap
{
public:
    CGestureDoubleTap(int64_t now, int device, int32_t x, int32_t y);
    void Process(int64_t now) override;
};

class CGestureDrag : public CSingleFingerGesture
{
public:
    CGestureDrag(int64_t now, int device, int32_t x, int32_t y);
    void Process(int64_t now) override;
};

// A gesture of two touch points.
class CTwoFingerGesture : public CGesture
{
public:
    CTwoFingerGesture(GestureKind kind, int64_t now, int64_t touchA, int64_t touchB);
    bool UsesDevice(int device) const override;
    bool UsesTouch(int64_t touchId) const override { return touchId == m_touches[0] || touchId == m_touches[1]; }
    int FingerCount() const override { return 2; }

protected:
    // Takes the points' latest positions, which the events report also after a release; true when
    // either moved since its previous sample.
    bool FollowPoints();
    // Both points while they are held; false once either is gone or ended.
    bool BothHeld() const;
    // The raw midpoint of the two latest positions, and the points' distance and angle in inches.
    void Midpoint(float* x, float* y) const;
    float Distance() const;
    bool Angle(float* radians) const;
    // The event map of the two points, without the gesture's own keys.
    int32_t MakeEventMap() const;
    // Queues an event of the two points with the gesture's centre point (in room, window and GUI
    // space) and its relative and absolute amounts under the gesture's own keys.
    struct CentreKeys
    {
        const char *roomX, *roomY, *rawX, *rawY, *guiX, *guiY, *relative, *absolute;
    };
    void QueueAround(int type, const CentreKeys& keys, float x, float y, double relative, double absolute);
    void Finish() { m_state = GESTURE_STATE_FINISHED; }

public:
    int64_t m_touches[2];
    int m_devices[2] = {0, 0};
    int m_view = -1;
    int32_t m_lastX[2] = {0, 0}, m_lastY[2] = {0, 0}; // the latest raw positions seen
};

class CGesturePinch : public CTwoFingerGesture
{
public:
    CGesturePinch(int64_t now, int64_t touchA, int64_t touchB) : CTwoFingerGesture(GestureKind::Pinch, now, touchA, touchB) {}
    void Process(int64_t now) override;

private:
    void Queue(int type, double relative, double absolute);
    float m_midX = 0.0f, m_midY = 0.0f;
    float m_startDistance = 0.0f, m_lastDistance = 0.0f;
};

class CGestureRotate : public CTwoFingerGesture
{
public:
    CGestureRotate(int64_t now, int64_t touchA, int64_t touchB) : CTwoFingerGesture(GestureKind::Rotate, now, touchA, touchB) {}
    void Process(int64_t now) override;

private:
    void Queue(int type, double relativeDegrees, double absoluteDegrees);
    float m_pivotX = 0.0f, m_pivotY = 0.0f;
    float m_startAngle = 0.0f, m_lastAngle = 0.0f, m_accumulated = 0.0f;
};

// The recogniser's services to the gestures.
// Appends a gesture to the active list; one started during a pass runs in the same pass.
void Gesture_Start(std::unique_ptr<CGesture> gesture);
const std::vector<std::unique_ptr<CGesture>>& Gesture_Active();
// Queues an event of the type with its map (owned by the queue) for the instances listed.
void Gesture_Queue(int type, int32_t map, const std::vector<int32_t>& instances);
// Deletes the events queued last frame with their maps.
void Gesture_DeleteQueued();
// Adds the ids of the instances under a window point whose objects have any of the subtypes,
// each id once.
void Gesture_AddInstancesAt(std::vector<int32_t>& instances, float rawX, float rawY, std::initializer_list<int> subtypes);
// A window point in room coordinates through a view, or as the mouse maps when there is none.
void Gesture_WindowToRoom(int view, float rawX, float rawY, float* roomX, float* roomY);
// Starts pinches and rotations for pairs of touch points that move as they do.
void Gesture_DetectPinch(int64_t now);
void Gesture_DetectRotate(int64_t now);
// A change of angle wrapped into (-pi, pi].
float Gesture_WrapAngle(float radians);

// The mouse-event stage runs recognition once per frame, first.
void Gesture_Process();
void Gesture_DispatchEvents();
// Deletes every gesture, touch point and queued event with its map.
void Gesture_Shutdown();
// The clock recognition reads (the runner's by default); tests set their own.
void Gesture_SetClock(int64_t (*now)());
