#pragma once
// What the input step and the window's event handler call in the input subsystems built elsewhere:
// gamepads and the pause event.

// Gamepads: polled once per frame after the pending copy; released at shutdown; the device list
// is enumerated again when a device is added or removed.
void IO_PollGamepads();
void Gamepads_Release();
void Gamepads_Reenumerate();
// Queues a "gamepad discovered" asynchronous event for every connected gamepad (a restart).
void IO_QueueGamepadDiscovered();

// Registers a pause event for the next frame (the window lost the activation).
void RegisterPauseEvent();
// Once per frame: a pause event registered since the last frame becomes the paused state.
void ProcessPauseEvent();
