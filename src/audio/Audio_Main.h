#pragma once
// The sound tables of the audio front end and the lookups through the sound id space. The SOND
// and AUDO readers that fill them are declared in Audio_System.h.
#include <cstdint>

#include "core/Pointer_Array.h"

class cAudio_Sound;

extern cOwningArrayDelete<cAudio_Sound*> g_AudioAssets;
extern cOwningArrayDelete<cAudio_Sound*> g_AudioBufferSounds;
extern cOwningArrayDelete<cAudio_Sound*> g_AudioQueues;
extern cOwningArrayDelete<cAudio_Sound*> g_AudioStreams;

// The record a sound id names, or null (empty slots, streams being destroyed, voice handles).
cAudio_Sound* Audio_GetSound(int32_t id);
// The highest asset index whose name is exactly `name`, or -1.
int32_t Audio_FindSoundByName(const char* name);
