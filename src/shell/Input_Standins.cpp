// Stand-ins: gamepads, until they are built. Each does nothing, which is what a run without
// those devices sees.
#include "shell/Input_Services.h"

// STAND-IN: polls the SDL joysticks as gamepads and posts "gamepad discovered"/"gamepad lost".
void IO_PollGamepads() {}
// STAND-IN: closes the opened SDL joysticks.
void Gamepads_Release() {}
// STAND-IN: enumerates the SDL joysticks again after a device change.
void Gamepads_Reenumerate() {}
// STAND-IN: queues "gamepad discovered" for each opened gamepad; none is opened yet.
void IO_QueueGamepadDiscovered() {}
