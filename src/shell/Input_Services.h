#pragma once
// What the input step and the window's event handler call in the input subsystems built elsewhere:
// gamepads, virtual keys, input recording and playback, gestures and the pause event.

// Gamepads: polled once per frame after the pending copy; released at shutdown; the device list
// is enumerated again when a device is added or removed.
void IO_PollGamepads();
void Gamepads_Release();
void Gamepads_Reenumerate();
// Queues a "gamepad discovered" asynchronous event for every connected gamepad (a restart).
void IO_QueueGamepadDiscovered();

// Virtual keys: made at start-up, processed after the gamepads, freed at shutdown.
void VirtualKeys_Init();
void IO_ProcessVirtualKeys();
void VirtualKeys_Free();
class IBuffer;
// The input block of a saved game: 852, the virtual-key slot count, then each slot. Loading
// refuses a block of another version.
void IO_SaveState(IBuffer* buffer);
bool IO_LoadState(IBuffer* buffer);

// Registers a pause event for the next frame (the window lost the activation).
void RegisterPauseEvent();
// Once per frame: a pause event registered since the last frame becomes the paused state.
void ProcessPauseEvent();
