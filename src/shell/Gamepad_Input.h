#pragma once
// The two sides that fill the gamepad table: XInput pads in slots 0 to 3 and DirectInput pads in
// slots 4 to 11. The main window's creation makes the table, device changes enumerate the pads
// again, and the frame's input step polls them (shell/Input_Services.h).

// Set by LoadXInput at the end of the gamepad built-ins' registration.
extern bool g_XInputLoaded;
void LoadXInput();
// Sizes the table to count + 4 slots and fills it: new XInput pads in 0 to 3, then the
// DirectInput pool; then detects the XInput pads.
void XInput_Init(int directInputSlots);
// Marks each XInput pad connected or not (only with the header's gamepad feature bit).
void XInput_Detect();
// Reads the connected XInput pads while the main window is active, and sends their vibration.
void XInput_PollPads();

// Made before the main window exists: the eight devices the DirectInput pads are given.
void DirectInput_MakePool();
// After the main window exists: finds the attached controllers and fills the table.
void DirectInput_Init();
// After a device change: keeps the pads still attached, sets up new ones and drops the others.
void DirectInput_Enumerate();
// Gives the listed pads their devices and puts the pool into slots 4 on (XInput_Init).
void DirectInput_PlacePool();
void DirectInput_PollPads();
// Releases every pad and deletes the pool's devices.
void DirectInput_Release();
