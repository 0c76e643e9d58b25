// The debug overlay draws the audio system's displays, the game data reader hands over the audio
// chunks, preparing a game starts audio, the main loop ticks it and the video player, and the
// asset lookups find sounds, through the hook tables filled here.
#include "audio/Audio_Debug.h"
#include "audio/Audio_Main.h"
#include "audio/Audio_System.h"
#include "audio/Audio_Voices.h"
#include "audio/Video_Player.h"

#include "game/Chunk_Readers.h"
#include "game/Debug_Overlay.h"
#include "game/Frame_Hooks.h"
#include "game/Function_Resource.h"

namespace {
const bool s_HooksFilled =
    (g_DebugOverlayAudioHooks = DebugOverlayAudioHooks{AudioDebugOverlay, Audio_SyncGroupDebugDraw},
     g_ChunkReaderHooks.sounds = Audio_Load, g_ChunkReaderHooks.audioGroups = AudioGroup_Load,
     g_ChunkReaderHooks.audioWaves = Audio_WAVs, g_ChunkReaderHooks.resetSounds = Audio_ResetTables,
     g_FrameAudioHooks = FrameAudioHooks{Audio_Init, Audio_Prepare, Audio_Tick, Audio_ProcessPending,
                                         [] { Audio_StopAll(true); }, VideoTick},
     g_SoundAssets = AssetTableHooks{Audio_FindSoundByName, Audio_AssetName}, true);
} // namespace
