/*
 * Turns a JSON description of sequences into a tree of plain values and serialises that tree as
 * binary records. The readers build the whole tree first; the chunk object then owns it, and its
 * Write emits a table of entry offsets followed by the entries. The records carry no field names,
 * so the order of the output calls is itself the layout and must not be changed. Messages, moments
 * and track keys share one keyframe reader and one keyframe writer.
 */
#include "SequencesChunk.h"

#include <cmath>

namespace tools {

SequenceFieldDef SeqInt(int32_t v)
{
    // The kind keeps its default, Int, so only the value has to be set.
    SequenceFieldDef f;
    f.i = v;
    return f;
}

SequenceFieldDef SeqReal(float v)
{
    SequenceFieldDef f;
    f.kind = SequenceFieldDef::Real;
    f.f = v;
    return f;
}

SequenceFieldDef SeqText(std::optional<std::string> v)
{
    SequenceFieldDef f;
    f.kind = SequenceFieldDef::Text;
    f.text = std::move(v);
    return f;
}

SequenceKeyDef MessageKey(int32_t channel, const std::vector<std::string>& messages)
{
    SequenceKeyDef key;
    key.channel = channel;
    // The count is stored as an ordinary field because WriteKeyframes emits no field count of its
    // own. Two messages "a" and "b" become the fields Int 2, Text "a", Text "b".
    key.fields.push_back(SeqInt(static_cast<int32_t>(messages.size())));
    for (const std::string& m : messages)
        key.fields.push_back(SeqText(m));
    return key;
}

SequenceKeyDef MomentKey(int32_t channel, std::optional<std::string> function)
{
    SequenceKeyDef key;
    key.channel = channel;
    // Without a function the key is the single integer 0 and no text field follows; with one it is
    // 1 and then the name.
    key.fields.push_back(SeqInt(function ? 1 : 0));
    if (function)
        key.fields.push_back(SeqText(std::move(function)));
    return key;
}

namespace {

// Shared by keys and track resources, so a curve has the same form in both places.
void WriteEmbeddedCurve(GameDataWriter& out, const AnimCurveDef& curve)
{
    out.U32(0);
    WriteAnimCurveChannels(out, curve.channels);
}

void WriteKeyframes(GameDataWriter& out, const std::vector<SequenceKeyframeDef>& keyframes)
{
    out.U32(static_cast<uint32_t>(keyframes.size()));
    for (const SequenceKeyframeDef& k : keyframes) {
        out.F32(k.frame);
        out.F32(k.length);
        out.U32(k.stretch);
        out.U32(k.disabled);
        out.U32(static_cast<uint32_t>(k.keys.size()));
        for (const SequenceKeyDef& key : k.keys) {
            out.I32(key.channel);
            // Neither the number of fields nor their kinds are written. A reader has to know them
            // from the kind of list or track, so a surplus or missing field shifts everything that
            // follows it.
            for (const SequenceFieldDef& f : key.fields) {
                if (f.kind == SequenceFieldDef::Int)
                    out.I32(f.i);
                else if (f.kind == SequenceFieldDef::Real)
                    out.F32(f.f);
                else
                    out.TextRefOrNone(f.text ? &*f.text : nullptr);
            }
            // No flag marks whether a curve follows.
            if (key.curve)
                WriteEmbeddedCurve(out, *key.curve);
        }
    }
}

// Names are compared without the "TQ" prefix, as SequenceTrackDef stores them. A track with no
// type counts as having keyframes.
bool HasKeyframes(const std::optional<std::string>& type)
{
    return !type || (*type != "GroupTrack" && *type != "ClipMaskTrack" && *type != "ClipMask_Mask" &&
                     *type != "ClipMask_Subject");
}

void WriteTrack(GameDataWriter& out, const SequenceTrackDef& t)
{
    // The prefix is added only here: "RealTrack" goes out as "TQRealTrack". Resource type names,
    // in contrast, are stored with their prefix and written as they stand.
    if (t.type) {
        const std::string prefixed = "TQ" + *t.type;
        out.TextRef(prefixed);
    } else {
        out.U32(0);
    }
    out.TextRefOrNone(t.name ? &*t.name : nullptr);
    out.I32(t.parameter);
    out.I32(t.traits);
    out.U32(t.creation);
    // The three counts come together ahead of the lists, which then follow in the same order:
    // tags, resources, children.
    out.U32(static_cast<uint32_t>(t.tags.size()));
    out.U32(static_cast<uint32_t>(t.resources.size()));
    out.U32(static_cast<uint32_t>(t.children.size()));
    for (const auto& [kind, id] : t.tags) {
        out.I32(kind);
        // A tag takes two words for kind 0 and one word otherwise, so the tag [3, 7] is written as
        // 3 alone.
        if (kind == 0)
            out.I32(id);
    }
    for (const auto& [type, curve] : t.resources) {
        out.TextRefOrNone(type ? &*type : nullptr);
        // Only this type brings data after its name; another resource is just the name reference.
        if (type && *type == "TQAnimCurve")
            WriteEmbeddedCurve(out, curve);
    }
    // Children are written depth first, complete with their own keyframes, before the keyframes of
    // this track.
    for (const SequenceTrackDef& child : t.children)
        WriteTrack(out, child);
    // Such a track ends after its children: it gets no padding, no interpolation and not even a
    // keyframe count of zero.
    if (!HasKeyframes(t.type))
        return;
    out.Align(4);
    // Other track types have no interpolation word, and a value set on them is left out of the
    // output.
    if (t.type && (*t.type == "RealTrack" || *t.type == "ColourTrack"))
        out.I32(t.interpolation);
    WriteKeyframes(out, t.keyframes);
}

} // namespace

// The label is defined before the first word, so an offset to it leads to the name reference that
// opens the entry.
void WriteSequenceEntry(GameDataWriter& out, const SequenceDef& s, const std::string& label)
{
    out.Define(label);
    out.TextRefOrNone(s.name ? &*s.name : nullptr);
    out.I32(s.loopMode);
    out.F32(s.playbackSpeed);
    out.I32(s.playbackSpeedType);
    out.F32(s.length);
    out.I32(s.xOrigin);
    out.I32(s.yOrigin);
    out.F32(s.volume);
    WriteKeyframes(out, s.messages);
    out.U32(static_cast<uint32_t>(s.tracks.size()));
    for (const SequenceTrackDef& t : s.tracks)
        WriteTrack(out, t);
    out.U32(static_cast<uint32_t>(s.eventFunctions.size()));
    for (const auto& [event, name] : s.eventFunctions) {
        out.I32(event);
        out.TextRefOrNone(name ? &*name : nullptr);
    }
    WriteKeyframes(out, s.moments);
}

void SequencesChunk::Write(GameDataWriter& out) const
{
    const std::string label = "seqn.";
    out.U32(0);
    out.U32(static_cast<uint32_t>(m_sequences.size()));
    // The offsets refer to labels that are defined only in the second loop, so both loops must
    // build the same text. Two sequences give "seqn.0" and "seqn.1".
    for (size_t i = 0; i < m_sequences.size(); ++i)
        out.OffsetOf(label + std::to_string(i));
    for (size_t i = 0; i < m_sequences.size(); ++i)
        WriteSequenceEntry(out, m_sequences[i], label + std::to_string(i));
}

namespace {

// Keeps a JSON null apart from an empty text: null becomes no value, which is later written as
// offset 0.
std::optional<std::string> ReadText(const JsonField& field)
{
    if (field.IsNull())
        return std::nullopt;
    return field.String();
}

int32_t ReadInt(const JsonField& field)
{
    // The bounds are exactly those of int32_t, so an accepted number passes through the cast
    // unchanged.
    return static_cast<int32_t>(field.Int(INT32_MIN, INT32_MAX));
}

// Picks the field kind from the form of the JSON value, since the description names no kinds.
SequenceFieldDef ReadField(const JsonField& field)
{
    if (field.IsNull() || field.IsString())
        return SeqText(ReadText(field));
    if (json_object_is_type(field.Raw(), json_type_object)) {
        // Returns at the first member, so the failure below is reached only when the object yields
        // none. The form exists for whole reals: {"real": 2} gives Real 2, while a bare 2 gives
        // Int 2.
        for (const auto& [key, v] : field.Members({"real"}))
            return SeqReal(static_cast<float>(v.Number()));
        field.Fail("expected {\"real\": number}");
    }
    const double n = field.Number();
    // The range is tested before the cast, which is undefined for a double outside it. 2.0 becomes
    // Int 2, 2.5 becomes Real, and 3000000000 is whole but too large, so it becomes Real as well.
    if (n == std::floor(n) && n >= INT32_MIN && n <= INT32_MAX)
        return SeqInt(static_cast<int32_t>(n));
    return SeqReal(static_cast<float>(n));
}

std::vector<SequenceKeyframeDef> ReadKeyframes(const JsonField& value)
{
    std::vector<SequenceKeyframeDef> keyframes;
    for (const JsonField& item : value.Array()) {
        SequenceKeyframeDef k;
        // The last branch takes "keys" without naming it, so a name added to this list needs its
        // own branch before it. Omitted members keep their defaults, such as a length of 1.
        for (const auto& [key, v] : item.Members({"frame", "length", "stretch", "disabled", "keys"})) {
            if (key == "frame")
                k.frame = static_cast<float>(v.Number());
            else if (key == "length")
                k.length = static_cast<float>(v.Number());
            else if (key == "stretch")
                k.stretch = v.Bool();
            else if (key == "disabled")
                k.disabled = v.Bool();
            else
                for (const JsonField& kv : v.Array()) {
                    SequenceKeyDef def;
                    for (const auto& [kk, kf] : kv.Members({"channel", "fields", "curve"})) {
                        if (kk == "channel")
                            def.channel = ReadInt(kf);
                        else if (kk == "fields")
                            for (const JsonField& f : kf.Array())
                                def.fields.push_back(ReadField(f));
                        else
                            def.curve = ReadAnimCurveDef(kf);
                    }
                    k.keys.push_back(std::move(def));
                }
        }
        keyframes.push_back(std::move(k));
    }
    return keyframes;
}

// Calls itself for children, so tracks nest to whatever depth the JSON has. Leaving out "type"
// keeps the default "GraphicTrack", whereas null means no type.
SequenceTrackDef ReadTrack(const JsonField& value)
{
    SequenceTrackDef t;
    // Each item of "curves" is stored under the prefixed name "TQAnimCurve", the exact text
    // WriteTrack tests for before it writes the curve data.
    for (const auto& [key, v] : value.Members({"type", "name", "parameter", "traits", "creation", "tags", "curves",
                                               "children", "interpolation", "keyframes"})) {
        if (key == "type")
            t.type = ReadText(v);
        else if (key == "name")
            t.name = ReadText(v);
        else if (key == "parameter")
            t.parameter = ReadInt(v);
        else if (key == "traits")
            t.traits = ReadInt(v);
        else if (key == "creation")
            t.creation = v.Bool();
        else if (key == "interpolation")
            t.interpolation = ReadInt(v);
        else if (key == "keyframes")
            t.keyframes = ReadKeyframes(v);
        else if (key == "children")
            for (const JsonField& c : v.Array())
                t.children.push_back(ReadTrack(c));
        else if (key == "curves")
            for (const JsonField& c : v.Array())
                t.resources.emplace_back(std::string("TQAnimCurve"), ReadAnimCurveDef(c));
        else
            for (const JsonField& tag : v.Array()) {
                const std::vector<JsonField> pair = tag.Array();
                // The size is checked before the elements are used. [0, 5] gives kind 0 with
                // linked id 5, and [0] gives kind 0 with id 0.
                if (pair.empty() || pair.size() > 2)
                    tag.Fail("expected [kind] or [kind, linked track id]");
                t.tags.emplace_back(ReadInt(pair[0]), pair.size() == 2 ? ReadInt(pair[1]) : 0);
            }
    }
    return t;
}

} // namespace

std::unique_ptr<ChunkWriter> ReadSequencesChunk(const JsonField& value)
{
    std::vector<SequenceDef> sequences;
    for (const JsonField& item : value.Array()) {
        SequenceDef s;
        for (const auto& [key, v] :
             item.Members({"name", "loop_mode", "speed", "speed_type", "length", "origin", "volume", "messages",
                           "tracks", "event_functions", "moments"})) {
            if (key == "name")
                s.name = ReadText(v);
            else if (key == "loop_mode")
                s.loopMode = ReadInt(v);
            else if (key == "speed")
                s.playbackSpeed = static_cast<float>(v.Number());
            else if (key == "speed_type")
                s.playbackSpeedType = ReadInt(v);
            else if (key == "length")
                s.length = static_cast<float>(v.Number());
            else if (key == "volume")
                s.volume = static_cast<float>(v.Number());
            else if (key == "origin") {
                const std::vector<JsonField> xy = v.Array();
                if (xy.size() != 2)
                    v.Fail("expected [x, y]");
                s.xOrigin = ReadInt(xy[0]);
                s.yOrigin = ReadInt(xy[1]);
            } else if (key == "messages")
                s.messages = ReadKeyframes(v);
            else if (key == "moments")
                s.moments = ReadKeyframes(v);
            else if (key == "tracks")
                for (const JsonField& t : v.Array())
                    s.tracks.push_back(ReadTrack(t));
            else
                for (const JsonField& e : v.Array()) {
                    const std::vector<JsonField> pair = e.Array();
                    // Both elements are required, but the name may be null: [3, null] keeps event
                    // 3 with no function name.
                    if (pair.size() != 2)
                        e.Fail("expected [event index, function name]");
                    s.eventFunctions.emplace_back(ReadInt(pair[0]), ReadText(pair[1]));
                }
        }
        sequences.push_back(std::move(s));
    }
    return std::make_unique<SequencesChunk>(std::move(sequences));
}

} // namespace tools
