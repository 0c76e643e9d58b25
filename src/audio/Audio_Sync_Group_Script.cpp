// Sync groups as scripts see them: the checks before the streamer makes a group or adds a member.
#include "audio/Audio_Sync_Group_Script.h"

#include "audio/Audio_Group.h"
#include "audio/Audio_Main.h"
#include "audio/Audio_Sound.h"
#include "audio/Audio_Voices.h"
#include "audio/Ogg_Audio.h"
#include "core/CommandLine_Switches.h"
#include "core/Console.h"

int32_t Audio_CreateSyncGroup(bool looping)
{
    if (g_AudioOff)
        return -1;
    const int32_t slot = g_OggAudio.CreateSyncGroup(looping);
    Audio_CheckError("Audio_CreateSyncGroup");
    return slot;
}

int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId)
{
    if (Audio_IsOff())
        return -1;
    cAudio_Sound* pSound = Audio_GetSound(soundId);
    if (pSound == nullptr) {
        g_pDebugConsole->Printf("Error: no sound exists for soundid %d\n", soundId);
        return -1;
    }
    if (!Audio_IsOggSound(pSound)) {
        g_pDebugConsole->Printf("Error: cannot play uncompressed sounds in a sync group\n");
        return -1;
    }
    if (!g_AudioGroupMan.IsLoaded(pSound->m_group)) {
        g_pDebugConsole->Printf("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), pSound->m_group);
        return -1;
    }
    pSound->ResolveStreamPath();
    // The streamer reads a negative index as a play on a voice; a script's is a missing group.
    if (group < 0)
        return 0;
    return g_OggAudio.PlaySound(pSound, nullptr, group);
}
