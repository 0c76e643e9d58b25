// The audio front end's start-up, the sound tables, the SOND reader and the binding of AUDO
// blobs to the assets.
#include "audio/Audio_Main.h"

#include "audio/AL_Api.h"
#include "audio/Audio_Buffer_Sound.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Listener.h"
#include "audio/Audio_Recording.h"
#include "audio/Audio_Sound.h"
#include "audio/Audio_System.h"
#include "audio/Audio_Voices.h"
#include "audio/MCI_Command.h"
#include "audio/Ogg_Audio.h"
#include "audio/Sound_Hardware.h"
#include "audio/Video_Player.h"
#include "core/CommandLine_Switches.h"
#include "core/Console.h"
#include "core/Game_Data_Reader.h"
#include "core/Little_Endian.h"
#include "core/Runner_State.h"
#include "game/Option_Main.h"

#include <cstring>
#include <string>
#include <vector>

// Holds the four tables that sound ids resolve through and fills the asset table from the game
// data. Audio_Load makes a record for each used entry of the sound list, Audio_WAVs points those
// records at their bytes inside the chunk's image, and Audio_Prepare then has them load.
// Audio_WAVs copies nothing, so the image must stay in memory while m_pData is in use. Asset names
// live in two side vectors that must keep the same indexes as g_AudioAssets. Audio_ResetTables
// empties all of it before another game is read.
cOwningArrayDelete<cAudio_Sound*> g_AudioAssets;
cOwningArrayDelete<cAudio_Sound*> g_AudioBufferSounds;
cOwningArrayDelete<cAudio_Sound*> g_AudioQueues;
cOwningArrayDelete<cAudio_Sound*> g_AudioStreams;

namespace {

// The mixer voices play through: opened by the first start-up, kept for the run.
SoundHardware s_soundHardware;
// The mixer sources the voices use.
constexpr int32_t kSourceCount = 128;

// The assets' names, parallel to g_AudioAssets; an empty slot has no name.
std::vector<std::string> s_assetNames;
// Tells an asset with an empty name from an empty slot, since s_assetNames holds an empty string
// for both.
std::vector<bool> s_assetNamed;

// An index outside the table and an empty slot both answer null, so callers need a single test.
cAudio_Sound* Slot(cOwningArrayDelete<cAudio_Sound*>& table, int32_t index)
{
    return index >= 0 && index < table.Length() ? table[index] : nullptr;
}

// Gives error messages a name to print in every case: the chunk's own file, else the game file,
// else fixed words.
const char* ImageName(const ChunkReader& chunk)
{
    if (chunk.file != nullptr)
        return chunk.file;
    return g_pGameFileName != nullptr ? g_pGameFileName : "the game data file";
}

// The blob at an offset of the chunk's image, when its length word and bytes lie inside it.
const uint8_t* CheckedBlob(const ChunkReader& chunk, uint32_t offset)
{
    // The offset is tested first so that the subtraction cannot go below zero and wrap.
    if (offset > chunk.fileSize || chunk.fileSize - offset < 4)
        return nullptr;
    // With 100 bytes in the image and offset 80, 20 bytes remain and 16 of them follow the length
    // word: a length of 16 passes, 17 fails. The pointer returned is that of the length word, not
    // of the bytes after it.
    const int32_t length = int32_t(ReadU32LE(chunk.base + offset));
    if (length < 0 || size_t(length) > chunk.fileSize - offset - 4)
        return nullptr;
    return chunk.base + offset;
}

} // namespace

bool Audio_Load(const ChunkReader& chunk)
{
    g_pTraceConsole->Printf("Audio_Load()\n");
    uint32_t count = 0;
    const uint8_t* offsets = nullptr;
    if (!chunk.WordTable(chunk.start, count, offsets, "sound list"))
        return false;
    // Going through length 0 drops the previous records, so the new length starts with empty
    // slots.
    g_AudioAssets.SetLength(0);
    g_AudioAssets.SetLength(int32_t(count));
    s_assetNames.assign(count, std::string());
    s_assetNamed.assign(count, false);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = ReadU32LE(offsets + 4 * size_t(i));
        // A zero offset leaves the slot empty but keeps its index, because a sound's id is its
        // position in this list.
        if (entry == 0)
            continue;
        const char* name = nullptr;
        auto* pSound = new cAudio_Sound();
        // Stored before the checks below, so the table already owns the record when one of them
        // returns early.
        g_AudioAssets[int32_t(i)] = pSound;
        // The entry's first word is the offset of its name. Need must succeed before that word is
        // read, and the order of the conditions sees to it.
        if (!chunk.Need(entry, 4, "sound entry") || !chunk.Text(ReadU32LE(chunk.base + entry), name, "sound name") ||
            !pSound->Load(chunk, entry))
            return false;
        s_assetNames[i] = name != nullptr ? name : "";
        s_assetNamed[i] = true;
    }
    return true;
}

bool Audio_WAVs(const ChunkReader& chunk, int audioGroup)
{
    g_pTraceConsole->Printf("Audio_WAVs()\n");
    uint32_t count = 0;
    const uint8_t* offsets = nullptr;
    if (!chunk.WordTable(chunk.start, count, offsets, "audio list"))
        return false;
    // Without audio groups every sound is moved to group 0, so a call for group 0 binds them all.
    const bool grouped = g_AudioGroupMan.Count() > 0;
    for (int32_t i = 0; i < g_AudioAssets.Length(); ++i) {
        cAudio_Sound* pSound = g_AudioAssets[i];
        if (pSound == nullptr)
            continue;
        if (!grouped)
            pSound->m_group = 0;
        if (pSound->m_group != audioGroup)
            continue;
        // Cleared first, so that a sound with no usable index or offset ends up without data
        // instead of keeping an earlier pointer.
        pSound->m_pData = nullptr;
        // The negative case is tested before the cast, which would turn it into a huge unsigned
        // number.
        if (pSound->m_audoIndex < 0 || uint32_t(pSound->m_audoIndex) >= count)
            continue;
        const uint32_t offset = ReadU32LE(offsets + 4 * size_t(pSound->m_audoIndex));
        if (offset == 0)
            continue;
        pSound->m_pData = CheckedBlob(chunk, offset);
        // A blob that does not fit costs only its own sound: it is reported, the loop goes on and
        // the function still answers true.
        if (pSound->m_pData == nullptr)
            g_pErrorConsole->Printf("Sound %d: audio data at offset %u does not fit in %s\n", i, offset,
                                    ImageName(chunk));
    }
    return true;
}

cAudio_Sound* Audio_GetSound(int32_t id)
{
    if (id >= 0 && id <= g_AudioAssets.Length())
        return Slot(g_AudioAssets, id);
    if (id >= kSoundIdBufferSounds && id < kSoundIdQueues)
        return Slot(g_AudioBufferSounds, id - kSoundIdBufferSounds);
    // Each range is turned into a slot by taking off its base: with queue ids starting at 200000,
    // id 200003 is slot 3 of g_AudioQueues.
    if (id >= kSoundIdQueues && id < kSoundIdStreams)
        return Slot(g_AudioQueues, id - kSoundIdQueues);
    if (id >= kSoundIdStreams && id < kSoundIdVoices) {
        cAudio_Sound* pStream = Slot(g_AudioStreams, id - kSoundIdStreams);
        return pStream != nullptr && !pStream->m_beingDestroyed ? pStream : nullptr;
    }
    return nullptr;
}

int32_t Audio_FindSoundByName(const char* name)
{
    if (name == nullptr)
        return -1;
    // Runs from the end so that the highest index wins among equal names. The test comes before
    // the decrement, so index 0 is still visited and an empty list is not entered.
    for (size_t i = s_assetNames.size(); i-- > 0;)
        if (s_assetNamed[i] && s_assetNames[i] == name)
            return int32_t(i);
    return -1;
}

const char* Audio_AssetName(int32_t index)
{
    // The pointer refers into s_assetNames and is good only until Audio_Load or Audio_ResetTables
    // changes the names.
    return index >= 0 && size_t(index) < s_assetNames.size() && s_assetNamed[size_t(index)]
               ? s_assetNames[size_t(index)].c_str()
               : nullptr;
}

const char* Audio_GetName(int32_t id)
{
    if (g_AudioOff || !Option_AudioOn())
        return "<undefined>";
    // A voice handle is first exchanged for the id of the sound it plays; -1 for a voice not found
    // makes the name lookup fail.
    if (id >= kSoundIdVoices) {
        const CNoise* pVoice = Audio_FindVoice(id);
        id = pVoice != nullptr ? pVoice->m_soundId : -1;
    }
    const char* name = Audio_AssetName(id);
    return name != nullptr ? name : "<undefined>";
}

void Audio_Init()
{
    s_soundHardware.Init();
    if (g_AudioOff) {
        g_GameOptions.audioOn = false;
        return;
    }
    if (!Option_AudioOn())
        return;
    // Made once and reused by later start-ups, so a master gain set earlier remains while position
    // and orientation are set anew below.
    if (g_pAudioListener == nullptr)
        g_pAudioListener = new CListener();
    Audio_CreateSources(kSourceCount);
    ZqOpenAL::alDistanceModel(ZqOpenAL::AL_INVERSE_DISTANCE);
    // These setters only store and raise m_changed; the mixer hears the values at the next Apply.
    g_pAudioListener->SetPosition(0.0f, 0.0f, 0.0f);
    g_pAudioListener->SetOrientation(0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f);
    Audio_CheckError("Audio_Init");
}

void Audio_Prepare()
{
    if (g_AudioOff || !Option_AudioOn())
        return;
    g_AudioGroupMan.BindSounds(g_AudioAssets);
    for (int32_t i = 0; i < g_AudioAssets.Length(); ++i)
        if (cAudio_Sound* pSound = g_AudioAssets[i])
            pSound->LoadData(0);
}

void Audio_ResetTables()
{
    // The streamer's threads decode the sounds' bytes, the load threads write into the sounds,
    // and the sounds' buffers point into the group files.
    g_OggAudio.Shutdown();
    g_AudioGroupMan.Create(0);
    g_AudioAssets.SetLength(0);
    Audio_FreeAllBufferSounds();
    g_AudioQueues.SetLength(0);
    g_AudioStreams.SetLength(0);
    // The names go with the records, or Audio_FindSoundByName would still answer indexes whose
    // sounds are gone.
    s_assetNames.clear();
    s_assetNamed.clear();
}

void Audio_Shutdown()
{
    Video_Shutdown();
    MCI_CloseAll();
    Audio_FreeRecordings();
    // Sources go before the sounds: OpenAL refuses to delete a buffer that a source still holds.
    Audio_FreeSources();
    Audio_ResetTables();
}
