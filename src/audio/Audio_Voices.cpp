// The voices' source pool, their tick and their report of the mixer's latched error.
#include "audio/Audio_Voices.h"
#include "audio/Audio_Recording.h"

#include "audio/AL_Api.h"
#include "audio/Audio_Group.h"
#include "audio/Ogg_Audio.h"
#include "core/Console.h"
#include "core/Pointer_Array.h"
#include "game/Option_Main.h"

#include <vector>

// Voice i plays on source i. The Ogg streamer keeps a pointer to these ids.
static std::vector<int32_t> s_sourceIds;

// STAND-IN: the voice table the Ogg streamer's tick finishes ended voices in; empty until voices
// are built.
static cArray<CNoise*> s_voices;

int32_t Audio_CheckError(const char* label)
{
    const int32_t error = ZqOpenAL::alGetError();
    if (error == ZqOpenAL::AL_NO_ERROR)
        return error;
    if (label != nullptr)
        g_pDebugConsole->Printf("OpenAL error: %d (%s)\n", error, label);
    else
        g_pDebugConsole->Printf("OpenAL error: %d\n", error);
    return error;
}

// STAND-IN: the pool is made without a voice limit until voices are built.
void Audio_CreateSources(int32_t count)
{
    // A second game in the same process makes its pool afresh.
    Audio_FreeSources();
    s_sourceIds.assign(size_t(count > 0 ? count : 0), 0);
    ZqOpenAL::alGenSources(int32_t(s_sourceIds.size()), s_sourceIds.data());
    if (const int32_t error = ZqOpenAL::alGetError(); error != ZqOpenAL::AL_NO_ERROR)
        g_pDebugConsole->Printf("Error creating audio sources %d\n", error);
    g_OggAudio.Init(kOggThreadCount, int32_t(s_sourceIds.size()), s_sourceIds.data());
    Audio_CheckError("Audio_CreateSources");
}

void Audio_FreeSources()
{
    // The streamer's threads play on the pool's sources.
    g_OggAudio.Shutdown();
    g_OggAudio.Init(kOggThreadCount, 0, nullptr);
    if (s_sourceIds.empty())
        return;
    for (const int32_t id : s_sourceIds)
        ZqOpenAL::alSourcei(id, ZqOpenAL::AL_BUFFER, 0);
    ZqOpenAL::alDeleteSources(int32_t(s_sourceIds.size()), s_sourceIds.data());
    s_sourceIds.clear();
}

void Audio_Tick()
{
    if (!Option_AudioOn())
        return;
    g_AudioGroupMan.Tick();
    g_OggAudio.Tick(s_voices);
    Audio_DeliverRecordings();
    // STAND-IN: the tick runs only the audio groups' and the Ogg streamer's ticks until voices
    // are built; the tick time, the listener, fades, fading stops, emitters, recorders and play
    // queues join it with them.
}
