// Stand-ins: gamepads, virtual keys, input recording and playback, and gestures,
// until they are built. Each does nothing, which is what a run without those devices,
// keys, files or gestures sees.
#include "shell/Input_Services.h"

#include "data/Buffer_Class.h"
#include "data/Saved_Values.h"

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
// STAND-IN: writes the saved-game input block of an empty virtual-key table: 852 and no slots.
void IO_SaveState(IBuffer* buffer)
{
    SavedPutS32(buffer, 852);
    SavedPutS32(buffer, 0);
}
// STAND-IN: reads the saved-game input block; with no virtual keys to fill, each slot's two
// 16-bit and ten 32-bit values are passed over.
bool IO_LoadState(IBuffer* buffer)
{
    SavedReader in{buffer};
    if (in.S32() != 852)
        return false;
    const int32_t slots = in.Count(2 * 2 + 10 * 4);
    if (in.ok)
        buffer->m_Cursor += slots * (2 * 2 + 10 * 4);
    return in.ok;
}
