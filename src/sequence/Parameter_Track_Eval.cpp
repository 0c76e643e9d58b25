// Real and colour tracks: their keys become rows of (x, value) points per channel, cached until
// the store changes, and a value at a position is read from those points.
#include "sequence/Anim_Curve.h"
#include "sequence/Sequence_Play_Head.h"
#include "sequence/Sequence_Track.h"

#include "core/Console.h"
#include "core/Memory_Manager.h"

#include <algorithm>
#include <cmath>

namespace {

void AppendPoint(CurveDataRow& row, float x, float value)
{
    if (row.count >= row.capacity) {
        const int32_t capacity = row.capacity ? row.capacity * 2 : 8;
        row.points = static_cast<CurveSample*>(MM_REALLOC(row.points, sizeof(CurveSample) * size_t(capacity)));
        row.capacity = capacity;
    }
    row.points[row.count++] = CurveSample{x, value};
}

const KeyCurveRef* CurveOf(CTrackKeyBase* key)
{
    if (auto* real = Key_As<CRealTrackKey>(key))
        return &real->m_curve;
    if (auto* colour = Key_As<CColorTrackKey>(key))
        return &colour->m_curve;
    return nullptr;
}

bool HasCurve(const KeyCurveRef* curve)
{
    return curve && (curve->m_curveIndex != -1 || (curve->m_embedded && curve->m_pEmbeddedCurve));
}

// The value a key without a curve gives row r; false when the key is of neither parameter kind.
bool PlainValue(CTrackKeyBase* key, int32_t r, float* value)
{
    if (auto* real = Key_As<CRealTrackKey>(key)) {
        *value = real->m_value;
        return true;
    }
    auto* colour = Key_As<CColorTrackKey>(key);
    if (!colour || r < 0 || r > 3)
        return false;
    // Gives a channel as 0 to 1: colour 0x80FF0040 gives 128 / 255 for row 0 and 64 / 255 for row
    // 1.
    static const int kShift[4] = {24, 0, 8, 16}; // alpha, red, green, blue
    *value = float((colour->m_colour >> kShift[r]) & 0xFFu) / 255.0f;
    return true;
}

// EvaluateAtTime of the last track along the links, when it is of the kind asked.
template <class Track, int32_t Type, class Out>
bool EvaluateAtLinkEnd(CSequenceBaseTrack* track, int32_t channel, float x, float sequenceLength, Out* out)
{
    CSequenceBaseTrack* end = track ? track->LinkEnd() : nullptr;
    if (!end || end->m_trackType != Type)
        return false;
    return static_cast<Track*>(end)->EvaluateAtTime(channel, x, sequenceLength, out);
}

} // namespace

const CurveDataRow* CSequenceParameterTrack::CurveRow(int32_t row) const
{
    // A negative count marks a row not built yet, unlike 0, which is a built row without points.
    if (row < 0 || row >= m_curveRowCount || m_pCurveRows[row].count < 0)
        return nullptr;
    return &m_pCurveRows[row];
}

void CSequenceParameterTrack::BuildCurveData(int32_t r, float sequenceLength)
{
    if (r < 0)
        return;
    // Growing may move the whole array of rows, so a row pointer from CurveRow must not be held
    // across a build.
    if (r >= m_curveRowCount) {
        m_pCurveRows = static_cast<CurveDataRow*>(MM_REALLOC(m_pCurveRows, sizeof(CurveDataRow) * size_t(r + 1)));
        for (int32_t i = m_curveRowCount; i <= r; ++i)
            m_pCurveRows[i] = CurveDataRow{};
        m_curveRowCount = r + 1;
    }
    CurveDataRow& row = m_pCurveRows[r];
    // Only the count is reset: the allocated points are reused, and a row that gets no points
    // reads as built and empty, not as unbuilt.
    row.count = 0;
    const bool colour = m_trackType == TRACK_TYPE_COLOR;
    const float end = sequenceLength + 1.0f;
    IKeyframeStore* store = GetKeyframeStore();
    const int32_t n = store ? store->m_count : 0;
    for (int32_t i = 0; i < n; ++i) {
        const CKeyframeBase* k = store->m_pKeyframes[i];
        const CKeyframeBase* next = i + 1 < n ? store->m_pKeyframes[i + 1] : nullptr;
        CTrackKeyBase* key = k->ChannelKey(r);
        if (!key) {
            // One colour key holds all four channels; a real key's curve may hold several.
            CTrackKeyBase* first = Keyframe_FirstKey(k);
            key = colour || HasCurve(CurveOf(first)) ? first : nullptr;
        }
        const KeyCurveRef* curveRef = CurveOf(key);
        if (!curveRef)
            continue;
        // A plain value becomes a point at its frame and, if it lasts, a second where its hold
        // ends. At frame 10 with length 5 and no stretch, a real key gives points at 10 and 15, a
        // colour key at 10 and 14; stretched to a next keyframe at 20, they end at 20 and 19.
        if (!HasCurve(curveRef)) {
            float v = 0.0f;
            if (!PlainValue(key, r, &v))
                continue;
            AppendPoint(row, k->m_frame, v);
            // A colour key holds to the frame before the next; a real key to the frame itself.
            const float before = colour ? 1.0f : 0.0f;
            if (!k->m_stretch && k->m_length > 1.0f)
                AppendPoint(row, k->m_frame + k->m_length - before, v);
            else if (k->m_stretch && !next && end - k->m_frame > 1.0f)
                AppendPoint(row, end, v);
            else if (k->m_stretch && next && k->m_frame + 1.0f < next->m_frame)
                AppendPoint(row, next->m_frame - before, v);
            continue;
        }
        float span = std::trunc(k->m_length);
        // Stretch replaces the length by the gap to the next keyframe, or to one past the sequence
        // length for the last. When the next frame is not greater, the keyframe's own length stays
        // in use.
        if (k->m_stretch) {
            if (!next) {
                if (end <= 0.0f)
                    continue;
                span = std::trunc(end - k->m_frame);
            } else if (next->m_frame > k->m_frame) {
                span = std::trunc(next->m_frame - k->m_frame);
            }
        }
        CAnimCurve* curve = curveRef->m_embedded ? curveRef->m_pEmbeddedCurve : AnimCurve_Data(curveRef->m_curveIndex);
        if (!curve) {
            g_pDebugConsole->Printf("Could not find anim curve.\n");
            continue;
        }
        // Rows beyond the curve's channels share its last one, so a one-channel curve drives all
        // four colour rows. A curve with no channels gives -1 here and is skipped.
        const int32_t channel = r < curve->m_channelCount ? r : curve->m_channelCount - 1;
        if (channel < 0 || !curve->m_pChannels[channel])
            continue;
        int32_t count = 0;
        const CurveSample* samples = AnimCurveChannel_GetPoints(curve->m_pChannels[channel], &count);
        // Colour curve values are divided by 255 to meet PlainValue's 0 to 1 range. Sample x is a
        // fraction of the span: with frame 10 and span 20, x 0.5 lands at 20.
        const float scale = colour ? 1.0f / 255.0f : 1.0f;
        for (int32_t p = 0; p < count; ++p)
            AppendPoint(row, k->m_frame + span * samples[p].x, scale * samples[p].y);
    }
}

bool CSequenceParameterTrack::CurveDataCurrent(int32_t channel, float sequenceLength)
{
    // A row built empty stays empty until the store changes: it is not built again each time.
    bool rebuild = channel >= m_curveRowCount || m_pCurveRows[channel].count < 0;
    // The store is asked only when the global counter has moved since the last check, so repeated
    // reads with nothing changed stay cheap.
    if (!rebuild && (!m_curveDataEverChecked || m_curveDataChecked != g_SequenceChangeCounter)) {
        m_curveDataEverChecked = true;
        m_curveDataChecked = g_SequenceChangeCounter;
        rebuild = StoreChangedSinceStamp(m_curveDataStamp);
    }
    if (rebuild) {
        // One stamp covers the whole row array, so rows built earlier are rebuilt along with the
        // wanted one; otherwise they would keep old points under the new stamp. The row count is
        // saved first because BuildCurveData raises it as the loop runs.
        const int32_t existing = m_curveRowCount;
        const int32_t rows = std::max(existing, channel + 1);
        for (int32_t r = 0; r < rows; ++r)
            if (r >= existing || m_pCurveRows[r].count != -1)
                BuildCurveData(r, sequenceLength);
        m_curveDataStamp = std::max(m_curveDataStamp, StoreStamp());
    }
    return m_pCurveRows[channel].count > 0;
}

bool CSequenceParameterTrack::EvaluateChannel(int32_t channel, float x, float sequenceLength, float* out)
{
    const IKeyframeStore* store = KeyframeStore();
    if (channel < 0 || !IsEnabled() || !store || store->m_count <= 0)
        return false;
    if (!CurveDataCurrent(channel, sequenceLength))
        return false;
    const CurveDataRow& row = m_pCurveRows[channel];
    const CurveSample* p = row.points;
    const int32_t count = row.count;
    if (x < p[0].x) {
        *out = p[0].y;
        return true;
    }
    if (x > p[count - 1].x) {
        *out = p[count - 1].y;
        return true;
    }
    // Halves the range while p[lo].x <= x holds and hi is either past the end or a point right of
    // x. With points at 0, 10 and 20 and x 12, mid goes 1, 2, 1 and stops at the point at 10. Of
    // points with equal x the last wins.
    int32_t lo = 0, hi = count, mid = count / 2;
    while (lo != mid) {
        if (x >= p[mid].x)
            lo = mid;
        else
            hi = mid;
        mid = (lo + hi) / 2;
    }
    // Interpolation mode 0 holds the left point's value; otherwise x 12 between 10 and 20 gives t
    // = 0.2. The last point has no right neighbour and gives its own value.
    if (m_interpolation != 0 && mid + 1 < count) {
        const float width = p[mid + 1].x - p[mid].x;
        const float t = width > 0.0f ? (x - p[mid].x) / width : 0.0f;
        *out = p[mid].y + t * (p[mid + 1].y - p[mid].y);
    } else {
        *out = p[mid].y;
    }
    return true;
}

bool CSequenceRealTrack::EvaluateAtTime(int32_t channel, float x, float sequenceLength, float* out)
{
    return EvaluateChannel(channel, x, sequenceLength, out);
}

// Ignores the channel argument and reads all four rows; out is written only when each gives a
// value. Alpha 1, red 0.5 and the rest 0 pack to 0xFF00007F.
bool CSequenceColorTrack::EvaluateAtTime(int32_t, float x, float sequenceLength, uint32_t* out)
{
    static const int kShift[4] = {24, 0, 8, 16}; // alpha, red, green, blue
    uint32_t packed = 0;
    for (int32_t channel = 0; channel < 4; ++channel) {
        float value = 0.0f;
        if (!EvaluateChannel(channel, x, sequenceLength, &value))
            return false;
        // Below 0 (and not a number) gives 0; the conversion truncates.
        const float scaled = value * 255.0f;
        const uint32_t byte = scaled > 0.0f ? std::min(uint32_t(std::min(scaled, 255.0f)), 255u) : 0u;
        packed |= byte << kShift[channel];
    }
    *out = packed;
    return true;
}

bool ParameterTrack_EvaluateLinked(CSequenceBaseTrack* track, int32_t channel, float x, float sequenceLength,
                                   float* out)
{
    return EvaluateAtLinkEnd<CSequenceRealTrack, TRACK_TYPE_REAL>(track, channel, x, sequenceLength, out);
}

bool ParameterTrack_EvaluateLinked(CSequenceBaseTrack* track, int32_t channel, float x, float sequenceLength,
                                   uint32_t* out)
{
    return EvaluateAtLinkEnd<CSequenceColorTrack, TRACK_TYPE_COLOR>(track, channel, x, sequenceLength, out);
}

// Works on the cached row as it stands and does not build it, so false comes back until an
// evaluation has built that channel. A negative sum is given as 0.
bool ParameterTrack_IntegrateImageSpeed(CSequenceParameterTrack* track, int32_t channel, float start, float end,
                                        float* out)
{
    const IKeyframeStore* store = track->KeyframeStore();
    const CurveDataRow* row = track->CurveRow(channel);
    if (!track->IsEnabled() || !store || store->m_count <= 0 || !row || row->count <= 0)
        return false;
    if (end - start <= 0.0f) {
        *out = 0.0f;
        return true;
    }
    const CurveSample* p = row->points;
    const int32_t n = row->count;
    if (n == 1) {
        *out = std::max((end - start) * p[0].y, 0.0f);
        return true;
    }
    const float first = std::min(p[0].x, end) - start;
    float sum = first > 0.0f ? p[0].y * first : 0.0f;
    for (int32_t i = 1; i < n && !(end <= p[i - 1].x); ++i) {
        // Segments outside the interval are skipped, and so are those of zero width, which would
        // divide by zero in the slope below.
        if (!(start < p[i].x && std::min(p[i].x, end) > p[i - 1].x))
            continue;
        const float s = std::max(start, p[i - 1].x);
        const float w = std::min(p[i].x, end) - s;
        if (track->m_interpolation == 1) {
            // The area is the value at s times the width plus the slope's triangle. Points (0, 1)
            // and (10, 3) from 2 to 6 give m = 0.2, then 4 * 1.4 + 0.1 * 16 = 7.2.
            const float m = (p[i].y - p[i - 1].y) / (p[i].x - p[i - 1].x);
            sum += w * (p[i - 1].y + m * (s - p[i - 1].x)) + m / 2.0f * w * w;
        } else {
            sum += w * p[i - 1].y;
        }
    }
    if (end > p[n - 1].x)
        sum += (end - p[n - 1].x) * p[n - 1].y;
    *out = sum > 0.0f ? sum : 0.0f;
    return true;
}
