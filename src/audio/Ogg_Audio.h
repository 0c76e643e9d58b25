#pragma once
// Ogg Vorbis sounds: decoding a whole sound into a mixer buffer, and reading a stream's format.
#include <cstdint>

class cAudio_Sound;

// Decodes a whole in-memory Ogg sound into a new mixer buffer; the buffer id, or 0 on failure. The
// caller hands the buffer ownership of the decoded data.
uint32_t DecompressOgg(cAudio_Sound* sound);
// Opens the sound's stream once and stores its length, rate, channel count and sample total in it.
void OggReadStreamInfo(cAudio_Sound* sound);
