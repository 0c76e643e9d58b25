#pragma once
// The sound record: a sound asset, buffer sound, play queue or stream, with the data it plays.
#include <cstdint>
#include <string>

struct ChunkReader;
struct CNoise;

// Ranges of the one sound id space; voice handles start above the last.
constexpr int32_t kSoundIdBufferSounds = 100000;
constexpr int32_t kSoundIdQueues = 200000;
constexpr int32_t kSoundIdStreams = 300000;
constexpr int32_t kSoundIdVoices = 400000;

class cAudio_Sound
{
public:
    cAudio_Sound() = default;
    cAudio_Sound(const cAudio_Sound&) = delete;
    cAudio_Sound& operator=(const cAudio_Sound&) = delete;
    // Deletes the mixer buffer when it still exists.
    ~cAudio_Sound() { ReleaseData(); }

    // Fills the record from a SOND entry at a file offset of the chunk's image; false (reported
    // through the chunk) when the entry or its file name string does not lie inside the image.
    bool Load(const ChunkReader& chunk, size_t entry);
    // Makes the bound blob playable when the sound belongs to the group being loaded (any sound
    // while the game has no groups): a WAV becomes a mixer buffer over its bytes, Ogg data is
    // kept for the streamer or decoded whole, a streamed sound finds its file again when played.
    void LoadData(int32_t group);
    // The group's file is going: the mixer buffer is deleted and nothing points into the file.
    void ReleaseData();
    // A streamed sound without a resolved path looks its file up through the read path and keeps
    // the full path when the file exists; whether the sound has its path.
    bool ResolveStreamPath();

    std::string m_fileName;
    float m_gain = 1.0f;
    float m_pitch = 1.0f;
    const uint8_t* m_pData = nullptr; // the AUDO blob: an int32 length, then the bytes
    int32_t m_sourceBuffer = -1;
    int32_t m_audoIndex = 0;
    int32_t m_mixerBuffer = -1;
    float m_fadeStartGain = 0.0f, m_fadeTargetGain = 0.0f;
    int64_t m_fadeStartTime = 0, m_fadeEndTime = 0;
    bool m_streamed = false;
    bool m_compressed = false;
    bool m_decompressOnLoad = false;
    bool m_beingDestroyed = false;
    const uint8_t* m_pOggData = nullptr;
    int32_t m_oggSize = 0;
    std::string m_resolvedPath; // empty until found
    float m_length = -1.0f;
    int32_t m_sampleRate = 0;
    int32_t m_channels = 1;
    float m_startOffset = 0.0f;
    int32_t m_group = 0;
    int32_t m_queueFormat = 0;
    int32_t m_queueChannelMode = 0;
    CNoise* m_pQueueVoice = nullptr;
    bool m_isQueue = false;
};

// Played by the Ogg streamer: streamed or compressed.
bool Audio_IsOggSound(const cAudio_Sound* pSound);
