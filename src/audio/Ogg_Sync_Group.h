#pragma once
// A sync group: compressed sounds decoded in lockstep on the group's own "Ogg Sync Thread", mixed
// sample by sample with per-member gain ramps into 16 KB blocks that two mixer buffers take in
// turn on one mixer source of the group's own.
#include <cstdint>

#include "audio/Ogg_Decoder.h"

class cAudio_Sound;
struct SOggChannel;
struct Thread;

struct SOggSyncGroup
{
    SOggErrorText errors;
    uint8_t failed;                     // a member's stream could not be opened
    uint8_t quit;
    uint8_t threadMade;
    SOggChannel* pMembers;
    int32_t capacity;
    int32_t added;
    int32_t slot;
    int64_t position;                   // samples decoded, over the members
    int32_t underruns;                  // times the source ran dry and was restarted
    int32_t rate;                       // of the blocks, from the first member
    int32_t format;
    uint64_t* pSnapshot;                // the members' last request bytes
    Mutex* pLock;
    Thread* pThread;
    uint8_t running;
    uint8_t addingAllowed;
    uint8_t stopRequest, playRequest, pauseRequest, resumeRequest;
    uint8_t looping;
    uint8_t playing;
    uint8_t* pBlockMemory;
    uint8_t* pHalves[2];                // 128-byte aligned inside the block memory
    int32_t buffers[2];
    int32_t source;
    int32_t nextHalf;
    // Every member has ended: the queued blocks play out before the source is stopped.
    uint8_t ending;
};

// The group's "Ogg Sync Thread": a pass about every 16 ms until the group quits or fails.
uint32_t OggSyncGroup_ThreadMain(Thread* pThread);

// Makes a group of at most `members` sounds in a slot and starts its thread; null (with
// "Error %d creating ogg thread\n") when the thread cannot start.
SOggSyncGroup* OggSyncGroup_Create(int32_t slot, int32_t members, bool looping);
// Stops the thread, writes any message text left, and frees the group.
void OggSyncGroup_Destroy(SOggSyncGroup* pGroup);
// Adds a member; its index, also when the group is full and the sound is refused.
int32_t OggSyncGroup_Add(SOggSyncGroup* pGroup, cAudio_Sound* pSound);
void OggSyncGroup_Start(SOggSyncGroup* pGroup);
void OggSyncGroup_Stop(SOggSyncGroup* pGroup);
void OggSyncGroup_Pause(SOggSyncGroup* pGroup);
void OggSyncGroup_Resume(SOggSyncGroup* pGroup);
bool OggSyncGroup_IsPlaying(SOggSyncGroup* pGroup);
// Seconds played: the source's offset plus the group's position, at the first member's rate.
double OggSyncGroup_TrackPosition(SOggSyncGroup* pGroup);
// Whether a member plays or is about to play the sound.
bool OggSyncGroup_Uses(SOggSyncGroup* pGroup, const cAudio_Sound* pSound);
