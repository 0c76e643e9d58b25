#pragma once
// Buffer sounds: PCM bytes of a script buffer played as a sound (ids from 100000). The mixer
// reads the buffer's bytes where they lie, so the buffer counts the sounds over it and cannot be
// deleted while one exists.
#include <cstdint>

// Formats of the bytes: 8-bit unsigned and 16-bit signed samples, the buffer type codes.
constexpr int32_t kBufferSoundU8 = 1;
constexpr int32_t kBufferSoundS16 = 4;
// Channel modes: 3D plays as mono.
constexpr int32_t kBufferSoundMono = 0;
constexpr int32_t kBufferSoundStereo = 1;
constexpr int32_t kBufferSound3D = 2;
// Rates are brought into this range.
constexpr int32_t kBufferSoundMinRate = 1000;
constexpr int32_t kBufferSoundMaxRate = 48000;

// A sound over `length` bytes (0: to the end of the used bytes) from `offset` of the buffer;
// the sound id, or -1. A format or channel mode outside the ones above raises a runtime error.
int32_t Audio_CreateBufferSound(int32_t buffer, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channelMode);
// Stops every voice of the sound at once, releases the buffer and empties the slot; 0 when the
// id names no buffer sound, else 1.
int32_t Audio_FreeBufferSound(int32_t id);
// Frees every buffer sound, each buffer counting its sounds no more: a buffer outlives the
// sound tables (a new load of the game data keeps the script's buffers), and a count left
// behind would refuse the buffer's deletion for ever.
void Audio_FreeAllBufferSounds();
// The buffer sound whose mixer buffer is that id: its slot, or -1.
int32_t Audio_FindBufferSoundByMixerBuffer(int32_t mixerBuffer);
