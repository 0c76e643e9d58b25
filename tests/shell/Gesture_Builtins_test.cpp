// The gesture thresholds through their built-ins: defaults, times kept in whole microseconds,
// amounts kept as floats, the tap-count switch read as a bool, nothing checked.
#include "shell/Gesture_Settings.h"
#include "shell/Runner.h"
#include "support/Registered_Builtin.h"
#include "vm/Function_Table.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The vector has one element more than there are numbers, so args.data() points at a real element
// even for a call without arguments; the count passed on leaves the spare out.
RValue Call(const char* name, std::vector<double> numbers = {})
{
    std::vector<RValue> args(numbers.size() + 1);
    for (size_t i = 0; i < numbers.size(); ++i)
        RValue_SetReal(&args[i], numbers[i]);
    return CallRegistered(name, args.data(), static_cast<int>(numbers.size()));
}

double Get(const char* name)
{
    // Takes val without looking at the result's kind, so this suits only built-ins that answer a
    // real.
    return Call(name).val;
}

} // namespace

TEST(GestureBuiltins, ThresholdsReadBackWhatWasSet)
{
    Function_Clear();
    Function_RegisterAll();
    // Copied before any setter runs and put back at the end, because the settings are a global
    // that other tests in the process share.
    const GestureSettings defaults = g_GestureSettings;
    struct Threshold
    {
        const char* setter;
        const char* getter;
        double initial, set, readBack;
    };
    // Comparisons are exact, so float amounts are written as widened floats: 0.1f is not 0.1 as a
    // double. A time of 0.0000004 s is 0.4 of a microsecond and reads back as 0, while 0.25 s is
    // 250000 whole ones.
    const Threshold thresholds[] = {
        {"gesture_drag_time", "gesture_get_drag_time", 0.16, 0.25, 0.25},
        {"gesture_drag_distance", "gesture_get_drag_distance", double(0.1f), -3.0, -3.0},
        {"gesture_flick_speed", "gesture_get_flick_speed", 2.0, 1e30, double(1e30f)},
        {"gesture_double_tap_time", "gesture_get_double_tap_time", 0.1, 0.0000004, 0.0},
        {"gesture_double_tap_distance", "gesture_get_double_tap_distance", double(0.1f), 0.0, 0.0},
        {"gesture_pinch_distance", "gesture_get_pinch_distance", double(0.1f), 0.3, double(0.3f)},
        {"gesture_pinch_angle_towards", "gesture_get_pinch_angle_towards", 45.0, 30.0, 30.0},
        {"gesture_pinch_angle_away", "gesture_get_pinch_angle_away", 45.0, 60.0, 60.0},
        {"gesture_rotate_time", "gesture_get_rotate_time", 0.16, -1.5, -1.5},
        {"gesture_rotate_angle", "gesture_get_rotate_angle", 5.0, 10.0, 10.0},
        {"gesture_tap_count", "gesture_get_tap_count", 1.0, 0.4, 0.0},
    };
    for (const Threshold& t : thresholds) {
        SCOPED_TRACE(t.setter);
        EXPECT_EQ(Get(t.getter), t.initial);
        RValue result = Call(t.setter, {t.set});
        EXPECT_EQ(RValue_Kind(&result), static_cast<uint32_t>(VALUE_UNDEFINED)) << "no result";
        EXPECT_EQ(Get(t.getter), t.readBack);
    }
    // With the table's 0.4 reading back as 0, this rules out both a nonzero test and truncation.
    Call("gesture_tap_count", {0.6});
    EXPECT_EQ(Get("gesture_get_tap_count"), 1.0);
    g_GestureSettings = defaults;
    Function_Clear();
}
