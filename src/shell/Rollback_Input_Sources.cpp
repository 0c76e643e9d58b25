// What a rollback game samples of this machine's keyboard, mouse and first gamepad.
#include "rollback/Rollback_Inputs.h"
#include "shell/Gamepad_Device.h"
#include "shell/Graphics_Window.h"
#include "shell/IO_Input.h"

namespace {

// Gives null for an empty slot 0 and for a disconnected pad alike, so the readers below need one
// check.
GamepadDevice* FirstPad()
{
    GamepadDevice* pad = Gamepad_Get(0);
    return pad != nullptr && pad->m_connected ? pad : nullptr;
}

// Counts a pad in any slot, while the button and value readers use slot 0 only.
bool AnyPadConnected()
{
    for (const GamepadDevice* pad : g_Gamepads)
        if (pad != nullptr && pad->m_connected)
            return true;
    return false;
}

// The member to call is a template argument, so each use becomes a plain function that fits the
// source table. Without a pad it reads false.
template <bool (GamepadDevice::*Read)(int32_t) const> bool PadButton(int32_t code)
{
    const GamepadDevice* pad = FirstPad();
    return pad != nullptr && (pad->*Read)(Gamepad_ButtonIndex(0, code));
}

float PadValue(int32_t code)
{
    const GamepadDevice* pad = FirstPad();
    if (pad == nullptr)
        return 0.0f;
    // Codes from 32785 up are axes and lower ones buttons: 32784 still reads a button's value.
    if (code >= 32785)
        return pad->GetAxisValue(Gamepad_AxisIndex(0, code));
    return pad->GetButtonValue(Gamepad_ButtonIndex(0, code));
}

// The entries are matched by position. Down, pressed and released share one signature, so swapping
// them would still compile.
const bool s_SourcesFilled = (g_RollbackInputSources = {
    [](int32_t key) { return IO_KeyDown(key); },
    [](int32_t key) { return IO_KeyPressed(key); },
    [](int32_t key) { return IO_KeyReleased(key); },
    [](int32_t button) { return IO_MouseButtonDown(button, 0); },
    [](int32_t button) { return IO_MouseButtonPressed(button, 0); },
    [](int32_t button) { return IO_MouseButtonReleased(button, 0); },
    AnyPadConnected,
    PadButton<&GamepadDevice::ButtonDown>,
    PadButton<&GamepadDevice::ButtonPressed>,
    PadButton<&GamepadDevice::ButtonReleased>,
    PadValue,
    [](int32_t* x, int32_t* y) {
        *x = IO_GetDeviceX(0);
        *y = IO_GetDeviceY(0);
    },
    [](int32_t* x, int32_t* y) {
        *x = DeviceMouseRoomX(0);
        *y = DeviceMouseRoomY(0);
    },
}, true);

} // namespace
