/*
 * Turns a JSON list of animation curves into curve definitions and lays them out as chunk data.
 * Reading goes down from curve to channel to point, and the finished list is moved into a chunk
 * object that writes it later. The channel layout is a free function, so a curve's channels can
 * also be written without the chunk's header and offset table.
 */
#include "AnimCurvesChunk.h"

namespace tools {

void AnimCurvesChunk::Write(GameDataWriter& out) const
{
    const std::string label = "acrv.";
    out.U32(0);
    out.U32(static_cast<uint32_t>(m_curves.size()));
    // The table refers to labels that are only defined in the next loop, so both loops must build
    // the same text from the same index: the third curve is `acrv.2` in each.
    for (size_t i = 0; i < m_curves.size(); ++i)
        out.OffsetOf(label + std::to_string(i));
    for (size_t i = 0; i < m_curves.size(); ++i) {
        const AnimCurveDef& curve = m_curves[i];
        out.Define(label + std::to_string(i));
        // A missing name is passed as a null pointer, which keeps it apart from an empty name.
        out.TextRefOrNone(curve.name ? &*curve.name : nullptr);
        out.U32(0);
        WriteAnimCurveChannels(out, curve.channels);
    }
}

void WriteAnimCurveChannels(GameDataWriter& out, const std::vector<AnimCurveChannelDef>& channels)
{
    out.U32(static_cast<uint32_t>(channels.size()));
    for (const AnimCurveChannelDef& channel : channels) {
        out.TextRefOrNone(channel.name ? &*channel.name : nullptr);
        out.I32(channel.type);
        out.I32(channel.iterations);
        out.U32(static_cast<uint32_t>(channel.points.size()));
        for (const AnimCurvePointDef& p : channel.points) {
            out.F32(p.x);
            out.F32(p.value);
            out.F32(p.inX);
            out.F32(p.inY);
            out.F32(p.outX);
            out.F32(p.outY);
        }
    }
}

namespace {

AnimCurvePointDef ReadPoint(const JsonField& field)
{
    const std::vector<JsonField> n = field.Array();
    // Only these two lengths get past here, so the fixed indexes below stay in range. A two-number
    // point keeps its handle offsets at 0.
    if (n.size() != 2 && n.size() != 6)
        field.Fail("expected [x, value] or [x, value, in x, in y, out x, out y]");
    AnimCurvePointDef p;
    p.x = static_cast<float>(n[0].Number());
    p.value = static_cast<float>(n[1].Number());
    if (n.size() == 6) {
        p.inX = static_cast<float>(n[2].Number());
        p.inY = static_cast<float>(n[3].Number());
        p.outX = static_cast<float>(n[4].Number());
        p.outY = static_cast<float>(n[5].Number());
    }
    return p;
}

std::optional<std::string> ReadName(const JsonField& field)
{
    if (field.IsNull())
        return std::nullopt;
    return field.String();
}

} // namespace

AnimCurveDef ReadAnimCurveDef(const JsonField& item)
{
    AnimCurveDef curve;
    for (const auto& [key, v] : item.Members({"name", "channels"})) {
        if (key == "name") {
            curve.name = ReadName(v);
            continue;
        }
        // Whatever is not the name is read as the channels, so a key added to the list above needs
        // its own branch before this loop.
        for (const JsonField& c : v.Array()) {
            AnimCurveChannelDef channel;
            for (const auto& [ckey, cv] : c.Members({"name", "type", "iterations", "points"})) {
                if (ckey == "name")
                    channel.name = ReadName(cv);
                else if (ckey == "type")
                    channel.type = static_cast<int>(cv.Int(INT32_MIN, INT32_MAX));
                else if (ckey == "iterations")
                    channel.iterations = static_cast<int>(cv.Int(INT32_MIN, INT32_MAX));
                else
                    for (const JsonField& p : cv.Array())
                        channel.points.push_back(ReadPoint(p));
            }
            curve.channels.push_back(std::move(channel));
        }
    }
    return curve;
}

std::unique_ptr<ChunkWriter> ReadAnimCurvesChunk(const JsonField& value)
{
    std::vector<AnimCurveDef> curves;
    for (const JsonField& item : value.Array())
        curves.push_back(ReadAnimCurveDef(item));
    return std::make_unique<AnimCurvesChunk>(std::move(curves));
}

} // namespace tools
