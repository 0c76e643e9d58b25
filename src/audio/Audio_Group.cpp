// The group table, the AGRP reader, and loading and unloading groups from their own files.
#include "audio/Audio_Group.h"

#include "audio/Audio_Main.h"
#include "audio/Audio_Sound.h"
#include "audio/Audio_System.h"
#include "audio/Audio_Voices.h"
#include "core/Console.h"
#include "core/Game_Data_Reader.h"
#include "core/Little_Endian.h"
#include "core/Memory_Manager.h"
#include "core/Thread.h"
#include "data/DS_Native.h"
#include "data/Save_Area.h"
#include "game/Run_Loop.h"

#include <cstdio>
#include <cstring>

// Tracks which sound groups are in memory and moves them through unloaded, loading, loaded and
// unloading. Load reads and checks a group's file, binds its sound data and starts a thread that
// loads the sounds one by one; Unload only asks the voices to stop. Tick completes both: it marks
// a group loaded and posts the event once the thread has ended, or frees the data once the group
// is silent. The thread shares its progress counters with the main thread under the thread
// record's lock. BindSounds must have run before Load, which refuses a group with no sounds.
CAudioGroupMan g_AudioGroupMan;

namespace {

// The Other event the game hears a group's load by.
constexpr int32_t kAudioGroupLoadEvent = 72;
// A group file is a container whose first chunk is AUDO: the tag at 8, its size at 12.
constexpr size_t kGroupChunkTag = 8;
constexpr size_t kGroupChunkSize = 12;
// The chunk's data starts here, after its size field, so this is also the smallest file size whose
// tag and size can be read.
constexpr size_t kGroupPayload = 16;

const char* StateName(int32_t state)
{
    switch (state) {
    case eAudioGroup_Unloaded: return "Unloaded";
    case eAudioGroup_Loading: return "Loading...";
    case eAudioGroup_Loaded: return "Loaded";
    default: return "Unloading...";
    }
}

void SetState(CAudioGroup& group, int32_t state)
{
    group.m_state = state;
    g_pDebugConsole->Printf("Audio group %d -> %s\n", group.m_id, StateName(state));
}

// The AUDO chunk of a group file. Beyond the tag and a size that is not 0, the chunk must lie
// inside the file and hold its whole blob list, so that binding the blobs never reads outside
// the image (each blob is checked as it is bound).
bool ReadGroupChunk(uint8_t* pImage, size_t size, const char* fileName, ChunkReader& chunk)
{
    // The length is tested first, so neither the tag nor the size is read from a shorter file.
    if (size < kGroupPayload || std::memcmp(pImage + kGroupChunkTag, "AUDO", 4) != 0)
        return false;
    const uint32_t chunkSize = ReadU32LE(pImage + kGroupChunkSize);
    // Compared by subtraction, which cannot wrap after the length test: a file of 100 bytes admits
    // a chunk of at most 84.
    if (chunkSize == 0 || chunkSize > size - kGroupPayload)
        return false;
    chunk.base = pImage;
    chunk.fileSize = size;
    std::memcpy(chunk.tag, "AUDO", 5);
    chunk.start = kGroupPayload;
    chunk.size = chunkSize;
    chunk.file = fileName;
    // The first word is the blob count, followed by one 4-byte offset per blob: a chunk of 20
    // bytes has room for (20 - 4) / 4 = 4 offsets.
    return chunk.Holds(chunk.start, 4) && ReadU32LE(pImage + chunk.start) <= (chunkSize - 4) / 4;
}

// The load thread's work, or the caller's when the thread cannot start: the group's sounds in
// asset order, counting progress under the thread record's lock.
void LoadGroupSounds(CAudioGroup& group)
{
    // The thread record must exist even when no thread runs, because its lock is taken on both
    // paths; Load creates it beforehand.
    Mutex& lock = *group.m_pThread->pTermMutex;
    for (int32_t i = 0; i < g_AudioAssets.Length(); ++i) {
        cAudio_Sound* pSound = g_AudioAssets[i];
        if (pSound == nullptr || pSound->m_group != group.m_id)
            continue;
        // Done outside the lock, so a progress query waits only for the counter update and not for
        // a whole sound.
        pSound->LoadData(group.m_id);
        lock.Enter();
        ++group.m_soundsLoaded;
        // Whole percent, rounded down: 3 of 8 sounds gives 300 / 8 = 37. The inner test keeps the
        // divisor from being 0.
        group.m_progress = group.m_soundsLoaded * 100 / (group.m_soundCount > 0 ? group.m_soundCount : 1);
        lock.Leave();
    }
}

uint32_t LoadThreadMain(Thread* pThread)
{
    LoadGroupSounds(*static_cast<CAudioGroup*>(pThread->argument));
    return 0;
}

void PostLoadedEvent(int32_t id)
{
    // Tested before the map is made, so no map is created when nobody would receive it.
    if (g_pPostAsyncEvent == nullptr)
        return;
    const int32_t map = DsMap_CreateFromPairs(2, "type", 0.0, "audiogroup_load", "group_id", double(id), nullptr);
    g_pPostAsyncEvent(map, kAudioGroupLoadEvent);
}

} // namespace

void FileBytesFree::operator()(uint8_t* pBytes) const
{
    MM_FREE(pBytes);
}

CAudioGroup::CAudioGroup() = default;

CAudioGroup::~CAudioGroup()
{
    // Members are destroyed after this body, so the thread has ended before the file image and the
    // group's other fields go.
    if (m_pThread != nullptr)
        m_pThread->Join();
}

void CAudioGroupMan::Create(int32_t count)
{
    m_groups.clear();
    for (int32_t i = 0; i < count; ++i) {
        // Each group is allocated on its own, so its address holds while the vector grows; the
        // load thread is handed that address.
        m_groups.push_back(std::make_unique<CAudioGroup>());
        m_groups.back()->m_id = i;
    }
}

CAudioGroup* CAudioGroupMan::Get(int32_t id)
{
    return id >= 0 && id < Count() ? m_groups[size_t(id)].get() : nullptr;
}

void CAudioGroupMan::BindSounds(cOwningArrayDelete<cAudio_Sound*>& assets)
{
    // Counts each group's assets first, then sizes the lists and fills them, with m_soundsListed
    // as the write position. Assets of groups 0, 1, 0 give group 0 the first and third asset and
    // group 1 the second. Starting from zero lets it be run again.
    for (auto& pGroup : m_groups) {
        pGroup->m_soundCount = 0;
        pGroup->m_soundsListed = 0;
    }
    for (int32_t i = 0; i < assets.Length(); ++i)
        if (CAudioGroup* pGroup = assets[i] != nullptr ? Get(assets[i]->m_group) : nullptr)
            ++pGroup->m_soundCount;
    for (auto& pGroup : m_groups)
        pGroup->m_sounds.assign(size_t(pGroup->m_soundCount), nullptr);
    for (int32_t i = 0; i < assets.Length(); ++i)
        if (CAudioGroup* pGroup = assets[i] != nullptr ? Get(assets[i]->m_group) : nullptr)
            pGroup->m_sounds[size_t(pGroup->m_soundsListed++)] = assets[i];
}

bool CAudioGroupMan::IsLoaded(int32_t id)
{
    // Answered without a lookup, so it holds even while the table is empty.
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

bool CAudioGroupMan::Load(int32_t id)
{
    // Group 0 is refused because it has no file of its own, and a group in any state but unloaded
    // is refused so that its image is not replaced while in use.
    CAudioGroup* pGroup = id > 0 ? Get(id) : nullptr;
    if (pGroup == nullptr || pGroup->m_soundCount == 0 || pGroup->m_state != eAudioGroup_Unloaded)
        return false;
    char fileName[32];
    std::snprintf(fileName, sizeof fileName, "audiogroup%d.dat", id);
    size_t size = 0;
    std::unique_ptr<uint8_t, FileBytesFree> pImage(LoadFileFromReadPath(fileName, &size));
    if (pImage == nullptr) {
        g_pDebugConsole->Printf("Failed to load %s\n", fileName);
        return false;
    }
    ChunkReader chunk;
    if (!ReadGroupChunk(pImage.get(), size, fileName, chunk)) {
        g_pDebugConsole->Printf("Format error loading %s\n", fileName);
        return false;
    }
    // The group takes ownership before any sound is bound to the bytes. Moving the pointer does
    // not move the bytes, so the chunk's base stays valid.
    pGroup->m_pFileImage = std::move(pImage);
    pGroup->m_fileSize = size;
    SetState(*pGroup, eAudioGroup_Loading);
    // Reset before the thread starts, while nothing else writes these counters, so no lock is
    // needed.
    pGroup->m_soundsLoaded = 0;
    pGroup->m_progress = 0;
    // Binding is finished on the calling thread before the load thread starts on the sounds.
    Audio_WAVs(chunk, id);
    if (pGroup->m_pThread == nullptr)
        pGroup->m_pThread = std::make_unique<Thread>();
    pGroup->m_threadStarted = pGroup->m_pThread->Start(LoadThreadMain, pGroup, "Audio group load thread", 1);
    // Without a thread the sounds load here and the call blocks; the group still stays in the
    // loading state, and Tick makes it loaded and posts the event as usual.
    if (!pGroup->m_threadStarted)
        LoadGroupSounds(*pGroup);
    return true;
}

bool CAudioGroupMan::Unload(int32_t id)
{
    CAudioGroup* pGroup = id > 0 ? Get(id) : nullptr;
    if (pGroup == nullptr || pGroup->m_state != eAudioGroup_Loaded)
        return false;
    // The data stays in place for now, because fading voices still read it; Tick frees it once the
    // group is silent.
    SetState(*pGroup, eAudioGroup_Unloading);
    Audio_StopGroup(id);
    return true;
}

int32_t CAudioGroupMan::GetProgress(int32_t id)
{
    if (id == 0)
        return 100;
    CAudioGroup* pGroup = Get(id);
    if (pGroup == nullptr)
        return 0;
    if (pGroup->m_state == eAudioGroup_Loaded)
        return 100;
    if (pGroup->m_state != eAudioGroup_Loading || pGroup->m_pThread == nullptr)
        return 0;
    // The load thread writes m_progress under this same lock.
    Mutex& lock = *pGroup->m_pThread->pTermMutex;
    lock.Enter();
    const int32_t progress = pGroup->m_progress;
    lock.Leave();
    return progress;
}

void CAudioGroupMan::Tick()
{
    // Starts at 1: group 0 is never loaded or unloaded here.
    for (size_t i = 1; i < m_groups.size(); ++i) {
        CAudioGroup& group = *m_groups[i];
        if (group.m_state == eAudioGroup_Unloading) {
            if (!Audio_GroupIsSilent(group.m_id))
                continue;
            // The sounds let go of their data before the image is freed, since they play from its
            // bytes in place.
            for (cAudio_Sound* pSound : group.m_sounds)
                pSound->ReleaseData();
            group.m_pFileImage.reset();
            group.m_fileSize = 0;
            SetState(group, eAudioGroup_Unloaded);
        } else if (group.m_state == eAudioGroup_Loading) {
            // The thread's last store: every sound it loaded is complete once it reads clear.
            if (group.m_pThread == nullptr || group.m_pThread->running.load() != 0)
                continue;
            SetState(group, eAudioGroup_Loaded);
            // A thread that failed to start has nothing to join.
            if (group.m_threadStarted)
                group.m_pThread->Join();
            // Posted after the state change, so a handler that asks IsLoaded gets true.
            PostLoadedEvent(group.m_id);
        }
    }
}

bool AudioGroup_Load(const ChunkReader& chunk)
{
    g_pTraceConsole->Printf("AudioGroup_Load()\n");
    uint32_t count = 0;
    const uint8_t* offsets = nullptr;
    if (!chunk.WordTable(chunk.start, count, offsets, "audio group list"))
        return false;
    g_AudioGroupMan.Create(int32_t(count));
    // Two steps lead to a name: the table gives the entry's offset, and the entry's first word
    // gives the text's offset. Both are checked before use, and a bad one ends the read with the
    // groups already created.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = ReadU32LE(offsets + 4 * size_t(i));
        const char* name = nullptr;
        if (!chunk.Need(entry, 4, "audio group entry") ||
            !chunk.Text(ReadU32LE(chunk.base + entry), name, "audio group name"))
            return false;
        // A std::string must not be assigned a null pointer, so a missing name becomes an empty
        // one.
        g_AudioGroupMan.Get(int32_t(i))->m_name = name != nullptr ? name : "";
    }
    return true;
}
