// The sound record and how a SOND entry fills it.
#include "audio/Audio_Sound.h"

#include "audio/AL_Api.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_WAV.h"
#include "audio/Ogg_Audio.h"
#include "core/CommandLine_Switches.h"
#include "core/Game_Data_Reader.h"
#include "core/Little_Endian.h"
#include "data/Save_Area.h"

#include <filesystem>

namespace {

// SOND entry words by their byte offset.
constexpr size_t kEntryMode = 4;
// The file name word is not text but an offset to a string, which Load hands to the chunk's Text
// to turn into a pointer.
constexpr size_t kEntryFileName = 12;
constexpr size_t kEntryVolume = 20;
constexpr size_t kEntryGroup = 28;
constexpr size_t kEntryAudoIndex = 32;
constexpr size_t kEntrySize = 36;

struct ModeFlags
{
    // With streamed and compressed both false the sound plays from a mixer buffer, also when
    // decompressOnLoad is set.
    bool streamed, compressed, decompressOnLoad;
};

// Below 100 the mode is an older flags word; from 100 on it names one way of playing.
ModeFlags DecodeMode(int32_t mode)
{
    // Any positive old word means a streamed Ogg sound, so 1 gives streamed and compressed; 0 and
    // below give a plain WAV.
    if (mode < 100)
        return {mode > 0, mode > 0, false};
    switch (mode) {
    case 100: return {true, true, false};
    case 102: return {false, true, false};
    case 103: return {false, false, true};
    default: return {false, false, false};
    }
}

} // namespace

void cAudio_Sound::ReleaseData()
{
    // Both 0 and -1 stand for no buffer, so just positive ids are looked up. Resetting the id
    // afterwards makes a second call harmless, as when the destructor follows an unloaded group.
    if (m_mixerBuffer > 0 && ZqOpenAL::alIsBuffer(m_mixerBuffer))
        ZqOpenAL::alDeleteBuffers(1, &m_mixerBuffer);
    m_mixerBuffer = -1;
    m_pQueueVoice = nullptr;
    m_pData = nullptr;
    m_pOggData = nullptr;
    m_oggSize = 0;
}

void cAudio_Sound::LoadData(int32_t group)
{
    if (g_AudioOff || m_pData == nullptr)
        return;
    // A game without groups has every sound moved to group 0 and loaded, whatever number its entry
    // held.
    if (g_AudioGroupMan.Count() == 0)
        m_group = 0;
    else if (m_group != group)
        return;
    // Forgetting the path makes the next ResolveStreamPath search again.
    if (m_streamed) {
        m_resolvedPath.clear();
        return;
    }
    // The blob was checked to lie inside its image when it was bound.
    const int32_t length = int32_t(ReadU32LE(m_pData));
    const uint8_t* pBytes = m_pData + 4;
    if (m_decompressOnLoad || m_compressed) {
        // This points into the bound blob and copies nothing, so the image must stay in memory
        // until ReleaseData has cleared the pointer.
        m_pOggData = pBytes;
        m_oggSize = length;
        if (m_decompressOnLoad) {
            m_mixerBuffer = int32_t(DecompressOgg(this));
            if (m_mixerBuffer > 0)
                ZqOpenAL::alBufferSetOwned(m_mixerBuffer);
        }
        return;
    }
    const int32_t buffer = Audio_LoadWAV(pBytes, uint32_t(length));
    // On failure m_mixerBuffer keeps the value it had, which after Load is 0, no buffer.
    if (ZqOpenAL::alGetError() != ZqOpenAL::AL_NO_ERROR || buffer == 0) {
        // A buffer made before the error would be no one's.
        if (buffer != 0)
            ZqOpenAL::alDeleteBuffers(1, &buffer);
        return;
    }
    m_mixerBuffer = buffer;
}

bool cAudio_Sound::Load(const ChunkReader& chunk, size_t entry)
{
    const char* fileName = nullptr;
    // Both checks come before the first write to a member, so an entry that fails them leaves the
    // record as it was.
    if (!chunk.Need(entry, kEntrySize, "sound entry") ||
        !chunk.Text(ReadU32LE(chunk.base + entry + kEntryFileName), fileName, "sound file name"))
        return false;
    const uint8_t* p = chunk.base + entry;
    m_fileName = fileName != nullptr ? fileName : "";
    m_gain = FloatFromBits(ReadU32LE(p + kEntryVolume));
    m_pitch = 1.0f;
    m_audoIndex = int32_t(ReadU32LE(p + kEntryAudoIndex));
    m_group = int32_t(ReadU32LE(p + kEntryGroup));
    m_pData = nullptr;
    m_mixerBuffer = 0;
    m_fadeStartGain = m_fadeTargetGain = 0.0f;
    m_fadeStartTime = m_fadeEndTime = 0;
    // A length that is not positive means not measured yet; the first length query works it out
    // and stores it.
    m_length = -1.0f;
    m_sampleRate = 0;
    m_channels = 1;
    m_startOffset = 0.0f;
    const ModeFlags mode = DecodeMode(int32_t(ReadU32LE(p + kEntryMode)));
    m_streamed = mode.streamed;
    m_compressed = mode.compressed;
    m_decompressOnLoad = mode.decompressOnLoad;
    m_pOggData = nullptr;
    m_oggSize = 0;
    m_resolvedPath.clear();
    return true;
}

bool cAudio_Sound::ResolveStreamPath()
{
    // True here also covers sounds that need no file, so a caller can ask about any sound without
    // testing its kind.
    if (!m_streamed || !m_resolvedPath.empty())
        return true;
    const std::string path = ResolveReadPath(m_fileName);
    // The error_code form keeps the lookup from throwing; a path that cannot be examined counts as
    // no file.
    std::error_code ignored;
    if (path.empty() || !std::filesystem::is_regular_file(path, ignored))
        return false;
    m_resolvedPath = path;
    return true;
}

// A sound decoded whole at load (mode 103) answers false although its data began as Ogg, because
// it plays from its mixer buffer.
bool Audio_IsOggSound(const cAudio_Sound* pSound)
{
    return pSound != nullptr && (pSound->m_streamed || pSound->m_compressed);
}
