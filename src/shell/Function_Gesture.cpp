/*
 * Lets scripts set and read the gesture thresholds kept in the shared g_GestureSettings. Small
 * templates take a pointer to the member to work on, one pair for times and one for plain amounts,
 * and the tap count has its own pair because it is read as a flag. A new value is seen by the
 * matching getter at once. Setters leave their result untouched.
 */
#include "shell/Function_Gesture.h"

#include "shell/Builtin_Optional_Args.h"
#include "shell/Gesture_Settings.h"
#include "vm/Builtin_Args.h"

namespace {

constexpr double kMicroseconds = 1000000.0;

// Setters store what they are given, unchecked; times arrive in seconds and are kept in whole
// microseconds.
template <int64_t GestureSettings::*Field>
void F_SetTime(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // 0.25 seconds is stored as 250000. The cast drops any part below a microsecond, so 0.0000015
    // seconds becomes 1.
    g_GestureSettings.*Field = static_cast<int64_t>(OptionalArg(ZqGR, argc, args, 0) * kMicroseconds);
}

template <int64_t GestureSettings::*Field>
void F_GetTime(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Undoes the scaling of F_SetTime: 250000 reads back as 0.25.
    RValue_SetReal(&result, double(g_GestureSettings.*Field) / kMicroseconds);
}

template <float GestureSettings::*Field>
void F_SetAmount(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Kept in single precision, so a value such as 0.1 reads back as the nearest float and not as
    // the exact double the script passed.
    g_GestureSettings.*Field = OptionalArg(ZqGF, argc, args, 0);
}

template <float GestureSettings::*Field>
void F_GetAmount(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetReal(&result, double(g_GestureSettings.*Field));
}

void F_SetTapCount(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Despite the name, the argument is read as a boolean, and F_GetTapCount answers 1 or 0 rather
    // than the number given.
    g_GestureSettings.tapCount = OptionalArg(ZqGB, argc, args, 0);
}

void F_GetTapCount(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetReal(&result, g_GestureSettings.tapCount ? 1 : 0);
}

// A setting must use the same member in its setter and its getter. Mixing up the time and amount
// templates doesn't compile, since their members differ in type, but naming the wrong member of
// the right type does.
constexpr BuiltinRoutine kGestureRoutines[] = {
    {"gesture_drag_time", F_SetTime<&GestureSettings::dragTime>},
    {"gesture_drag_distance", F_SetAmount<&GestureSettings::dragDistance>},
    {"gesture_flick_speed", F_SetAmount<&GestureSettings::flickSpeed>},
    {"gesture_double_tap_time", F_SetTime<&GestureSettings::doubleTapTime>},
    {"gesture_double_tap_distance", F_SetAmount<&GestureSettings::doubleTapDistance>},
    {"gesture_pinch_distance", F_SetAmount<&GestureSettings::pinchDistance>},
    {"gesture_pinch_angle_towards", F_SetAmount<&GestureSettings::pinchAngleTowards>},
    {"gesture_pinch_angle_away", F_SetAmount<&GestureSettings::pinchAngleAway>},
    {"gesture_rotate_time", F_SetTime<&GestureSettings::rotateTime>},
    {"gesture_rotate_angle", F_SetAmount<&GestureSettings::rotateAngle>},
    {"gesture_tap_count", F_SetTapCount},
    {"gesture_get_drag_time", F_GetTime<&GestureSettings::dragTime>},
    {"gesture_get_drag_distance", F_GetAmount<&GestureSettings::dragDistance>},
    {"gesture_get_flick_speed", F_GetAmount<&GestureSettings::flickSpeed>},
    {"gesture_get_double_tap_time", F_GetTime<&GestureSettings::doubleTapTime>},
    {"gesture_get_double_tap_distance", F_GetAmount<&GestureSettings::doubleTapDistance>},
    {"gesture_get_pinch_distance", F_GetAmount<&GestureSettings::pinchDistance>},
    {"gesture_get_pinch_angle_towards", F_GetAmount<&GestureSettings::pinchAngleTowards>},
    {"gesture_get_pinch_angle_away", F_GetAmount<&GestureSettings::pinchAngleAway>},
    {"gesture_get_rotate_time", F_GetTime<&GestureSettings::rotateTime>},
    {"gesture_get_rotate_angle", F_GetAmount<&GestureSettings::rotateAngle>},
    {"gesture_get_tap_count", F_GetTapCount},
};

} // namespace

BuiltinRoutines Gesture_Routines()
{
    return kGestureRoutines;
}
