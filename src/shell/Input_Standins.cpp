// Stand-ins: virtual keys, input recording and playback, and gestures, until they are built.
// Each does nothing, which is what a run without those keys, files or gestures sees.
#include "shell/Input_Services.h"

#include "data/Buffer_Class.h"
#include "data/Saved_Values.h"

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
