// What the input step, the window's event handler and the restart loop ask of the gamepads.
#include "shell/Input_Services.h"

#include "core/CommandLine_Switches.h"
#include "platform/gamepad/Platform_Gamepad.h"
#include "shell/Gamepad_Device.h"
#include "shell/Gamepad_Input.h"

void IO_PollGamepads()
{
    PlatformGamepad_Update();
    if (!g_NoDirectInput)
        DirectInput_PollPads();
    XInput_PollPads();
}

void Gamepads_Reenumerate()
{
    XInput_Detect();
    if (!g_NoDirectInput)
        DirectInput_Enumerate();
}

void IO_QueueGamepadDiscovered()
{
    // The new run hears of every pad that is already there.
    for (GamepadDevice* device : g_Gamepads)
        if (device != nullptr && device->m_connected)
            GamepadPostConnection(device, true);
}

void Gamepads_Release()
{
    DirectInput_Release();
    Gamepads_DeleteAll();
    PlatformGamepad_CloseAll();
}
