// The group table and the AGRP reader.
#include "audio/Audio_Group.h"

#include "audio/Audio_System.h"
#include "core/Console.h"
#include "core/Game_Data_Reader.h"
#include "core/Little_Endian.h"

CAudioGroupMan g_AudioGroupMan;

void CAudioGroupMan::Create(int32_t count)
{
    m_groups.clear();
    m_groups.resize(size_t(count < 0 ? 0 : count));
    for (size_t i = 0; i < m_groups.size(); ++i)
        m_groups[i].m_id = int32_t(i);
}

CAudioGroup* CAudioGroupMan::Get(int32_t id)
{
    return id >= 0 && id < Count() ? &m_groups[size_t(id)] : nullptr;
}

bool CAudioGroupMan::IsLoaded(int32_t id)
{
    if (id == 0)
        return true;
    const CAudioGroup* pGroup = Get(id);
    return pGroup != nullptr && pGroup->m_state == eAudioGroup_Loaded;
}

const char* CAudioGroupMan::GetName(int32_t id)
{
    const CAudioGroup* pGroup = Get(id);
    return pGroup != nullptr ? pGroup->m_name.c_str() : "<undefined>";
}

bool AudioGroup_Load(const ChunkReader& chunk)
{
    g_pTraceConsole->Printf("AudioGroup_Load()\n");
    uint32_t count = 0;
    const uint8_t* offsets = nullptr;
    if (!chunk.WordTable(chunk.start, count, offsets, "audio group list"))
        return false;
    g_AudioGroupMan.Create(int32_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = ReadU32LE(offsets + 4 * size_t(i));
        const char* name = nullptr;
        if (!chunk.Need(entry, 4, "audio group entry") ||
            !chunk.Text(ReadU32LE(chunk.base + entry), name, "audio group name"))
            return false;
        g_AudioGroupMan.Get(int32_t(i))->m_name = name != nullptr ? name : "";
    }
    return true;
}
