#pragma once
// The mouse devices' built-ins of the platform family (device 0 is the mouse): their buttons, and
// their positions in the room, in the window and in the GUI layer.
#include "vm/Function_Table.h"

BuiltinRoutines DeviceMouse_Routines();

// A window point in GUI coordinates through the GUI transform the room draw keeps (not floored).
void WindowToGui(float x, float y, float* guiX, float* guiY);
// A device's window position; 0 for a device outside 0 to 9.
int DeviceMouseRawX(int device);
int DeviceMouseRawY(int device);
