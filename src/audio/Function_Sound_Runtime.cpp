// The audio built-ins for sounds made at run time: buffer sounds, play queues, streams and sync
// groups.
#include "audio/Function_Sound_Routines.h"

#include "audio/Audio_Buffer_Sound.h"
#include "audio/Audio_Play_Queue.h"
#include "audio/Audio_Stream.h"
#include "audio/Audio_Sync_Group_Script.h"
#include "vm/Builtin_Args.h"

namespace {

// Forwards script calls on buffer sounds, play queues, streams and sync groups to the audio code.
// Each body reads its arguments by position, as integers except for the stream's string, and
// writes the callee's return value as the result, so a script sees that answer unchanged. No
// lifetime is tracked here: what a create call makes is freed through its matching call.
SOUND_ROUTINE(F_AudioCreateBufferSound)
{
    RValue_SetReal(&result, Audio_CreateBufferSound(ZqGI32(args, 0), ZqGI32(args, 1), ZqGI32(args, 2),
                                                    ZqGI32(args, 3), ZqGI32(args, 4), ZqGI32(args, 5)));
}
SOUND_ROUTINE(F_AudioFreeBufferSound) { RValue_SetReal(&result, Audio_FreeBufferSound(ZqGI32(args, 0))); }
SOUND_ROUTINE(F_AudioCreatePlayQueue)
{
    RValue_SetReal(&result, Audio_CreatePlayQueue(ZqGI32(args, 0), ZqGI32(args, 1), ZqGI32(args, 2)));
}
SOUND_ROUTINE(F_AudioQueueSound)
{
    RValue_SetReal(&result, Audio_QueueSound(ZqGI32(args, 0), ZqGI32(args, 1), ZqGI32(args, 2), ZqGI32(args, 3)));
}
// Registered with no arguments, yet it reads its first.
SOUND_ROUTINE(F_AudioFreePlayQueue) { RValue_SetReal(&result, Audio_FreePlayQueue(ZqGI32(args, 0))); }
SOUND_ROUTINE(F_AudioCreateStream) { RValue_SetReal(&result, Audio_CreateStream(ZqGS(args, 0))); }
SOUND_ROUTINE(F_AudioDestroyStream) { RValue_SetReal(&result, Audio_DestroyStream(ZqGI32(args, 0))); }
// The flag is converted to an integer and then compared with 0, so 1 or 2 passes true while 0 and
// -1 pass false.
SOUND_ROUTINE(F_AudioCreateSyncGroup) { RValue_SetReal(&result, Audio_CreateSyncGroup(ZqGI32(args, 0) > 0)); }
// Only the group and the sound are read.
SOUND_ROUTINE(F_AudioPlayInSyncGroup)
{
    RValue_SetReal(&result, Audio_PlayInSyncGroup(ZqGI32(args, 0), ZqGI32(args, 1)));
}

// The free and destroy entries are wrapped too, so with audio disabled they neither reach the
// audio code nor write a result.
constexpr BuiltinRoutine kRoutines[] = {
    {"audio_create_buffer_sound", WhileAudioEnabled<F_AudioCreateBufferSound>},
    {"audio_free_buffer_sound", WhileAudioEnabled<F_AudioFreeBufferSound>},
    {"audio_create_play_queue", WhileAudioEnabled<F_AudioCreatePlayQueue>},
    {"audio_queue_sound", WhileAudioEnabled<F_AudioQueueSound>},
    {"audio_free_play_queue", WhileAudioEnabled<F_AudioFreePlayQueue>},
    {"audio_create_stream", WhileAudioEnabled<F_AudioCreateStream>},
    {"audio_destroy_stream", WhileAudioEnabled<F_AudioDestroyStream>},
    {"audio_create_sync_group", WhileAudioEnabled<F_AudioCreateSyncGroup>},
    {"audio_play_in_sync_group", WhileAudioEnabled<F_AudioPlayInSyncGroup>},
};

} // namespace

BuiltinRoutines SoundRuntime_Routines() { return kRoutines; }
