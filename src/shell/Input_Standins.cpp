// Stand-ins: gamepads, virtual keys, input recording and playback, and gestures,
// until they are built. Each does nothing, which is what a run without those devices,
// keys, files or gestures sees.
#include "shell/Input_Services.h"

// STAND-IN: polls the SDL joysticks as gamepads and posts "gamepad discovered"/"gamepad lost".
void IO_PollGamepads() {}
// STAND-IN: closes the opened SDL joysticks.
void Gamepads_Release() {}
// STAND-IN: enumerates the SDL joysticks again after a device change.
void Gamepads_Reenumerate() {}
// STAND-IN: queues "gamepad discovered" for each opened gamepad; none is opened yet.
void IO_QueueGamepadDiscovered() {}
// STAND-IN: makes the virtual-key table.
void VirtualKeys_Init() {}
// STAND-IN: hit-tests the touch records against the virtual keys and sets their key state.
void IO_ProcessVirtualKeys() {}
// STAND-IN: frees the virtual-key table.
void VirtualKeys_Free() {}
// STAND-IN: opens the "-record" or "-playback" file.
void InputRecording_Open() {}
// STAND-IN: closes the recording or playback file.
void InputRecording_Close() {}
// STAND-IN: reads one 5,146-byte block into the frame state.
void InputRecording_PlayBlock() {}
// STAND-IN: appends one 5,146-byte block of the frame state and flushes.
void InputRecording_WriteBlock() {}
// STAND-IN: records or plays one frame of the recorded input buffer.
void InputPlayback_Step() {}
// STAND-IN: recognises taps, drags, flicks, pinches and rotations and posts gesture events.
void Gestures_Process() {}
// STAND-IN: frees the gesture recognisers.
void Gestures_Free() {}
