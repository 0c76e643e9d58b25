// Audio tracks: the sound of the key at the head plays on the key's emitter, which follows the
// track; it starts when the head enters the key, restarts when the head turns, and stops when the
// key is left.
#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Manager.h"
#include "sequence/Sequence_Play_Head.h"
#include "sequence/Sequence_Track.h"
#include "sequence/Sequence_Track_Walk.h"
#include "sequence/Track_Eval.h"
#include "sequence/Track_Eval_Node.h"
#include "sequence/Track_Path.h"

#include "audio/Audio_Emitter.h"
#include "audio/Audio_Voices.h"

#include <algorithm>

namespace {

// Plays the sounds of an audio track on emitters that follow the track's world position.
// AudioTrack_Evaluate finds the key under the head, looks up each key's entry in the sequence
// instance by its track path, then starts, restarts or updates the active one and stops the
// others. The entry keeps the voice and its starting direction between passes; a voice of -1 means
// nothing is playing, so stopping twice does no harm.
void StopVoice(SequenceAudioEntry* entry)
{
    if (entry->m_voice == -1)
        return;
    Audio_StopSound(entry->m_voice);
    entry->m_voice = -1;
}

// The voice starts at the head's place in the key, counted from the key's end when playing
// backwards.
void StartVoice(const TrackPass& pass, SequenceAudioEntry* entry, const CKeyframeBase* keyframe,
                const CAudioTrackKey* key)
{
    entry->m_direction = int32_t(pass.direction);
    entry->m_voice = Audio_PlaySound(entry->m_emitter, key->m_soundIndex, key->m_playbackMode == 0 ? 1 : 0, 1.0);
    // For a key at 10 with length 20 and the head at 25, this gives 15 going forwards and 10 + 20
    // - 1 - 25 = 4 going backwards. The maximum keeps a head past the last whole frame, such as
    // 29.5, from giving a negative offset.
    float offset = entry->m_direction > 0 ? pass.head - keyframe->m_frame
                                          : std::max(0.0f, keyframe->m_frame + keyframe->m_length - 1.0f - pass.head);
    const float rate = pass.sequence->m_playbackSpeed * pass.instance->m_speedScale;
    // Turns frames into time: 15 frames at a rate of 30 are 0.5. The test also keeps a zero rate
    // out of the division.
    if (rate > 0.0f)
        offset /= rate;
    if (entry->m_voice != -1)
        Audio_SetTrackPosition(entry->m_voice, double(offset));
}

} // namespace

void AudioTrack_Evaluate(const TrackPass& pass, const Matrix& world)
{
    TrackEvalNode* node = pass.node;
    // Reset first, so that each early return and each pass without an active key reports no
    // emitter and no voice.
    node->m_typeWords[NODE_WORD_EMITTER_INDEX] = -1;
    node->m_typeWords[NODE_WORD_VOICE] = -1;
    IKeyframeStore* store = pass.track->GetKeyframeStore();
    CSequenceInstance* instance = pass.instance;
    if (!store || !instance)
        return;
    const float x = world.m[12], y = world.m[13];
    const float gain = instance->m_volume * node->m_gain * pass.sequence->m_volume;
    const float pitch = node->m_pitch;
    const bool silent = instance->m_finished || instance->m_paused || !pass.track->IsVisible();
    // When silent, no key counts as active, so the loop below stops the voices of all keys instead
    // of leaving them running.
    const int32_t active = silent ? -1 : Store_FindCoveringKey(store, pass.head, pass.sequence->m_length);
    ForEachStoreKey(store, [&](int32_t i, CKeyframeBase* keyframe, CTrackKeyBase* any) {
        const TrackPath path = SequenceEvalStack_View();
        SequenceAudioEntry* const* found = instance->m_audioMap.Find(TrackPathKey{&path});
        SequenceAudioEntry* entry = found ? *found : nullptr;
        const auto* key = Key_As<CAudioTrackKey>(any);
        if (entry && i == active && key) {
            if (entry->m_voice == -1) {
                // The first test finds a head that turned since the voice started. The second
                // finds one that jumped against its direction, as on a loop: from 58 to 2 going
                // forwards gives -56.
                StartVoice(pass, entry, keyframe, key);
            } else if (pass.direction * float(entry->m_direction) <= 0.0f ||
                       (pass.head - pass.previousHead) * pass.direction <= 0.0f) {
                StopVoice(entry);
                StartVoice(pass, entry, keyframe, key);
            }
            // Starting can fail and leave -1; the next pass then tries again.
            if (entry->m_voice != -1) {
                Audio_SetEmitterGain(entry->m_emitter, gain);
                Audio_SetEmitterPitch(entry->m_emitter, pitch);
                Audio_SetEmitterPosition(entry->m_emitter, x, y, 0.0f);
            }
            node->m_typeWords[NODE_WORD_EMITTER_INDEX] = entry->m_emitter;
            node->m_typeWords[NODE_WORD_VOICE] = entry->m_voice;
        } else if (entry) {
            StopVoice(entry);
        }
    });
}
