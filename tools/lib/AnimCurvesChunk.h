#pragma once
// The animation curves chunk ACRV: a word nothing reads, the curve count and the curves' offsets;
// each curve its name, a word nothing reads, its channel count and channel records (name, type,
// iterations, point count, then per point x, value and the four Bezier handle offsets).
#include "GameDataWriter.h"
#include "JsonField.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tools {

struct AnimCurvePointDef
{
    float x = 0, value = 0;
    float inX = 0, inY = 0, outX = 0, outY = 0;
};

struct AnimCurveChannelDef
{
    std::optional<std::string> name; // none: offset 0
    int type = 0;                    // 0 linear, 1 Catmull-Rom, 2 Bezier
    int iterations = 16;
    std::vector<AnimCurvePointDef> points;
};

struct AnimCurveDef
{
    std::optional<std::string> name;
    std::vector<AnimCurveChannelDef> channels;
};

class AnimCurvesChunk : public ChunkWriter
{
public:
    explicit AnimCurvesChunk(std::vector<AnimCurveDef> curves) : m_curves(std::move(curves)) {}
    std::string Tag() const override { return "ACRV"; }
    void Write(GameDataWriter& out) const override;

private:
    std::vector<AnimCurveDef> m_curves;
};

// The channel count and the channels of a curve, as the ACRV chunk and embedded curves lay them.
void WriteAnimCurveChannels(GameDataWriter& out, const std::vector<AnimCurveChannelDef>& channels);
// One curve of the JSON form below.
AnimCurveDef ReadAnimCurveDef(const JsonField& item);

// JSON "anim_curves": an array of {name, channels: [{name, type, iterations, points}]}, each point
// [x, value] or [x, value, in x, in y, out x, out y].
std::unique_ptr<ChunkWriter> ReadAnimCurvesChunk(const JsonField& value);

} // namespace tools
