// The audio built-ins for playing sounds and for the voices that play them.
#include "audio/Function_Sound_Routines.h"

#include "audio/Audio_Main.h"
#include "audio/Audio_Voices.h"
#include "vm/Builtin_Args.h"

namespace {

// Starts sounds and controls or queries the voices playing them, by turning script arguments into
// calls on the audio code. Play calls write the callee's return value as the result; operations
// write nothing; queries write a number, a truth value or a name. Functions with a common
// signature go through small templates and the rest have bodies of their own. No state is kept
// here besides the shared g_AudioOff test.
SOUND_ROUTINE(F_AudioPlaySound)
{
    RValue_SetReal(&result, Audio_PlaySoundSimple(ZqGI32(args, 0), ZqGR(args, 1), ZqGI32(args, 2)));
}
SOUND_ROUTINE(F_AudioPlaySoundAt)
{
    // Arguments 1 to 6 are narrowed to float, argument 7 is read as an integer, and argument 8 is
    // passed on without the cast.
    RValue_SetReal(&result, Audio_PlaySoundAt(ZqGI32(args, 0), float(ZqGR(args, 1)), float(ZqGR(args, 2)),
                                              float(ZqGR(args, 3)), float(ZqGR(args, 4)), float(ZqGR(args, 5)),
                                              float(ZqGR(args, 6)), ZqGI32(args, 7), ZqGR(args, 8)));
}
SOUND_ROUTINE(F_AudioPlaySoundOn)
{
    RValue_SetReal(&result, Audio_PlaySound(ZqGI32(args, 0), ZqGI32(args, 1), ZqGI32(args, 2), ZqGR(args, 3)));
}

// For operations on one id that return nothing; the script's result is left untouched.
template <void (*Operation)(int32_t)>
SOUND_ROUTINE(F_AudioOnId)
{
    Operation(ZqGI32(args, 0));
}
// Ignores the script's arguments, so extra ones do no harm.
template <void (*Operation)()>
SOUND_ROUTINE(F_AudioOnAll)
{
    Operation();
}
// Binds the argument false, because the template above accepts just functions without parameters
// and Audio_StopAll takes one.
void FadeOutAll() { Audio_StopAll(false); }

// Turns a bool answer into 1 or 0 through SetTruth. Audio_Exists is used here and also in
// audio_sound_is_playable, which adds its own test for disabled audio.
template <bool (*Query)(int32_t)>
SOUND_ROUTINE(F_AudioQuery)
{
    SetTruth(result, Query(ZqGI32(args, 0)));
}
// Accepts functions that return double. A function pointer given as a template argument must match
// exactly, so a query with another return type needs a separate body.
template <double (*Query)(int32_t)>
SOUND_ROUTINE(F_AudioNumber)
{
    RValue_SetReal(&result, Query(ZqGI32(args, 0)));
}

// Answers 0 with audio disabled, where every other query leaves its result undefined.
SOUND_ROUTINE(F_AudioSoundIsPlayable) { SetTruth(result, !g_AudioOff && Audio_Exists(ZqGI32(args, 0))); }
// A constant that does not look at the audio state; registered without the wrapper, it answers 1
// even with audio disabled.
SOUND_ROUTINE(F_AudioSystemIsAvailable) { RValue_SetReal(&result, 1.0); }
SOUND_ROUTINE(F_AudioSystem) { SetTruth(result, !Audio_IsOff()); }
SOUND_ROUTINE(F_AudioGetType) { RValue_SetReal(&result, Audio_GetType(ZqGI32(args, 0))); }
SOUND_ROUTINE(F_AudioGetName) { RValue_SetString(&result, Audio_GetName(ZqGI32(args, 0))); }

SOUND_ROUTINE(F_AudioSoundGain) { Audio_SetSoundGain(ZqGI32(args, 0), ZqGF(args, 1), ZqGI32(args, 2)); }
SOUND_ROUTINE(F_AudioSoundPitch) { Audio_SetSoundPitch(ZqGI32(args, 0), ZqGF(args, 1)); }
SOUND_ROUTINE(F_AudioSetTrackPosition) { Audio_SetTrackPosition(ZqGI32(args, 0), ZqGF(args, 1)); }
SOUND_ROUTINE(F_AudioGetVoiceListenerMask) { RValue_SetReal(&result, Audio_GetVoiceListenerMask(ZqGI32(args, 0))); }
SOUND_ROUTINE(F_AudioSetVoiceListenerMask)
{
    // The cast keeps the bit pattern: -1 from a script selects all 32 bits.
    Audio_SetVoiceListenerMask(ZqGI32(args, 0), uint32_t(ZqGI32(args, 1)));
}
SOUND_ROUTINE(F_AudioChannelNum) { Audio_SetChannelCount(ZqGI32(args, 0)); }

// Two entries go in unwrapped, audio_sound_is_playable and audio_system_is_available, and both
// write a result whatever g_AudioOff says. Wrapping either would leave its result undefined with
// audio disabled.
constexpr BuiltinRoutine kRoutines[] = {
    {"audio_play_sound", WhileAudioEnabled<F_AudioPlaySound>},
    {"audio_play_sound_at", WhileAudioEnabled<F_AudioPlaySoundAt>},
    {"audio_play_sound_on", WhileAudioEnabled<F_AudioPlaySoundOn>},
    {"audio_stop_sound", WhileAudioEnabled<F_AudioOnId<Audio_StopSound>>},
    {"audio_pause_sound", WhileAudioEnabled<F_AudioOnId<Audio_PauseSound>>},
    {"audio_resume_sound", WhileAudioEnabled<F_AudioOnId<Audio_ResumeSound>>},
    {"audio_pause_all", WhileAudioEnabled<F_AudioOnAll<Audio_PauseAll>>},
    {"audio_resume_all", WhileAudioEnabled<F_AudioOnAll<Audio_ResumeAll>>},
    {"audio_stop_all", WhileAudioEnabled<F_AudioOnAll<FadeOutAll>>},
    {"audio_is_playing", WhileAudioEnabled<F_AudioQuery<Audio_IsPlaying>>},
    {"audio_is_paused", WhileAudioEnabled<F_AudioQuery<Audio_IsPaused>>},
    {"audio_exists", WhileAudioEnabled<F_AudioQuery<Audio_Exists>>},
    {"audio_sound_is_playable", F_AudioSoundIsPlayable},
    {"audio_system_is_available", F_AudioSystemIsAvailable},
    {"audio_system", WhileAudioEnabled<F_AudioSystem>},
    {"audio_get_type", WhileAudioEnabled<F_AudioGetType>},
    {"audio_get_name", WhileAudioEnabled<F_AudioGetName>},
    {"audio_sound_gain", WhileAudioEnabled<F_AudioSoundGain>},
    {"audio_sound_get_gain", WhileAudioEnabled<F_AudioNumber<Audio_GetSoundGain>>},
    {"audio_sound_pitch", WhileAudioEnabled<F_AudioSoundPitch>},
    {"audio_sound_get_pitch", WhileAudioEnabled<F_AudioNumber<Audio_GetSoundPitch>>},
    {"audio_sound_length", WhileAudioEnabled<F_AudioNumber<Audio_GetSoundLength>>},
    {"audio_sound_set_track_position", WhileAudioEnabled<F_AudioSetTrackPosition>},
    {"audio_sound_get_track_position", WhileAudioEnabled<F_AudioNumber<Audio_GetTrackPos>>},
    {"audio_sound_get_listener_mask", WhileAudioEnabled<F_AudioGetVoiceListenerMask>},
    {"audio_sound_set_listener_mask", WhileAudioEnabled<F_AudioSetVoiceListenerMask>},
    {"audio_channel_num", WhileAudioEnabled<F_AudioChannelNum>},
};

} // namespace

// kRoutines is local to this file through the unnamed namespace, which lets the sibling files use
// the same name; this function is the way to reach it.
BuiltinRoutines SoundVoice_Routines() { return kRoutines; }
