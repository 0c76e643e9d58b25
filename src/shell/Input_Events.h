#pragma once
// The frame's keyboard, joystick and mouse event stages: the frame's input state turned into the
// Keyboard, Key Press, Key Release and Mouse events of the instances that have them.
#include <cstdint>

void Input_KeyboardEvents();
void Input_JoystickEvents();
void Input_MouseEvents();

void Input_DispatchToAll(int type, int subtype);
// The same within an event pass already taken: instances made after it take no part.
void Input_DispatchToAllInPass(int type, int subtype, int64_t pass);
void Input_DispatchUnderMouse(int subtype);
void Input_MouseEnterLeave();

// Probes joysticks 1 and 2 again after a device change, when some object has a joystick event.
void Joystick_Reprobe();

// Presence bits: bit 0 joystick 1, bit 1 joystick 2, bit 16 probe needed.
extern uint32_t g_JoystickPresence;
// The mouse position in room coordinates, this frame and the previous one.
extern int32_t g_MouseRoomX, g_MouseRoomY, g_MouseRoomPrevX, g_MouseRoomPrevY;
