/*
 * Tells scripts which buttons of a pointing device are held, pressed or released, and where the
 * device is in the room, the window or the GUI. The routine table binds each built-in name to a
 * template instance whose button state, position function or axis is fixed at compile time, so one
 * body serves several names. GUI positions start from the raw window position and pass through
 * WindowToGui.
 */
#include "shell/Function_Device_Mouse.h"

#include "room/Room_Draw.h"
#include "shell/Builtin_Optional_Args.h"
#include "shell/Function_Interaction_Input.h"
#include "shell/Graphics_Window.h"
#include "shell/IO_Input.h"
#include "vm/Builtin_Args.h"

#include <cmath>

namespace {

int32_t Device(int argc, const RValue* args)
{
    return OptionalArg(ZqGI32, argc, args, 0);
}

bool ValidDevice(int device)
{
    return device >= 0 && device < IO_MOUSE_DEVICES;
}

template <ButtonState State>
void F_DeviceMouseCheck(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int device = Device(argc, args);
    // Scripts pass the device first and the button second; MouseButtonTest takes them the other
    // way round.
    RValue_SetReal(&result, MouseButtonTest(State, OptionalArg(ZqGI32, argc, args, 1), device));
}

// A position of the device: in the room, or in the window (0 for a device outside 0 to 9).
template <int (*Position)(int device)>
void F_DevicePosition(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_SetReal(&result, Position(Device(argc, args)));
}

// A device outside 0 to 9 leaves the result as it was.
template <bool Vertical>
void F_DeviceMouseToGui(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int device = Device(argc, args);
    if (!ValidDevice(device))
        return;
    float x = 0.0f, y = 0.0f;
    // Both coordinates are converted even though one is returned, since each GUI axis may depend
    // on both window axes.
    WindowToGui(float(IO_GetDeviceX(device)), float(IO_GetDeviceY(device)), &x, &y);
    // floor rounds towards minus infinity, so -0.5 becomes -1; a cast to int would give 0 and
    // count a point just outside the GUI as inside.
    RValue_SetReal(&result, std::floor(Vertical ? y : x));
}

// Each Orvo_ name shares its instance with a device_mouse_ name, so a change to one body changes
// both.
constexpr BuiltinRoutine kDeviceMouseRoutines[] = {
    {"Orvo_MouseCheckButton", F_DeviceMouseCheck<ButtonState::Held>},
    {"Orvo_MouseCheckButtonPressed", F_DeviceMouseCheck<ButtonState::Pressed>},
    {"Orvo_MouseCheckButtonReleased", F_DeviceMouseCheck<ButtonState::Released>},
    {"Orvo_MouseX", F_DevicePosition<DeviceMouseRoomX>},
    {"Orvo_MouseY", F_DevicePosition<DeviceMouseRoomY>},
    {"Orvo_MouseXRaw", F_DevicePosition<DeviceMouseRawX>},
    {"Orvo_MouseYRaw", F_DevicePosition<DeviceMouseRawY>},
    {"device_mouse_check_button", F_DeviceMouseCheck<ButtonState::Held>},
    {"device_mouse_check_button_pressed", F_DeviceMouseCheck<ButtonState::Pressed>},
    {"device_mouse_check_button_released", F_DeviceMouseCheck<ButtonState::Released>},
    {"device_mouse_x", F_DevicePosition<DeviceMouseRoomX>},
    {"device_mouse_y", F_DevicePosition<DeviceMouseRoomY>},
    {"device_mouse_raw_x", F_DevicePosition<DeviceMouseRawX>},
    {"device_mouse_raw_y", F_DevicePosition<DeviceMouseRawY>},
    {"device_mouse_x_to_gui", F_DeviceMouseToGui<false>},
    {"device_mouse_y_to_gui", F_DeviceMouseToGui<true>},
};

} // namespace

BuiltinRoutines DeviceMouse_Routines()
{
    return kDeviceMouseRoutines;
}

void WindowToGui(float x, float y, float* guiX, float* guiY)
{
    // Treats the point as (x, y, 0, 1) with the translation in m[12] and m[13], and does no
    // perspective divide. With m[0] = m[5] = 0.5, m[1] = m[4] = 0, m[12] = -10 and m[13] = 0, the
    // point (100, 40) becomes (40, 20).
    const float* m = g_GUIInverseMatrix;
    *guiX = x * m[0] + y * m[4] + m[12];
    *guiY = x * m[1] + y * m[5] + m[13];
}

int DeviceMouseRawX(int device)
{
    return IO_GetDeviceX(device);
}

int DeviceMouseRawY(int device)
{
    return IO_GetDeviceY(device);
}
