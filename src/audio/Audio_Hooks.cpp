// The debug overlay draws the audio system's displays, and the game data reader hands over the
// audio chunks, through the hook tables filled here.
#include "audio/Audio_Debug.h"
#include "audio/Audio_System.h"

#include "game/Chunk_Readers.h"
#include "game/Debug_Overlay.h"

namespace {
const bool s_HooksFilled =
    (g_DebugOverlayAudioHooks = DebugOverlayAudioHooks{AudioDebugOverlay, Audio_SyncGroupDebugDraw},
     g_ChunkReaderHooks.sounds = Audio_Load, g_ChunkReaderHooks.audioGroups = AudioGroup_Load,
     g_ChunkReaderHooks.audioWaves = Audio_WAVs, true);
} // namespace
