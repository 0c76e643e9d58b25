// What the frame loop and the debug overlay take from the audio system before it is built.
#include "audio/Audio_Debug.h"
#include "audio/Audio_System.h"

// STAND-IN: the audio system's start-up event, until audio is built.
void Audio_QueueSystemStatus() {}

// STAND-IN: the mixer draws its source list; there is no mixer yet.
void AudioDebugOverlay() {}

// STAND-IN: the sync-group player draws its groups; there are no sync groups yet.
void Audio_SyncGroupDebugDraw() {}

// STAND-IN: the audio system reads SOND, AGRP and AUDO; until it is built the chunks are taken
// and nothing more.
bool Audio_Load(const ChunkReader&) { return true; }
bool AudioGroup_Load(const ChunkReader&) { return true; }
bool Audio_WAVs(const ChunkReader&, int) { return true; }
