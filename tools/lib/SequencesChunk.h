#pragma once
// The sequences chunk SEQN: a word nothing reads, the sequence count and the entries' offsets.
// An entry: name, loop mode, playback speed, its unit, length, origin x and y (integers), volume,
// then its message keyframes, its tracks, its event functions and its moment keyframes. Sprite
// entries carry entries of the same layout.
//
// A keyframe list is a count, then per keyframe its frame, length, stretch and disabled words,
// its channel count and one record per channel: the channel number and the key's fields (a
// message key: a count and that many texts; a moment key: a count and one text; a track key: the
// fields of its track type), then an embedded curve (a word nothing reads and the ACRV channel
// layout) when the key has one.
#include "AnimCurvesChunk.h"
#include "GameDataWriter.h"
#include "JsonField.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tools {

// One field of a key after its channel number.
struct SequenceFieldDef
{
    enum Kind { Int, Real, Text } kind = Int;
    int32_t i = 0;
    float f = 0.0f;
    std::optional<std::string> text; // none: offset 0
};
SequenceFieldDef SeqInt(int32_t v);
SequenceFieldDef SeqReal(float v);
SequenceFieldDef SeqText(std::optional<std::string> v);

struct SequenceKeyDef
{
    int32_t channel = 0;
    std::vector<SequenceFieldDef> fields;
    std::optional<AnimCurveDef> curve; // written after the record: the key's own curve
};

struct SequenceKeyframeDef
{
    float frame = 0.0f, length = 1.0f;
    bool stretch = false, disabled = false;
    std::vector<SequenceKeyDef> keys;
};

struct SequenceTrackDef
{
    std::optional<std::string> type = "GraphicTrack"; // written after the prefix "TQ"; none: offset 0
    std::optional<std::string> name;
    int32_t parameter = 0, traits = 0;
    bool creation = false;
    std::vector<std::pair<int32_t, int32_t>> tags; // kind, and for kind 0 the linked track id
    // Owned resources: their type names ("TQAnimCurve" is followed by its curve).
    std::vector<std::pair<std::optional<std::string>, AnimCurveDef>> resources;
    std::vector<SequenceTrackDef> children;
    int32_t interpolation = 0; // real and colour tracks
    std::vector<SequenceKeyframeDef> keyframes;
};

struct SequenceDef
{
    std::optional<std::string> name;
    int32_t loopMode = 0;
    float playbackSpeed = 30.0f;
    int32_t playbackSpeedType = 0;
    float length = 60.0f;
    int32_t xOrigin = 0, yOrigin = 0;
    float volume = 1.0f;
    std::vector<SequenceKeyframeDef> messages;
    std::vector<SequenceTrackDef> tracks;
    std::vector<std::pair<int32_t, std::optional<std::string>>> eventFunctions; // event index, name
    std::vector<SequenceKeyframeDef> moments;
};

// A message key of channel c and a moment key naming a function.
SequenceKeyDef MessageKey(int32_t channel, const std::vector<std::string>& messages);
SequenceKeyDef MomentKey(int32_t channel, std::optional<std::string> function);

// Writes one sequence entry where the writer stands; every label it defines starts with label.
void WriteSequenceEntry(GameDataWriter& out, const SequenceDef& sequence, const std::string& label);

class SequencesChunk : public ChunkWriter
{
public:
    explicit SequencesChunk(std::vector<SequenceDef> sequences) : m_sequences(std::move(sequences)) {}
    std::string Tag() const override { return "SEQN"; }
    void Write(GameDataWriter& out) const override;

private:
    std::vector<SequenceDef> m_sequences;
};

// JSON "sequences": an array of {name, loop_mode, speed, speed_type, length, origin: [x, y],
// volume, messages, tracks, event_functions: [[index, name]], moments}. A keyframe is {frame,
// length, stretch, disabled, keys}; a key {channel, fields, curve}, a field a number (an integer
// when whole), a text, null (no text) or {"real": n}; a track {type, name, parameter, traits,
// creation, tags: [[kind, id]], curves: [curve], children, interpolation, keyframes}.
std::unique_ptr<ChunkWriter> ReadSequencesChunk(const JsonField& value);

} // namespace tools
