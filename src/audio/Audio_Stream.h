#pragma once
// Streams: an Ogg Vorbis file played from disk like any streamed sound (ids from 300000). A
// destroyed stream keeps its slot, hidden, until the streamer's tick sees that nothing plays it.
#include <cstdint>

// The file is looked for in the save area, then beside the game; the stream id, or -1.
int32_t Audio_CreateStream(const char* fileName);
// Stops every voice of the stream at once and hides it; 1, or -1 for an id that names no stream.
int32_t Audio_DestroyStream(int32_t id);
