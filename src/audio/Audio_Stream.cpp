// Streams: their records, made over a file found on disk, and their deferred free.
#include "audio/Audio_Stream.h"

#include "audio/Audio_Main.h"
#include "audio/Audio_Runtime_Sounds.h"
#include "audio/Audio_Sound.h"
#include "core/Console.h"
#include "data/Save_Area.h"

#include <string>

// The save area wins over the read path when both hold the file. The full path found is stored as
// the resolved path too, so ResolveStreamPath has nothing left to look up.
int32_t Audio_CreateStream(const char* fileName)
{
    const char* name = fileName != nullptr ? fileName : "";
    std::string path = ResolveSavePath(name);
    if (path.empty() || !FileExistsUtf8(path.c_str())) {
        path = ResolveReadPath(name);
        if (path.empty() || !FileExistsUtf8(path.c_str())) {
            g_pDebugConsole->Printf("audio_create_stream : could not file file '%s'\n", name);
            return -1;
        }
    }
    // The slot is taken once a file is known to exist, so a failed call leaves the table
    // untouched. Slot 2 becomes id 300002.
    const int32_t slot = Audio_TakeSlot(g_AudioStreams, 1);
    cAudio_Sound* pStream = g_AudioStreams[slot];
    pStream->m_mixerBuffer = 0;
    pStream->m_channels = 1;
    pStream->m_length = 0.0f;
    pStream->m_group = 0;
    pStream->m_streamed = true;
    pStream->m_compressed = true;
    pStream->m_fileName = path;
    pStream->m_resolvedPath = path;
    const int32_t id = kSoundIdStreams + slot;
    g_pDebugConsole->Printf("create stream %d\n", id);
    return id;
}

int32_t Audio_DestroyStream(int32_t id)
{
    if (id < kSoundIdStreams || id >= kSoundIdVoices) {
        g_pDebugConsole->Printf("audio_destroy_stream : Invalid stream id: %d\n", id);
        return -1;
    }
    const int32_t slot = id - kSoundIdStreams;
    if (slot >= g_AudioStreams.Length() || g_AudioStreams[slot] == nullptr)
        return -1;
    Audio_StopVoicesOfSound(id);
    // The record is marked, not deleted, so its slot is not empty and Audio_TakeSlot cannot give
    // the same id to a new stream yet.
    g_AudioStreams[slot]->m_beingDestroyed = true;
    return 1;
}
