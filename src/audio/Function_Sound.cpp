// Built-in family: audio. The order fixes the ids.
#include "audio/Function_Sound.h"
#include "audio/Function_Sound_Routines.h"
#include "audio/MCI_Command.h"
#include "vm/Builtin_Args.h"
#include "vm/RValue.h"

namespace {

// Declares the audio built-ins that scripts can call and registers them together with their
// routines. This table pairs a script name with its argument count, while the code behind the
// names comes from separate routine tables. One of those is local and holds MCI_command; the other
// five come from the voice, emitter, data, sync and runtime functions called in
// Function_Sound_Init. Inserting, removing or moving an entry here shifts the ids of those after
// it, so a routine can change freely but this order cannot.
constexpr BuiltinSpec kSoundBuiltins[] = {
    {"MCI_command", 1}, {"audio_listener_position", 3}, {"audio_listener_velocity", 3},
    {"audio_listener_orientation", 6}, {"audio_emitter_position", 4}, {"audio_emitter_velocity", 4},
    {"audio_system", 0}, {"audio_emitter_create", 0}, {"audio_emitter_free", 1}, {"audio_play_sound", 3},
    {"audio_play_sound_on", 4}, {"audio_play_sound_at", 9}, {"audio_falloff_set_model", 1},
    {"audio_stop_sound", 1}, {"audio_pause_sound", 1}, {"audio_resume_sound", 1}, {"audio_pause_all", 0},
    {"audio_resume_all", 0}, {"audio_is_playing", 1}, {"audio_is_paused", 1}, {"audio_exists", 1},
    {"audio_system_is_available", 0}, {"audio_sound_is_playable", 1}, {"audio_master_gain", 1},
    {"audio_emitter_exists", 1}, {"audio_get_type", 1}, {"audio_emitter_gain", 2}, {"audio_emitter_pitch", 2},
    {"audio_emitter_falloff", 4}, {"audio_channel_num", 1}, {"audio_play_music", 2}, {"audio_stop_music", 0},
    {"audio_pause_music", 0}, {"audio_resume_music", 0}, {"audio_music_is_playing", 0},
    {"audio_music_gain", 2}, {"audio_sound_gain", 3}, {"audio_sound_pitch", 2}, {"audio_stop_all", 0},
    {"audio_sound_length", 1}, {"audio_emitter_get_gain", 1}, {"audio_emitter_get_pitch", 1},
    {"audio_emitter_get_x", 1}, {"audio_emitter_get_y", 1}, {"audio_emitter_get_z", 1},
    {"audio_emitter_get_vx", 1}, {"audio_emitter_get_vy", 1}, {"audio_emitter_get_vz", 1},
    {"audio_listener_set_position", 4}, {"audio_listener_set_velocity", 4},
    {"audio_listener_set_orientation", 7}, {"audio_listener_get_data", 1}, {"audio_set_master_gain", 2},
    {"audio_get_master_gain", 1}, {"audio_sound_get_gain", 1}, {"audio_sound_get_pitch", 1},
    {"audio_get_name", 1}, {"audio_sound_set_track_position", 2}, {"audio_sound_get_track_position", 1},
    {"audio_group_load", 1}, {"audio_group_unload", 1}, {"audio_group_is_loaded", 1},
    {"audio_group_load_progress", 1}, {"audio_group_name", 1}, {"audio_group_stop_all", 1},
    {"audio_group_set_gain", 3}, {"audio_create_buffer_sound", 6}, {"audio_free_buffer_sound", 1},
    {"audio_create_play_queue", 3}, {"audio_free_play_queue", 0}, {"audio_queue_sound", 4},
    {"audio_start_recording", 1}, {"audio_stop_recording", 1}, {"audio_get_recorder_count", 0},
    {"audio_get_recorder_info", 1}, {"audio_sound_get_listener_mask", 1},
    {"audio_sound_set_listener_mask", 2}, {"audio_emitter_get_listener_mask", 1},
    {"audio_emitter_set_listener_mask", 2}, {"audio_get_listener_mask", 0}, {"audio_set_listener_mask", 1},
    {"audio_get_listener_info", 0}, {"audio_get_listener_count", 0}, {"audio_create_sync_group", 1},
    {"audio_destroy_sync_group", 1}, {"audio_play_in_sync_group", 4}, {"audio_start_sync_group", 1},
    {"audio_pause_sync_group", 1}, {"audio_resume_sync_group", 1}, {"audio_stop_sync_group", 1},
    {"audio_sync_group_get_track_pos", 1}, {"audio_sync_group_debug", 1}, {"audio_sync_group_is_playing", 1},
    {"audio_create_stream", 1}, {"audio_destroy_stream", 1}, {"audio_debug", 1},
};

// Works with audio disabled too: the answer text, empty when there is none.
void F_MCICommand(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The table declares one argument for this built-in, so index 0 is the one it may read.
    const char* command = ZqGS(args, 0);
    // The string returned by MCI_SendString is a temporary that lives until this statement ends,
    // so its c_str() pointer holds for the call but must not be kept beyond it.
    RValue_SetString(&result, MCI_SendString(command).c_str());
}

// The name here has to stay spelled as in kSoundBuiltins, since this table gives no id or argument
// count of its own.
constexpr BuiltinRoutine kSoundRoutines[] = {
    {"MCI_command", F_MCICommand},
};

} // namespace

void Function_Sound_Init()
{
    // The name table goes first and the routine tables follow it. A new family of audio routines
    // has to be added to this call as well as to the names above, or its routines are not passed
    // to the registration.
    FUNCTION_ADD_TABLE(kSoundBuiltins, kSoundRoutines, SoundVoice_Routines(), SoundEmitter_Routines(),
                       SoundData_Routines(), SoundSync_Routines(), SoundRuntime_Routines());
}
