// The audio built-ins for sync groups, the audio debug displays and the music built-ins that
// remain only to say they are deprecated.
#include "audio/Function_Sound_Routines.h"

#include "audio/Ogg_Audio.h"
#include "core/Console.h"
#include "game/Debug_Overlay.h"
#include "game/Option_Main.h"
#include "vm/Builtin_Args.h"

namespace {


// The group operations answer 0 whatever the streamer does.
template <void (COggAudio::*Operation)(int32_t)>
SOUND_ROUTINE(F_AudioSyncGroupOperation)
{
    (g_OggAudio.*Operation)(ZqGI32(args, 0));
    // The operations return void, so there is no outcome to pass on. The member function is a
    // template argument, which lets five table entries share this body.
    RValue_SetReal(&result, 0.0);
}

SOUND_ROUTINE(F_AudioSyncGroupGetTrackPos)
{
    RValue_SetReal(&result, g_OggAudio.SyncGroupTrackPosition(ZqGI32(args, 0)));
}
SOUND_ROUTINE(F_AudioSyncGroupIsPlaying)
{
    const int32_t group = ZqGI32(args, 0);
    // With the audio option off the answer is 0 and the streamer is not asked, because && stops at
    // its left side.
    SetTruth(result, Option_AudioOn() && g_OggAudio.SyncGroupIsPlaying(group));
}

// The sync-group display replaces every other overlay display; -1 turns it off.
SOUND_ROUTINE(F_AudioSyncGroupDebug)
{
    const int32_t group = ZqGI32(args, 0);
    // Just -1 clears the flags; another negative number such as -2 still turns the display on.
    g_DebugOverlayFlags = group == -1 ? 0 : DEBUG_OVERLAY_SYNC_GROUPS;
    // Stored for -1 as well, so the streamer's field follows the last call even when the display
    // goes off.
    g_OggAudio.m_debugSyncGroup = group;
    RValue_SetReal(&result, 0.0);
}
SOUND_ROUTINE(F_AudioDebug)
{
    // Assigned rather than combined: a value above 0 also takes down the sync-group display, and 0
    // clears every overlay flag, not just the audio one.
    g_DebugOverlayFlags = ZqGI32(args, 0) > 0 ? DEBUG_OVERLAY_AUDIO : 0;
    RValue_SetReal(&result, 0.0);
}

// A string literal cannot be a template argument, but an array with static storage can, hence the
// named messages below. This body writes no result.
template <const char* Message>
SOUND_ROUTINE(F_AudioMusicDeprecated)
{
    // Printing through "%s" keeps a percent sign in a message from being read as a format.
    g_pDebugConsole->Printf("%s", Message);
}
constexpr char kPlayMusic[] = "audio_play_music :: deprecated function\n";
constexpr char kStopMusic[] = "audio_stop_music :: deprecated function\n";
constexpr char kPauseMusic[] = "audio_pause_music :: deprecated function\n";
constexpr char kResumeMusic[] = "audio_resume_music :: deprecated function\n";
constexpr char kMusicGain[] = "audio_music_gain :: deprecated function\n";
// Needs a body of its own because it is a query: it answers 0, so a script waiting for music to
// finish moves on.
SOUND_ROUTINE(F_AudioMusicIsPlaying)
{
    g_pDebugConsole->Printf("audio_music_is_playing :: deprecated function\n");
    RValue_SetReal(&result, 0.0);
}

// The deprecated entries are wrapped as well, so their messages are not printed while audio is
// disabled.
constexpr BuiltinRoutine kRoutines[] = {
    {"audio_destroy_sync_group", WhileAudioEnabled<F_AudioSyncGroupOperation<&COggAudio::DestroySyncGroup>>},
    {"audio_start_sync_group", WhileAudioEnabled<F_AudioSyncGroupOperation<&COggAudio::StartSyncGroup>>},
    {"audio_pause_sync_group", WhileAudioEnabled<F_AudioSyncGroupOperation<&COggAudio::PauseSyncGroup>>},
    {"audio_resume_sync_group", WhileAudioEnabled<F_AudioSyncGroupOperation<&COggAudio::ResumeSyncGroup>>},
    {"audio_stop_sync_group", WhileAudioEnabled<F_AudioSyncGroupOperation<&COggAudio::StopSyncGroup>>},
    {"audio_sync_group_get_track_pos", WhileAudioEnabled<F_AudioSyncGroupGetTrackPos>},
    {"audio_sync_group_debug", WhileAudioEnabled<F_AudioSyncGroupDebug>},
    {"audio_sync_group_is_playing", WhileAudioEnabled<F_AudioSyncGroupIsPlaying>},
    {"audio_debug", WhileAudioEnabled<F_AudioDebug>},
    {"audio_play_music", WhileAudioEnabled<F_AudioMusicDeprecated<kPlayMusic>>},
    {"audio_stop_music", WhileAudioEnabled<F_AudioMusicDeprecated<kStopMusic>>},
    {"audio_pause_music", WhileAudioEnabled<F_AudioMusicDeprecated<kPauseMusic>>},
    {"audio_resume_music", WhileAudioEnabled<F_AudioMusicDeprecated<kResumeMusic>>},
    {"audio_music_gain", WhileAudioEnabled<F_AudioMusicDeprecated<kMusicGain>>},
    {"audio_music_is_playing", WhileAudioEnabled<F_AudioMusicIsPlaying>},
};

} // namespace

BuiltinRoutines SoundSync_Routines() { return kRoutines; }
