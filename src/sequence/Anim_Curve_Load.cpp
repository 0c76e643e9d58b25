// The ACRV chunk: every curve of the game data, entered in the curve table in chunk order. The
// whole chunk is checked first, so a damaged one fails the load before any curve is made.
#include "sequence/Anim_Curve.h"
#include "sequence/Sequence_Table.h"

#include "core/Game_Data_Reader.h"
#include "core/Little_Endian.h"
#include "core/Memory_Manager.h"
#include "vm/GC_Object.h"

namespace {

constexpr size_t POINT_BYTES = 24; // x, value and four handle floats

// Each segment of a channel is sampled `iterations` times (twice for Bezier) when the channel is
// first evaluated: counts beyond any an editor writes would only exhaust memory then. Counts below 1
// sample nothing and are kept.
constexpr int64_t MAX_COMPUTED_POINTS = int64_t(1) << 22;

bool CheckIterations(const ChunkReader& chunk, size_t at, uint32_t iterations, uint32_t pointCount)
{
    const int64_t perSegment = 2 * int64_t(int32_t(iterations));
    // Divided rather than multiplied: both counts come from the file, and their product may pass 64 bits.
    if (pointCount < 2 || perSegment <= 0 || perSegment <= MAX_COMPUTED_POINTS / (int64_t(pointCount) - 1))
        return true;
    return chunk.Fail(at, "channel of %u points at %u iterations is too large", pointCount, iterations);
}

float FloatAt(const ChunkReader& chunk, size_t offset) { return FloatFromBits(ReadU32LE(chunk.base + offset)); }

// Walks a channel count at `at` and the channels after it; with curve set (the channels already
// checked) it fills the curve. The offset after the last channel goes to *end.
bool WalkChannels(const ChunkReader& chunk, size_t at, CAnimCurve* curve, size_t* end)
{
    uint32_t channelCount = 0;
    if (!chunk.Word(at, channelCount, "curve channel count"))
        return false;
    at += 4;
    // Each channel record takes 16 bytes at least.
    if (size_t(channelCount) > (chunk.End() - at) / 16)
        return chunk.Fail(at - 4, "curve channel count %u runs past the end of the chunk at %zu", channelCount,
                          chunk.End());
    if (curve) {
        curve->m_channelCount = int32_t(channelCount);
        curve->m_pChannels = static_cast<CAnimCurveChannel**>(MM_ALLOC(sizeof(CAnimCurveChannel*) * channelCount, true));
        curve->BumpStamp();
    }
    for (uint32_t c = 0; c < channelCount; ++c) {
        uint32_t channelName = 0, type = 0, iterations = 0, pointCount = 0;
        const char* text = nullptr;
        if (!chunk.Word(at, channelName, "channel name") || !chunk.Text(channelName, text, "channel name") ||
            !chunk.Word(at + 4, type, "channel type") || !chunk.Word(at + 8, iterations, "channel iterations") ||
            !chunk.Word(at + 12, pointCount, "channel point count") || !CheckIterations(chunk, at + 8, iterations, pointCount) ||
            !chunk.Need(at + 16, size_t(pointCount) * POINT_BYTES, "channel points"))
            return false;
        if (curve) {
            auto* channel = new CAnimCurveChannel();
            curve->m_pChannels[c] = channel;
            channel->m_pName = Sequence_CopyText(text);
            channel->m_type = int32_t(type);
            channel->m_iterations = int32_t(iterations);
            channel->m_pointCount = int32_t(pointCount);
            channel->m_pPoints = static_cast<CCurvePoint**>(MM_ALLOC(sizeof(CCurvePoint*) * pointCount, true));
            channel->BumpStamp();
            for (uint32_t p = 0; p < pointCount; ++p) {
                const size_t record = at + 16 + p * POINT_BYTES;
                auto* point = new CCurvePoint();
                channel->m_pPoints[p] = point;
                point->m_x = FloatAt(chunk, record);
                point->m_value = FloatAt(chunk, record + 4);
                point->m_inX = FloatAt(chunk, record + 8);
                point->m_inY = FloatAt(chunk, record + 12);
                point->m_outX = FloatAt(chunk, record + 16);
                point->m_outY = FloatAt(chunk, record + 20);
                point->BumpStamp();
                GCWriteBarrier(channel, point);
            }
            GCWriteBarrier(curve, channel);
        }
        at += 16 + size_t(pointCount) * POINT_BYTES;
    }
    *end = at;
    return true;
}

// Walks one curve entry: its name, a word nothing reads, then its channels.
bool WalkCurve(const ChunkReader& chunk, size_t offset, CAnimCurve* curve)
{
    uint32_t nameOffset = 0;
    const char* name = nullptr;
    if (!chunk.Word(offset, nameOffset, "curve name") || !chunk.Text(nameOffset, name, "curve name"))
        return false;
    if (curve)
        curve->m_pName = Sequence_CopyText(name);
    size_t end = 0;
    return WalkChannels(chunk, offset + 8, curve, &end);
}

bool CheckCurveOffset(const ChunkReader& chunk, size_t at, uint32_t offset)
{
    if (chunk.Holds(offset, 12))
        return true;
    return chunk.Fail(at, "curve entry at %u lies outside the chunk", offset);
}

} // namespace

bool AnimCurve_Load(const ChunkReader& chunk)
{
    uint32_t count = 0;
    const uint8_t* offsets = nullptr;
    if (chunk.size == 0)
        return true;
    if (!chunk.WordTable(chunk.start + 4, count, offsets, "curve offsets"))
        return false;
    const size_t table = chunk.start + 8;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = ReadU32LE(offsets + 4 * size_t(i));
        if (!CheckCurveOffset(chunk, table + 4 * size_t(i), offset) || !WalkCurve(chunk, offset, nullptr))
            return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        CAnimCurve* curve = AnimCurve_Create();
        if (!curve)
            return chunk.Fail(table + 4 * size_t(i), "no slot for curve %u", i);
        WalkCurve(chunk, ReadU32LE(offsets + 4 * size_t(i)), curve);
        curve->m_id = int32_t(i);
        curve->m_isEditorAsset = 1;
    }
    return true;
}

bool AnimCurve_ReadChannels(const ChunkReader& chunk, size_t at, CAnimCurve* curve, size_t* end)
{
    // Checked whole before anything is made: a curve never holds a channel that was not read.
    return WalkChannels(chunk, at, nullptr, end) && (!curve || WalkChannels(chunk, at, curve, end));
}
