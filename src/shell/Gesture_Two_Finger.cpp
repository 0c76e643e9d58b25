// The gestures of two touch points: a pinch while they move towards or away from each other, a
// rotation while the line between them turns; and the tests that start them.
#include "shell/Gesture.h"

#include "data/DS_Native.h"
#include "shell/Function_Device_Mouse.h"
#include "shell/Gesture_Settings.h"
#include "shell/Gesture_Touch.h"
#include "shell/Graphics_Window.h"

#include <cmath>
#include <numbers>

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// Degrees per radian: events multiply radians by it, and the tests divide settings in degrees by
// it.
constexpr float kDegrees = 180.0f / kPi;
// A point that moved less than this (inches) is taken as still.
constexpr float kStill = 0.001f;

// The angle of the line from a to b (inches), in [0, 2 pi); false when they coincide.
bool LineAngle(float ax, float ay, float bx, float by, float* radians)
{
    const float dx = bx - ax, dy = by - ay;
    const float length = std::hypot(dx, dy);
    if (length <= 0.0f)
        return false;
    // The clamp keeps a ratio that rounding pushed just past 1 from making acos return NaN. acos
    // covers only [0, pi], so the sign of dy picks the other half: a line along (0, -1) gives
    // pi/2, then 2 pi - pi/2 = 3 pi/2.
    float angle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, dx / length)));
    if (dy < 0.0f)
        angle = 2.0f * kPi - angle;
    *radians = angle;
    return true;
}

void AddPoint(int32_t map, const char* x, const char* y, float value1, float value2)
{
    DsMap_AddReal(map, x, value1);
    DsMap_AddReal(map, y, value2);
}

// Whether a pair is already followed by a gesture of that kind.
bool Followed(GestureKind kind, const TouchPoint& a, const TouchPoint& b)
{
    for (const auto& gesture : Gesture_Active())
        if (gesture->m_kind == kind && gesture->UsesTouch(a.id) && gesture->UsesTouch(b.id))
            return true;
    return false;
}

// The kind is ignored, so a finger of a pinch counts here when rotations are looked for too.
bool InTwoFingerGesture(const TouchPoint& point)
{
    for (const auto& gesture : Gesture_Active())
        if (gesture->FingerCount() == 2 && gesture->UsesTouch(point.id))
            return true;
    return false;
}

// The pairs of points, earlier first, that neither ended nor are split between a two-finger
// gesture and none, and are not followed by a gesture of the kind yet.
template <typename Visit> void ForEachPair(GestureKind kind, Visit visit)
{
    // The visitor gets references into this vector, so it must not add or remove touch points
    // while the loops run.
    std::vector<TouchPoint>& points = Touch_Points();
    for (size_t i = 0; i < points.size(); ++i)
        for (size_t j = i + 1; j < points.size(); ++j) {
            const TouchPoint& a = points[i];
            const TouchPoint& b = points[j];
            // A pair passes when both points or neither are in two-finger gestures. With fingers 1
            // and 2 in a pinch, a free third finger pairs with neither, while 1 and 2 can still
            // start a rotation.
            if (a.ended || b.ended || Followed(kind, a, b) || InTwoFingerGesture(a) != InTwoFingerGesture(b))
                continue;
            visit(a, b);
        }
}

bool PinchStarts(const TouchPoint& a, const TouchPoint& b)
{
    const GestureSettings& settings = g_GestureSettings;
    const float dax = a.Latest().x - a.first.x, day = a.Latest().y - a.first.y;
    const float dbx = b.Latest().x - b.first.x, dby = b.Latest().y - b.first.y;
    const float da = std::hypot(dax, day), db = std::hypot(dbx, dby);
    // One finger beyond the distance is enough, so a pinch can start while the other is held
    // still.
    if (da <= settings.pinchDistance && db <= settings.pinchDistance)
        return false;
    float ux = b.Latest().x - a.Latest().x, uy = b.Latest().y - a.Latest().y;
    const float length = std::hypot(ux, uy);
    ux = length > 0.0f ? ux / length : 0.0f;
    uy = length > 0.0f ? uy / length : 0.0f;
    const float towards = std::cos(settings.pinchAngleTowards / kDegrees);
    const float away = std::cos(settings.pinchAngleAway / kDegrees);
    // A projection is the cosine of the angle between a finger's movement and the direction to the
    // other finger: 1 is straight towards, -1 straight away. With pinchAngleTowards at 30 the
    // limit is about 0.87, so a movement less than 30 degrees off the line passes.
    auto decides = [&](float projection) { return projection > towards || projection < -away; };
    const float pa = da > 0.0f ? (dax * ux + day * uy) / da : 0.0f;
    // The unit vector runs from a to b, so b's projection is negated to make positive mean towards
    // a.
    const float pb = db > 0.0f ? -(dbx * ux + dby * uy) / db : 0.0f;
    // So short a movement gives no dependable direction, so the other finger decides alone and the
    // opposition test is skipped.
    if (da < kStill)
        return decides(pb);
    if (db < kStill)
        return decides(pa);
    // Both lengths are at least kStill here, so the division is defined. With pinchOppositionAngle
    // at 45 the movements must be more than 135 degrees apart, which keeps out two fingers dragged
    // side by side.
    const float opposed = (dax * dbx + day * dby) / (da * db);
    return opposed < -std::cos(settings.pinchOppositionAngle / kDegrees) && (decides(pa) || decides(pb));
}

// Goes through both touch histories from the newest sample back over the time window, summing how
// far the line between the fingers turned.
bool RotateStarts(const TouchPoint& a, const TouchPoint& b, int64_t now)
{
    const GestureSettings& settings = g_GestureSettings;
    const int64_t from = now - settings.rotateTime;
    int i = 0, j = 0;
    float accumulated = 0.0f, previous = 0.0f;
    bool havePrevious = false;
    for (;;) {
        const TouchSample& sa = a.Sample(i);
        const TouchSample& sb = b.Sample(j);
        if (sa.time < from && sb.time < from)
            break;
        float angle = 0.0f;
        if (LineAngle(sa.x, sa.y, sb.x, sb.y, &angle)) {
            if (havePrevious) {
                // Walking back in time, the change from this sample to the later one.
                const float delta = Gesture_WrapAngle(previous - angle);
                // Only a total that changes sign rejects the turn; a small wobble passes. At 0.2 a
                // delta of -0.05 leaves 0.15 and goes on, but -0.3 gives -0.1 and ends the test.
                if (accumulated != 0.0f && (accumulated + delta) * accumulated < 0.0f)
                    return false;
                accumulated += delta;
            }
            previous = angle;
            havePrevious = true;
        }
        // The later sample steps back, or both when their times are equal, so the histories stay
        // level in time even if the fingers report at different moments.
        const bool stepA = sa.time >= sb.time, stepB = sb.time >= sa.time;
        // Leaves before an index can pass the last stored sample, so i and j still name valid
        // samples after the loop.
        if ((stepA && i + 1 >= a.sampleCount) || (stepB && j + 1 >= b.sampleCount))
            break;
        i += stepA ? 1 : 0;
        j += stepB ? 1 : 0;
    }
    const int64_t earliest = std::min(a.Sample(i).time, b.Sample(j).time);
    // At least one history must reach the start of the window, and the absolute sum lets a turn in
    // either direction start.
    return earliest <= from && std::fabs(accumulated) > settings.rotateAngle / kDegrees;
}

} // namespace

// Brings an angle into (-pi, pi], the shorter way round: a line going from 350 to 10 degrees
// differs by -340, which becomes 20.
float Gesture_WrapAngle(float radians)
{
    while (radians > kPi)
        radians -= 2.0f * kPi;
    while (radians <= -kPi)
        radians += 2.0f * kPi;
    return radians;
}

CTwoFingerGesture::CTwoFingerGesture(GestureKind kind, int64_t now, int64_t touchA, int64_t touchB)
    : CGesture(kind, now), m_touches{touchA, touchB}
{
    // The device and raw position are copied, so events can still be filled in after a touch point
    // is gone.
    for (int k = 0; k < 2; ++k)
        if (const TouchPoint* point = Touch_Find(m_touches[k])) {
            m_devices[k] = point->device;
            m_lastX[k] = point->Latest().rawX;
            m_lastY[k] = point->Latest().rawY;
        }
}

// Asks the live touch points rather than m_devices, so a device stops counting once its touch
// cannot be found.
bool CTwoFingerGesture::UsesDevice(int device) const
{
    for (int64_t touch : m_touches)
        if (const TouchPoint* point = Touch_Find(touch); point != nullptr && point->device == device)
            return true;
    return false;
}

// A touch that cannot be found counts as let go, like one that ended.
bool CTwoFingerGesture::BothHeld() const
{
    for (int64_t touch : m_touches) {
        const TouchPoint* point = Touch_Find(touch);
        if (point == nullptr || point->ended)
            return false;
    }
    return true;
}

void CTwoFingerGesture::Midpoint(float* x, float* y) const
{
    *x = (float(m_lastX[0]) + float(m_lastX[1])) / 2.0f;
    *y = (float(m_lastY[0]) + float(m_lastY[1])) / 2.0f;
}

float CTwoFingerGesture::Distance() const
{
    return Touch_Inches(float(m_lastX[1] - m_lastX[0]), float(m_lastY[1] - m_lastY[0]));
}

bool CTwoFingerGesture::Angle(float* radians) const
{
    const TouchSample a = Touch_SampleOf(0, m_lastX[0], m_lastY[0]);
    const TouchSample b = Touch_SampleOf(0, m_lastX[1], m_lastY[1]);
    return LineAngle(a.x, a.y, b.x, b.y, radians);
}

int32_t CTwoFingerGesture::MakeEventMap() const
{
    const int32_t map = DsMap_CreateFromPairs(0);
    DsMap_AddReal(map, "gesture", double(m_id));
    DsMap_AddReal(map, "touch1", m_devices[0]);
    DsMap_AddReal(map, "touch2", m_devices[1]);
    // One row per finger; the columns pair the x and y names of the room, raw window and GUI
    // positions, in the order the loop below uses them.
    static const char* const kKeys[2][6] = {{"posX1", "posY1", "rawposX1", "rawposY1", "guiposX1", "guiposY1"},
                                            {"posX2", "posY2", "rawposX2", "rawposY2", "guiposX2", "guiposY2"}};
    for (int k = 0; k < 2; ++k) {
        float roomX, roomY, guiX, guiY;
        // m_view is chosen when the gesture starts, so room positions stay in that view even if a
        // finger moves over another one.
        Gesture_WindowToRoom(m_view, float(m_lastX[k]), float(m_lastY[k]), &roomX, &roomY);
        WindowToGui(float(m_lastX[k]), float(m_lastY[k]), &guiX, &guiY);
        AddPoint(map, kKeys[k][0], kKeys[k][1], roomX, roomY);
        AddPoint(map, kKeys[k][2], kKeys[k][3], float(m_lastX[k]), float(m_lastY[k]));
        AddPoint(map, kKeys[k][4], kKeys[k][5], guiX, guiY);
    }
    return map;
}

void CTwoFingerGesture::QueueAround(int type, const CentreKeys& keys, float x, float y, double relative,
                                    double absolute)
{
    const int32_t map = MakeEventMap();
    float roomX, roomY, guiX, guiY;
    Gesture_WindowToRoom(m_view, x, y, &roomX, &roomY);
    WindowToGui(x, y, &guiX, &guiY);
    AddPoint(map, keys.roomX, keys.roomY, roomX, roomY);
    AddPoint(map, keys.rawX, keys.rawY, x, y);
    AddPoint(map, keys.guiX, keys.guiY, guiX, guiY);
    DsMap_AddReal(map, keys.relative, relative);
    DsMap_AddReal(map, keys.absolute, absolute);
    Gesture_Queue(type, map, m_instances);
}

bool CTwoFingerGesture::FollowPoints()
{
    bool moved = false;
    for (int k = 0; k < 2; ++k) {
        const TouchPoint* point = Touch_Find(m_touches[k]);
        // A lost touch keeps its last position, which the end event then reports.
        if (point == nullptr)
            continue;
        const TouchSample& latest = point->Latest();
        // A single sample is compared with itself and so counts as not moved.
        const TouchSample& before = point->Sample(point->sampleCount > 1 ? 1 : 0);
        moved = moved || latest.rawX != before.rawX || latest.rawY != before.rawY;
        m_lastX[k] = latest.rawX;
        m_lastY[k] = latest.rawY;
    }
    return moved;
}

void CGesturePinch::Queue(int type, double relative, double absolute)
{
    static const CentreKeys kKeys = {"midpointX", "midpointY", "rawmidpointX", "rawmidpointY", "guimidpointX",
                                     "guimidpointY", "relativescale", "absolutescale"};
    QueueAround(type, kKeys, m_midX, m_midY, relative, absolute);
}

void CGesturePinch::Process(int64_t)
{
    const bool moved = FollowPoints();
    if (m_state == GESTURE_STATE_NEW) {
        Midpoint(&m_midX, &m_midY);
        Gesture_AddInstancesAt(m_instances, m_midX, m_midY,
                               {GESTURE_PINCH_IN, GESTURE_PINCH_OUT, GESTURE_PINCH_START, GESTURE_PINCH_END});
        m_startDistance = m_lastDistance = Distance();
        // Has to come before Queue, which maps the points through m_view.
        m_view = ViewAtWindowPoint(int(m_midX), int(m_midY));
        Queue(GESTURE_PINCH_START, 1.0, 1.0);
        // The first call ends here even if a finger has already lifted, so the start event
        // precedes the end event, which a later call queues.
        m_state = GESTURE_STATE_RUNNING;
        return;
    }
    if (!BothHeld()) {
        Queue(GESTURE_PINCH_END, 1.0, 1.0);
        Finish();
        return;
    }
    if (!moved || m_lastDistance <= 0.0f)
        return;
    const float distance = Distance();
    // With a start distance of 2 inches, a last one of 3 and now 3.3, absolute is 1.65 and
    // relative 1.1, which queues a pinch out.
    const double absolute = m_startDistance > 0.0f ? double(distance) / m_startDistance : 1.0;
    const double relative = double(distance) / m_lastDistance;
    m_lastDistance = distance;
    // An unchanged distance gives exactly 1.0 and queues nothing.
    if (relative > 1.0)
        Queue(GESTURE_PINCH_OUT, relative, absolute);
    else if (relative < 1.0)
        Queue(GESTURE_PINCH_IN, relative, absolute);
}

void CGestureRotate::Queue(int type, double relativeDegrees, double absoluteDegrees)
{
    static const CentreKeys kKeys = {"pivotX", "pivotY", "rawpivotX", "rawpivotY", "guipivotX",
                                     "guipivotY", "relativeangle", "absoluteangle"};
    QueueAround(type, kKeys, m_pivotX, m_pivotY, relativeDegrees, absoluteDegrees);
}

void CGestureRotate::Process(int64_t)
{
    FollowPoints();
    if (m_state == GESTURE_STATE_NEW) {
        Midpoint(&m_pivotX, &m_pivotY);
        Gesture_AddInstancesAt(m_instances, m_pivotX, m_pivotY,
                               {GESTURE_ROTATING, GESTURE_ROTATE_START, GESTURE_ROTATE_END});
        float angle = 0.0f;
        if (Angle(&angle))
            m_startAngle = m_lastAngle = angle;
        m_view = ViewAtWindowPoint(int(m_pivotX), int(m_pivotY));
        Queue(GESTURE_ROTATE_START, 0.0, 0.0);
        m_state = GESTURE_STATE_RUNNING;
        return;
    }
    if (!BothHeld()) {
        // Unlike the end of a pinch, which reports 1.0 twice, this event carries the whole turn.
        Queue(GESTURE_ROTATE_END, 0.0, double(m_accumulated) * kDegrees);
        Finish();
        return;
    }
    float angle = 0.0f;
    // While the fingers coincide m_lastAngle is kept, so the next delta is measured from the last
    // known angle.
    if (!Angle(&angle) || angle == m_lastAngle)
        return;
    const float delta = Gesture_WrapAngle(angle - m_lastAngle);
    // The sum is not wrapped, so two full turns in one direction report 720 degrees.
    m_accumulated += delta;
    m_lastAngle = angle;
    Queue(GESTURE_ROTATING, double(delta) * kDegrees, double(m_accumulated) * kDegrees);
}

// ForEachPair skips a pair that is already pinching, so fingers still beyond the distance do not
// start a second pinch.
void Gesture_DetectPinch(int64_t now)
{
    ForEachPair(GestureKind::Pinch, [now](const TouchPoint& a, const TouchPoint& b) {
        if (PinchStarts(a, b))
            Gesture_Start(std::make_unique<CGesturePinch>(now, a.id, b.id));
    });
}

void Gesture_DetectRotate(int64_t now)
{
    ForEachPair(GestureKind::Rotate, [now](const TouchPoint& a, const TouchPoint& b) {
        if (RotateStarts(a, b, now))
            Gesture_Start(std::make_unique<CGestureRotate>(now, a.id, b.id));
    });
}
