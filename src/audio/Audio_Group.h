#pragma once
// Audio groups: the AGRP chunk's groups, whose sounds load together. Group 0 is the game data
// file's own and always counts as loaded.
#include <cstdint>
#include <string>
#include <vector>

class cAudio_Sound;

enum eAudioGroupState : int32_t
{
    eAudioGroup_Unloaded = 0,
    eAudioGroup_Loading = 1,
    eAudioGroup_Loaded = 2,
    eAudioGroup_Unloading = 3,
};

struct CAudioGroup
{
    int32_t m_state = eAudioGroup_Unloaded;
    int32_t m_id = 0;
    int32_t m_soundCount = 0;
    int32_t m_soundsListed = 0;
    int32_t m_soundsLoaded = 0;
    int32_t m_progress = 0;
    bool m_threadStarted = false;
    std::vector<uint8_t> m_fileImage; // empty while unloaded
    std::string m_name;
    std::vector<cAudio_Sound*> m_sounds;
};

class CAudioGroupMan
{
public:
    // Makes `count` unloaded groups numbered by position, dropping any earlier table.
    void Create(int32_t count);
    int32_t Count() const { return int32_t(m_groups.size()); }
    CAudioGroup* Get(int32_t id);

    bool IsLoaded(int32_t id);
    // The group's name, or "<undefined>".
    const char* GetName(int32_t id);

private:
    std::vector<CAudioGroup> m_groups;
};

extern CAudioGroupMan g_AudioGroupMan;
