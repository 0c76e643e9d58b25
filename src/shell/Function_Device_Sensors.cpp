/*
 * Answers the built-ins for display density and device sensors. Density is asked of the main
 * window on each call, while tilt and keypad state come from the constants below. Template
 * arguments choose the axis or direction at compile time, so the table can bind several script
 * names to one function body.
 */
#include "shell/Function_Device_Sensors.h"

#include "platform/window/Main_Window.h"
#include "vm/RValue.h"

namespace {

// Nothing on this platform moves them.
constexpr double kTilt[3] = {0.0, 0.0, 0.0};
constexpr bool kKeypadOpen = false;

template <bool Vertical>
void F_DisplayGetDpi(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    float x = 0.0f, y = 0.0f;
    MainWindow_GetDisplayDpi(&x, &y);
    RValue_SetReal(&result, Vertical ? y : x);
}

template <int Axis>
void F_DeviceGetTilt(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetReal(&result, kTilt[Axis]);
}

void F_DeviceIsKeypadOpen(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetReal(&result, kKeypadOpen ? 1 : 0);
}

// The Orvo_ names and the device_ names share the same functions, so a change to one changes both.
constexpr BuiltinRoutine kDeviceSensorRoutines[] = {
    {"display_get_dpi_x", F_DisplayGetDpi<false>},
    {"display_get_dpi_y", F_DisplayGetDpi<true>},
    {"Orvo_GetTiltX", F_DeviceGetTilt<0>},
    {"Orvo_GetTiltY", F_DeviceGetTilt<1>},
    {"Orvo_GetTiltZ", F_DeviceGetTilt<2>},
    {"Orvo_IsKeypadOpen", F_DeviceIsKeypadOpen},
    {"device_get_tilt_x", F_DeviceGetTilt<0>},
    {"device_get_tilt_y", F_DeviceGetTilt<1>},
    {"device_get_tilt_z", F_DeviceGetTilt<2>},
    {"device_is_keypad_open", F_DeviceIsKeypadOpen},
};

} // namespace

BuiltinRoutines DeviceSensor_Routines()
{
    return kDeviceSensorRoutines;
}
