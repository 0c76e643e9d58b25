#pragma once
// What a script does with sync groups: make one and add sounds to it. The other operations go
// straight to the streamer's group table (COggAudio), which the script names by slot index.
#include <cstdint>

// A new group with its own decoding thread; its slot index, or -1.
int32_t Audio_CreateSyncGroup(bool looping);
// Adds an Ogg sound to the group: the member index (also when a full group refuses it), 0 when
// the slot holds no group, -1 when audio is off or the sound cannot join.
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId);
