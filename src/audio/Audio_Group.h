#pragma once
// Audio groups: the AGRP chunk's groups, whose sounds load together. Group 0 is the game data
// file's own and always counts as loaded; every other group's sounds come from its own file,
// "audiogroup<id>.dat", read by a thread of its own while the game runs.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Pointer_Array.h"

class cAudio_Sound;
struct Thread;

enum eAudioGroupState : int32_t
{
    eAudioGroup_Unloaded = 0,
    eAudioGroup_Loading = 1,
    eAudioGroup_Loaded = 2,
    eAudioGroup_Unloading = 3,
};

// Frees a whole file the file layer read (the memory manager's allocation).
struct FileBytesFree
{
    void operator()(uint8_t* pBytes) const;
};

struct CAudioGroup
{
    CAudioGroup();
    // Waits for a load thread that still runs: it writes into the group.
    ~CAudioGroup();
    CAudioGroup(const CAudioGroup&) = delete;
    CAudioGroup& operator=(const CAudioGroup&) = delete;

    int32_t m_state = eAudioGroup_Unloaded;
    int32_t m_id = 0;
    int32_t m_soundCount = 0;
    int32_t m_soundsListed = 0;
    int32_t m_soundsLoaded = 0; // with m_progress, under the load thread's "TermMutex"
    int32_t m_progress = 0;     // percent
    bool m_threadStarted = false;
    // The group file while the group is loaded: its sounds play from their bytes in place.
    std::unique_ptr<uint8_t, FileBytesFree> m_pFileImage;
    size_t m_fileSize = 0;
    std::string m_name;
    // Made by the first load and kept.
    std::unique_ptr<Thread> m_pThread;
    std::vector<cAudio_Sound*> m_sounds;
};

class CAudioGroupMan
{
public:
    // Makes `count` unloaded groups numbered by position, dropping any earlier table (after its
    // load threads have ended).
    void Create(int32_t count);
    int32_t Count() const { return int32_t(m_groups.size()); }
    CAudioGroup* Get(int32_t id);

    // Gives every group the list of its assets, in asset order; assets of groups outside the
    // table are left out.
    void BindSounds(cOwningArrayDelete<cAudio_Sound*>& assets);
    bool IsLoaded(int32_t id);
    // The group's name, or "<undefined>".
    const char* GetName(int32_t id);

    // Starts loading an unloaded group with sounds from its file; false when no load started.
    bool Load(int32_t id);
    // Starts unloading a loaded group: its voices fade out, and a later tick frees its sounds.
    bool Unload(int32_t id);
    // Percent loaded: 100 for group 0 and loaded groups, 0 for unknown and unloaded ones.
    int32_t GetProgress(int32_t id);
    // Once per frame on the main thread: groups whose load thread has ended become loaded (and
    // the game hears of it), unloading groups whose voices have ended free their sounds.
    void Tick();

private:
    std::vector<std::unique_ptr<CAudioGroup>> m_groups;
};

extern CAudioGroupMan g_AudioGroupMan;
