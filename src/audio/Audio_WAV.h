#pragma once
// Uncompressed sounds: a RIFF/WAVE file held in memory becomes a mixer buffer over its samples.
#include <cstdint>

// A new mixer buffer over the PCM samples of the WAV bytes, or 0 when they are not an 8- or 16-bit
// mono or stereo PCM WAV. The buffer refers to the bytes in place: they must outlive it.
int32_t Audio_LoadWAV(const uint8_t* pBytes, uint32_t size);
