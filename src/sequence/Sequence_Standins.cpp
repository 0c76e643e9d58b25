// STAND-IN: sequence events and the voices of audio keys, until they are built. Sequence
// instances run no event functions, and no audio key gets an emitter, so no instance ever holds a
// voice.
#include "sequence/Sequence_Audio.h"
#include "sequence/Sequence_Manager.h"

// STAND-IN: sequence playback runs the sequences' event functions; until then they run nothing.
void CSequenceManager::PerformSequenceEvent(CSequenceInstance*, int32_t, int32_t) {}
void CSequenceManager::PerformInstanceEvent(CRoom*, int32_t, int32_t) {}

// STAND-IN: SequenceAudio_CreateEmitter, SequenceAudio_FreeEmitter, SequenceAudio_StopVoice,
// SequenceAudio_VoicePaused, SequenceAudio_PauseVoice, SequenceAudio_ResumeVoice -- emitters and
// voices come with the audio voices; until then no emitter is made and nothing plays.
int32_t SequenceAudio_CreateEmitter() { return -1; }
void SequenceAudio_FreeEmitter(int32_t) {}
void SequenceAudio_StopVoice(int32_t) {}
bool SequenceAudio_VoicePaused(int32_t) { return false; }
void SequenceAudio_PauseVoice(int32_t) {}
void SequenceAudio_ResumeVoice(int32_t) {}

#include "room/Layer_Sequence_Hooks.h"

// STAND-IN: sequence playback moves a sprite's sequence head with its loop mode, frames track and
// message events: until then on a layer its head only moves, and layer_sprite_index stores the
// frame as it comes.
namespace {
void SpriteHeadMoved(CLayerSpriteElement*, const CSprite*, float, double) {}
bool SpriteFrameToHead(CLayerSpriteElement*, const CSprite*, float) { return false; }
const bool s_LayerHooksInstalled = (g_LayerSequenceHooks = LayerSequenceHooks{SpriteHeadMoved, SpriteFrameToHead}, true);
} // namespace
