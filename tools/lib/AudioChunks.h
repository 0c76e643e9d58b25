#pragma once
// The sound chunks: SOND (the sound assets), AGRP (the audio groups) and AUDO (the sounds' bytes,
// each a length word and a WAV or Ogg Vorbis file).
#include "GameDataWriter.h"
#include "JsonField.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tools {

// SOND mode words.
constexpr int32_t SOUND_MODE_STREAMED = 100;
constexpr int32_t SOUND_MODE_UNCOMPRESSED = 101;
constexpr int32_t SOUND_MODE_COMPRESSED = 102;
constexpr int32_t SOUND_MODE_DECOMPRESS_ON_LOAD = 103;

struct SoundSpec
{
    std::string name;
    int32_t mode = SOUND_MODE_UNCOMPRESSED;
    std::string fileName;
    float volume = 1.0f;
    int32_t group = 0;
    int32_t audoIndex = 0;
};

class SoundChunk : public ChunkWriter
{
public:
    // An empty optional makes an empty slot.
    explicit SoundChunk(std::vector<std::optional<SoundSpec>> sounds) : m_sounds(std::move(sounds)) {}
    std::string Tag() const override { return "SOND"; }
    void Write(GameDataWriter& out) const override;

    // Label of the file offset of sound i's entry (for tests that damage it).
    static std::string EntryLabel(size_t sound);

private:
    std::vector<std::optional<SoundSpec>> m_sounds;
};

class AudioGroupChunk : public ChunkWriter
{
public:
    explicit AudioGroupChunk(std::vector<std::string> names) : m_names(std::move(names)) {}
    std::string Tag() const override { return "AGRP"; }
    void Write(GameDataWriter& out) const override;

private:
    std::vector<std::string> m_names;
};

class AudioDataChunk : public ChunkWriter
{
public:
    // An empty optional writes offset 0 (no data).
    explicit AudioDataChunk(std::vector<std::optional<std::vector<uint8_t>>> blobs) : m_blobs(std::move(blobs)) {}
    std::string Tag() const override { return "AUDO"; }
    void Write(GameDataWriter& out) const override;

    // Label of the file offset of blob i (its length word).
    static std::string BlobLabel(size_t blob);

private:
    std::vector<std::optional<std::vector<uint8_t>>> m_blobs;
};

// The JSON forms: "sounds" (an array of {name, mode, file_name, volume, group, audo_index}, null
// for an empty slot), "audio_groups" (the names) and "audio" (the blobs as hexadecimal texts,
// null for none).
std::unique_ptr<ChunkWriter> ReadSoundChunk(const JsonField& value);
std::unique_ptr<ChunkWriter> ReadAudioGroupChunk(const JsonField& value);
std::unique_ptr<ChunkWriter> ReadAudioDataChunk(const JsonField& value);

} // namespace tools
