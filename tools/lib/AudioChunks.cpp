/*
 * Turns the JSON forms of the sounds, audio groups and sound data into chunk writers, and writes
 * those writers as the SOND, AGRP and AUDO chunks. The Read functions only build the vectors;
 * bytes are produced later, when Write is called. Each Write puts out a count and a list of
 * offsets by label first, then defines those labels as it reaches the entries. An empty slot keeps
 * its index, so positions in the JSON array and in the chunk stay the same.
 */
#include "AudioChunks.h"

#include <cstdint>

namespace tools {

namespace {

// A count and one entry offset per slot, 0 for an empty one.
template <typename Slots, typename Label>
void WriteOffsetList(GameDataWriter& out, const Slots& slots, Label label)
{
    out.U32(static_cast<uint32_t>(slots.size()));
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i])
            out.OffsetOf(label(i));
        else
            out.U32(0);
    }
}

} // namespace

std::string SoundChunk::EntryLabel(size_t sound)
{
    return "SOND.entry." + std::to_string(sound);
}

void SoundChunk::Write(GameDataWriter& out) const
{
    // The offsets refer to labels that are defined only in the loop below. Both sides must use
    // EntryLabel with the same index, and skip the same empty slots.
    WriteOffsetList(out, m_sounds, EntryLabel);
    for (size_t i = 0; i < m_sounds.size(); ++i) {
        if (!m_sounds[i])
            continue;
        const SoundSpec& s = *m_sounds[i];
        out.Define(EntryLabel(i));
        out.TextRef(s.name);
        out.I32(s.mode);
        out.U32(0); // the sound's type text is not kept
        out.TextRef(s.fileName);
        out.U32(0);
        out.F32(s.volume);
        out.F32(0); // pitch, as authored; the runner starts every sound at 1
        out.I32(s.group);
        out.I32(s.audoIndex);
    }
}

void AudioGroupChunk::Write(GameDataWriter& out) const
{
    const auto label = [](size_t i) { return "AGRP.entry." + std::to_string(i); };
    out.U32(static_cast<uint32_t>(m_names.size()));
    for (size_t i = 0; i < m_names.size(); ++i)
        out.OffsetOf(label(i));
    for (size_t i = 0; i < m_names.size(); ++i) {
        out.Define(label(i));
        out.TextRef(m_names[i]);
    }
}

std::string AudioDataChunk::BlobLabel(size_t blob)
{
    return "AUDO.blob." + std::to_string(blob);
}

void AudioDataChunk::Write(GameDataWriter& out) const
{
    WriteOffsetList(out, m_blobs, BlobLabel);
    for (size_t i = 0; i < m_blobs.size(); ++i) {
        if (!m_blobs[i])
            continue;
        // The padding comes before the label, so the offset leads to the length word and not to
        // the padding.
        out.Align(4);
        out.Define(BlobLabel(i));
        out.U32(static_cast<uint32_t>(m_blobs[i]->size()));
        out.Bytes(m_blobs[i]->data(), m_blobs[i]->size());
    }
}

std::unique_ptr<ChunkWriter> ReadSoundChunk(const JsonField& value)
{
    std::vector<std::optional<SoundSpec>> sounds;
    for (const JsonField& item : value.Array()) {
        if (item.IsNull()) {
            // A null still takes a place: in [a, null, b], b stays sound 2.
            sounds.emplace_back();
            continue;
        }
        SoundSpec sound;
        // Fields without a key keep the defaults of SoundSpec. The last branch takes whatever key
        // is not tested before it, so a key added to this list needs its own branch or it would
        // overwrite audoIndex.
        for (const auto& [key, v] : item.Members({"name", "mode", "file_name", "volume", "group", "audo_index"})) {
            if (key == "name")
                sound.name = v.String();
            else if (key == "mode")
                sound.mode = static_cast<int32_t>(v.Int(INT32_MIN, INT32_MAX));
            else if (key == "file_name")
                sound.fileName = v.String();
            else if (key == "volume")
                sound.volume = static_cast<float>(v.Number());
            else if (key == "group")
                sound.group = static_cast<int32_t>(v.Int(INT32_MIN, INT32_MAX));
            else
                sound.audoIndex = static_cast<int32_t>(v.Int(INT32_MIN, INT32_MAX));
        }
        sounds.emplace_back(std::move(sound));
    }
    return std::make_unique<SoundChunk>(std::move(sounds));
}

std::unique_ptr<ChunkWriter> ReadAudioGroupChunk(const JsonField& value)
{
    return std::make_unique<AudioGroupChunk>(value.Strings());
}

std::unique_ptr<ChunkWriter> ReadAudioDataChunk(const JsonField& value)
{
    std::vector<std::optional<std::vector<uint8_t>>> blobs;
    for (const JsonField& item : value.Array()) {
        if (item.IsNull())
            blobs.emplace_back();
        else
            blobs.emplace_back(item.Hex());
    }
    return std::make_unique<AudioDataChunk>(std::move(blobs));
}

} // namespace tools
