// The audio built-ins for emitters, the listener and the falloff model.
#include "audio/Function_Sound_Routines.h"

#include "audio/Audio_Emitter.h"
#include "audio/Audio_Listener.h"
#include "vm/Builtin_Args.h"

namespace {

// Carries script calls about emitters and listeners over to the audio code. Setters and getters of
// the same shape share one template body, and the table picks the target function as a template
// argument. RealArg narrows a script number to the float those setters take. The bodies keep no
// state, and setters write no result. Listener built-ins come in two forms, with and without a
// leading index, which shifts the remaining arguments by one place.
float RealArg(RValue* args, int index) { return float(ZqGR(args, index)); }

SOUND_ROUTINE(F_AudioEmitterCreate) { RValue_SetReal(&result, Audio_CreateEmitter()); }
SOUND_ROUTINE(F_AudioEmitterFree) { Audio_FreeEmitter(ZqGI32(args, 0)); }
SOUND_ROUTINE(F_AudioEmitterExists) { SetTruth(result, Audio_EmitterExists(ZqGI32(args, 0))); }

// Position, velocity and falloff share this body, as each takes an emitter id and three floats.
// The order of the three is passed on unchanged, so their meaning is decided by Set.
template <void (*Set)(int32_t, float, float, float)>
SOUND_ROUTINE(F_AudioEmitterTriple)
{
    Set(ZqGI32(args, 0), RealArg(args, 1), RealArg(args, 2), RealArg(args, 3));
}
// The form for a setter with a single value, used for gain and pitch.
template <void (*Set)(int32_t, float)>
SOUND_ROUTINE(F_AudioEmitterValue)
{
    Set(ZqGI32(args, 0), RealArg(args, 1));
}
template <float (*Get)(int32_t)>
SOUND_ROUTINE(F_AudioEmitterGet)
{
    // The float is widened to the script's number, so a stored 0.1 reads back as about 0.100000001
    // and may fail an exact comparison in a script.
    RValue_SetReal(&result, Get(ZqGI32(args, 0)));
}
// The table chooses the component: 0 to 2 serve x, y and z, 3 to 5 serve vx, vy and vz. So
// audio_emitter_get_vy asks for component 4. The numbers must stay in step with
// Audio_GetEmitterCoordinate.
template <int32_t Which>
SOUND_ROUTINE(F_AudioEmitterGetCoordinate)
{
    RValue_SetReal(&result, Audio_GetEmitterCoordinate(ZqGI32(args, 0), Which));
}
SOUND_ROUTINE(F_AudioEmitterGetListenerMask) { RValue_SetReal(&result, Audio_GetEmitterListenerMask(ZqGI32(args, 0))); }
SOUND_ROUTINE(F_AudioEmitterSetListenerMask)
{
    // The mask is read as a signed integer and then reinterpreted, so -1 from a script becomes
    // 0xFFFFFFFF, with every bit set.
    Audio_SetEmitterListenerMask(ZqGI32(args, 0), uint32_t(ZqGI32(args, 1)));
}
SOUND_ROUTINE(F_AudioFalloffSetModel) { Audio_SetFalloffModel(ZqGI32(args, 0)); }

// The listener forms without an index set listener 0.
template <void (*Set)(int32_t, float, float, float)>
SOUND_ROUTINE(F_AudioListenerTriple)
{
    // No index is passed, so the first coordinate sits in argument 0 rather than 1.
    Set(0, RealArg(args, 0), RealArg(args, 1), RealArg(args, 2));
}
// The indexed twin of the template above, given the same setters: audio_listener_set_position with
// index 0 ends in the same call as audio_listener_position.
template <void (*Set)(int32_t, float, float, float)>
SOUND_ROUTINE(F_AudioListenerSetTriple)
{
    Set(ZqGI32(args, 0), RealArg(args, 1), RealArg(args, 2), RealArg(args, 3));
}
SOUND_ROUTINE(F_AudioListenerOrientation)
{
    Audio_SetListenerOrientation(0, RealArg(args, 0), RealArg(args, 1), RealArg(args, 2), RealArg(args, 3),
                                 RealArg(args, 4), RealArg(args, 5));
}
SOUND_ROUTINE(F_AudioListenerSetOrientation)
{
    // The index takes argument 0, which moves the six components to arguments 1 to 6; the form
    // above reads them from 0 to 5.
    Audio_SetListenerOrientation(ZqGI32(args, 0), RealArg(args, 1), RealArg(args, 2), RealArg(args, 3),
                                 RealArg(args, 4), RealArg(args, 5), RealArg(args, 6));
}
SOUND_ROUTINE(F_AudioListenerGetData) { RValue_SetReal(&result, Audio_GetListenerData(ZqGI32(args, 0))); }
// Follows the listener rule: argument 0 is the gain itself and index 0 is implied, while
// audio_set_master_gain reads the index first and the gain second.
SOUND_ROUTINE(F_AudioMasterGain) { Audio_SetMasterGain(0, RealArg(args, 0)); }
SOUND_ROUTINE(F_AudioSetMasterGain) { Audio_SetMasterGain(ZqGI32(args, 0), RealArg(args, 1)); }
SOUND_ROUTINE(F_AudioGetMasterGain) { RValue_SetReal(&result, Audio_GetMasterGain(ZqGI32(args, 0))); }
SOUND_ROUTINE(F_AudioGetListenerCount) { RValue_SetReal(&result, Audio_GetListenerCount()); }
// Registered with no arguments, yet it reads its first.
SOUND_ROUTINE(F_AudioGetListenerInfo) { RValue_SetReal(&result, Audio_GetListenerInfo(ZqGI32(args, 0))); }
// This getter and the setter below work on the default mask and take no listener index, unlike the
// emitter's mask built-ins, which start with an id.
SOUND_ROUTINE(F_AudioGetListenerMask) { RValue_SetReal(&result, Audio_GetDefaultListenerMask()); }
SOUND_ROUTINE(F_AudioSetListenerMask) { Audio_SetDefaultListenerMask(uint32_t(ZqGI32(args, 0))); }

// Naming a template here is what instantiates it, so a new setter of a known shape needs just a
// table entry. The function's signature has to match the template parameter exactly, or the entry
// does not compile.
constexpr BuiltinRoutine kRoutines[] = {
    {"audio_emitter_create", WhileAudioEnabled<F_AudioEmitterCreate>},
    {"audio_emitter_free", WhileAudioEnabled<F_AudioEmitterFree>},
    {"audio_emitter_exists", WhileAudioEnabled<F_AudioEmitterExists>},
    {"audio_emitter_position", WhileAudioEnabled<F_AudioEmitterTriple<Audio_SetEmitterPosition>>},
    {"audio_emitter_velocity", WhileAudioEnabled<F_AudioEmitterTriple<Audio_SetEmitterVelocity>>},
    {"audio_emitter_gain", WhileAudioEnabled<F_AudioEmitterValue<Audio_SetEmitterGain>>},
    {"audio_emitter_pitch", WhileAudioEnabled<F_AudioEmitterValue<Audio_SetEmitterPitch>>},
    {"audio_emitter_falloff", WhileAudioEnabled<F_AudioEmitterTriple<Audio_SetEmitterFalloff>>},
    {"audio_emitter_get_gain", WhileAudioEnabled<F_AudioEmitterGet<Audio_GetEmitterGain>>},
    {"audio_emitter_get_pitch", WhileAudioEnabled<F_AudioEmitterGet<Audio_GetEmitterPitch>>},
    {"audio_emitter_get_x", WhileAudioEnabled<F_AudioEmitterGetCoordinate<0>>},
    {"audio_emitter_get_y", WhileAudioEnabled<F_AudioEmitterGetCoordinate<1>>},
    {"audio_emitter_get_z", WhileAudioEnabled<F_AudioEmitterGetCoordinate<2>>},
    {"audio_emitter_get_vx", WhileAudioEnabled<F_AudioEmitterGetCoordinate<3>>},
    {"audio_emitter_get_vy", WhileAudioEnabled<F_AudioEmitterGetCoordinate<4>>},
    {"audio_emitter_get_vz", WhileAudioEnabled<F_AudioEmitterGetCoordinate<5>>},
    {"audio_emitter_get_listener_mask", WhileAudioEnabled<F_AudioEmitterGetListenerMask>},
    {"audio_emitter_set_listener_mask", WhileAudioEnabled<F_AudioEmitterSetListenerMask>},
    {"audio_falloff_set_model", WhileAudioEnabled<F_AudioFalloffSetModel>},
    {"audio_listener_position", WhileAudioEnabled<F_AudioListenerTriple<Audio_SetListenerPosition>>},
    {"audio_listener_velocity", WhileAudioEnabled<F_AudioListenerTriple<Audio_SetListenerVelocity>>},
    {"audio_listener_orientation", WhileAudioEnabled<F_AudioListenerOrientation>},
    {"audio_listener_set_position", WhileAudioEnabled<F_AudioListenerSetTriple<Audio_SetListenerPosition>>},
    {"audio_listener_set_velocity", WhileAudioEnabled<F_AudioListenerSetTriple<Audio_SetListenerVelocity>>},
    {"audio_listener_set_orientation", WhileAudioEnabled<F_AudioListenerSetOrientation>},
    {"audio_listener_get_data", WhileAudioEnabled<F_AudioListenerGetData>},
    {"audio_master_gain", WhileAudioEnabled<F_AudioMasterGain>},
    {"audio_set_master_gain", WhileAudioEnabled<F_AudioSetMasterGain>},
    {"audio_get_master_gain", WhileAudioEnabled<F_AudioGetMasterGain>},
    {"audio_get_listener_count", WhileAudioEnabled<F_AudioGetListenerCount>},
    {"audio_get_listener_info", WhileAudioEnabled<F_AudioGetListenerInfo>},
    {"audio_get_listener_mask", WhileAudioEnabled<F_AudioGetListenerMask>},
    {"audio_set_listener_mask", WhileAudioEnabled<F_AudioSetListenerMask>},
};

} // namespace

BuiltinRoutines SoundEmitter_Routines() { return kRoutines; }
