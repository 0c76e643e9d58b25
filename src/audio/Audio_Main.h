#pragma once
// The audio front end: its start-up, the sound tables and the lookups through the sound id space.
// The SOND and AUDO readers that fill the tables are declared in Audio_System.h.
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
// The asset's name, or null for an index without an asset.
const char* Audio_AssetName(int32_t index);
// The name of an asset, or of the sound a voice handle plays; "<undefined>" for anything else and
// while audio is off.
const char* Audio_GetName(int32_t id);

// Preparing a game: the device and mixer open (unless "-noaudio" turned audio off for the run),
// then the listener and the mixer sources start while the game has audio on.
void Audio_Init();
// Then every asset joins its group's list and the game data file's own sounds are loaded.
void Audio_Prepare();
// Before a game's chunks are read: no group, no sound (a group still loading is waited for).
void Audio_ResetTables();
// The game ends: the video and the command strings' sounds stop, the Ogg streamer's threads and
// the group load threads have stopped, the mixer sources are deleted and every sound is freed,
// before the game data the sounds play from goes.
void Audio_Shutdown();
