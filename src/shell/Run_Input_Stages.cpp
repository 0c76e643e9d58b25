// The frame's input stages: the keyboard, joystick and mouse events of the input layer.
#include "shell/IO_Input.h"
#include "shell/Input_Events.h"

#include "vm/Profiler.h"

void IO_ProcessKeyboardEvents()
{
    Input_KeyboardEvents();
}

void IO_ProcessJoystickEvents()
{
    Input_JoystickEvents();
}

void IO_ProcessMouseEvents()
{
    const ProfilerScope sample(PROFILE_SECTION, PROFILE_HANDLE_MOUSE);
    Input_MouseEvents();
}
