// The audio built-ins for audio groups and recording.
#include "audio/Function_Sound_Routines.h"

#include "audio/Audio_Group.h"
#include "audio/Audio_Recording.h"
#include "audio/Audio_Voices.h"
#include "vm/Builtin_Args.h"

namespace {

// Unpacks script arguments by position, passes them to the audio group manager, the voice code or
// the recording code, and writes any answer into the result. The bodies hold no state of their
// own. kRoutines pairs script names with bodies, mostly through the WhileAudioEnabled wrapper, and
// SoundData_Routines hands that table out.
SOUND_ROUTINE(F_AudioGroupLoad) { SetTruth(result, g_AudioGroupMan.Load(ZqGI32(args, 0))); }
SOUND_ROUTINE(F_AudioGroupUnload) { SetTruth(result, g_AudioGroupMan.Unload(ZqGI32(args, 0))); }
SOUND_ROUTINE(F_AudioGroupIsLoaded) { SetTruth(result, g_AudioGroupMan.IsLoaded(ZqGI32(args, 0))); }
SOUND_ROUTINE(F_AudioGroupLoadProgress) { RValue_SetReal(&result, g_AudioGroupMan.GetProgress(ZqGI32(args, 0))); }
SOUND_ROUTINE(F_AudioGroupName) { RValue_SetString(&result, g_AudioGroupMan.GetName(ZqGI32(args, 0))); }
// Writes no result, like the gain setter below: a built-in with nothing to answer leaves the
// result as it found it.
SOUND_ROUTINE(F_AudioGroupStopAll) { Audio_StopGroup(ZqGI32(args, 0)); }
SOUND_ROUTINE(F_AudioGroupSetGain) { Audio_SetGroupGain(ZqGI32(args, 0), ZqGF(args, 1), ZqGI32(args, 2)); }

SOUND_ROUTINE(F_AudioGetRecorderCount) { RValue_SetReal(&result, Audio_EnumerateRecorders()); }
SOUND_ROUTINE(F_AudioGetRecorderInfo) { RValue_SetReal(&result, Audio_GetRecorderInfo(ZqGI32(args, 0))); }
SOUND_ROUTINE(F_AudioStartRecording) { RValue_SetReal(&result, Audio_StartRecording(ZqGI32(args, 0))); }
SOUND_ROUTINE(F_AudioStopRecording) { RValue_SetReal(&result, Audio_StopRecording(ZqGI32(args, 0))); }

// audio_stop_recording is the one entry without the wrapper, so it still reaches
// Audio_StopRecording and writes its answer while audio is disabled. Keep that difference in mind
// when adding entries by copying a neighbour.
constexpr BuiltinRoutine kRoutines[] = {
    {"audio_group_load", WhileAudioEnabled<F_AudioGroupLoad>},
    {"audio_group_unload", WhileAudioEnabled<F_AudioGroupUnload>},
    {"audio_group_is_loaded", WhileAudioEnabled<F_AudioGroupIsLoaded>},
    {"audio_group_load_progress", WhileAudioEnabled<F_AudioGroupLoadProgress>},
    {"audio_group_name", WhileAudioEnabled<F_AudioGroupName>},
    {"audio_group_stop_all", WhileAudioEnabled<F_AudioGroupStopAll>},
    {"audio_group_set_gain", WhileAudioEnabled<F_AudioGroupSetGain>},
    {"audio_get_recorder_count", WhileAudioEnabled<F_AudioGetRecorderCount>},
    {"audio_get_recorder_info", WhileAudioEnabled<F_AudioGetRecorderInfo>},
    {"audio_start_recording", WhileAudioEnabled<F_AudioStartRecording>},
    {"audio_stop_recording", F_AudioStopRecording},
};

} // namespace

BuiltinRoutines SoundData_Routines() { return kRoutines; }
