#pragma once
// Ogg Vorbis sounds: decoding a whole sound into a mixer buffer, reading a stream's format, and
// the streamer that plays compressed and streamed sounds through "OggThread" pollers and plays
// sync groups on their own threads.
#include <cstdint>

#include "audio/Ogg_Thread.h"
#include "core/Pointer_Array.h"

class cAudio_Sound;
struct CNoise;
struct SOggChannel;
struct SOggSyncGroup;

// Decodes a whole in-memory Ogg sound into a new mixer buffer; the buffer id, or 0 on failure. The
// caller hands the buffer ownership of the decoded data.
uint32_t DecompressOgg(cAudio_Sound* sound);
// Opens the sound's stream once and stores its length, rate and channel count in it.
void OggReadStreamInfo(cAudio_Sound* sound);

constexpr int32_t kOggThreadCount = 4;

// The one process-wide streamer. Every call comes from the main thread.
class COggAudio
{
public:
    // Lays out the channels over a pool of sources (the pool's ids, kept, not owned); no thread
    // starts until a voice first needs it.
    void Init(int32_t threads, int32_t sources, const int32_t* pSourceIds);
    // Stops and frees every thread and sync group.
    void Shutdown();
    // Once per frame: prints the threads' messages, polls in main-thread polling mode, finishes
    // the voices whose channels have ended, frees destroyed streams nothing plays any more and
    // destroys failed sync groups.
    void Tick(cArray<CNoise*>& voices);

    // Asks the voice's channel to play the sound; the channel index, or -1. With a group index the
    // sound joins that sync group instead: the member index.
    int32_t PlaySound(cAudio_Sound* pSound, CNoise* pVoice, int32_t group);
    void Pause(int32_t sourceIndex);
    void Resume(int32_t sourceIndex, CNoise* pVoice);
    void Seek(int32_t sourceIndex, float seconds);
    void Stop(int32_t sourceIndex);
    // The channel of the voice on that source (group -1), or the member of a sync group whose
    // source index is the one given; null when there is none.
    SOggChannel* FindChannel(int32_t sourceIndex, int32_t group);

    // Sync groups, named by their slot in the group table.
    int32_t CreateSyncGroup(bool looping);
    void DestroySyncGroup(int32_t slot);
    void StartSyncGroup(int32_t slot);
    void StopSyncGroup(int32_t slot);
    void PauseSyncGroup(int32_t slot);
    void ResumeSyncGroup(int32_t slot);
    bool SyncGroupIsPlaying(int32_t slot);
    // Seconds played, or -1 for an empty slot.
    double SyncGroupTrackPosition(int32_t slot);
    // The group in a slot, or null.
    SOggSyncGroup* SyncGroup(int32_t slot) const;

    SOggThread m_threads[kOggThreadCount] = {};
    SOggSyncGroup** m_ppGroups = nullptr;
    int32_t m_groupCapacity = 0;
    int32_t m_groupCount = 0;           // one past the highest slot used
    int32_t m_groupGrow = 8;
    int32_t m_threadCount = kOggThreadCount;
    int32_t m_channelTotal = 0;
    int32_t m_debugSyncGroup = -1;      // the group the sync-group overlay shows

private:
    // The thread that serves a source, made on first use; null when the pool has no room for it.
    SOggThread* ThreadFor(int32_t sourceIndex, bool make);
    SOggChannel* ChannelOf(int32_t sourceIndex, bool make);
    int32_t AddToSyncGroup(cAudio_Sound* pSound, int32_t slot);
    void FreeDestroyedStreams();
    bool SoundInUse(const cAudio_Sound* pSound);

    const int32_t* m_pSourceIds = nullptr;
    int32_t m_sourceCount = 0;
};

extern COggAudio g_OggAudio;
