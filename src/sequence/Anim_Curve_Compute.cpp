// Sampling a channel's points into its computed list (linear, Bezier, centripetal Catmull-Rom),
// deciding by stamps when that list is stale, and evaluating it.
#include "sequence/Anim_Curve.h"

#include "core/Console.h"
#include "core/Memory_Manager.h"
#include "vm/RuntimeError.h"

#include <cfloat>
#include <cstdint>
#include <cmath>
#include <vector>

namespace {

// Shared by every channel (main thread only); grown, never shrunk.
std::vector<CurveSample> s_catmullRomScratch;

void Append(CAnimCurveChannel* channel, float x, float y)
{
    if (channel->m_computedCount == channel->m_computedCapacity) {
        // Doubling a capacity above 1073741823 would overflow int32_t, so the limit is tested
        // before the multiplication.
        if (channel->m_computedCapacity > INT32_MAX / 2)
            RuntimeError("Out of memory: an animation curve channel cannot hold more computed points");
        channel->m_computedCapacity = channel->m_computedCapacity == 0 ? 1 : channel->m_computedCapacity * 2;
        MM_REALLOC_INTO(&channel->m_pComputed, sizeof(CurveSample) * size_t(channel->m_computedCapacity));
    }
    channel->m_pComputed[channel->m_computedCount++] = CurveSample{x, y};
}

// The sampled types leave out each segment's end, which is the next segment's start, so the final
// point is added once here. Needs at least one point; both callers run only with two or more.
void AppendLastPoint(CAnimCurveChannel* channel)
{
    const CCurvePoint* last = channel->m_pPoints[channel->m_pointCount - 1];
    Append(channel, last->m_x, last->m_value);
}

void ComputeLinear(CAnimCurveChannel* channel)
{
    for (int32_t i = 0; i < channel->m_pointCount; ++i)
        Append(channel, channel->m_pPoints[i]->m_x, channel->m_pPoints[i]->m_value);
}

// Cubic Bezier for one coordinate: t = 0 gives p, t = 1 gives q, and c1 and c2 pull the curve
// between them. For 0, 0, 1, 1 at t = 0.5 the result is 0.375 + 0.125 = 0.5.
float Bezier(float p, float c1, float c2, float q, float t)
{
    const float u = 1.0f - t;
    return u * u * u * p + 3.0f * u * u * t * c1 + 3.0f * u * t * t * c2 + t * t * t * q;
}

void ComputeBezier(CAnimCurveChannel* channel)
{
    // Widened to 64 bits because twice a large iteration count does not fit int32_t. Three points
    // at 16 iterations give 2 segments of 32 samples plus the last point, 65 in all; a count below
    // 1 gives only the last point.
    const int64_t samples = 2 * int64_t(channel->m_iterations);
    for (int32_t s = 0; s + 1 < channel->m_pointCount; ++s) {
        const CCurvePoint* p = channel->m_pPoints[s];
        const CCurvePoint* q = channel->m_pPoints[s + 1];
        const float c1x = p->m_x + p->m_outX, c1y = p->m_value + p->m_outY;
        const float c2x = q->m_x + q->m_inX, c2y = q->m_value + q->m_inY;
        for (int64_t j = 0; j < samples; ++j) {
            const float t = float(j) / float(samples);
            Append(channel, Bezier(p->m_x, c1x, c2x, q->m_x, t), Bezier(p->m_value, c1y, c2y, q->m_value, t));
        }
    }
    AppendLastPoint(channel);
}

// ((tb - t)·a + (t - ta)·b) / (tb - ta), rounded to single precision.
CurveSample Blend(const CurveSample& a, const CurveSample& b, double ta, double tb, double t)
{
    const double span = tb - ta;
    return CurveSample{float(((tb - t) * a.x + (t - ta) * b.x) / span), float(((tb - t) * a.y + (t - ta) * b.y) / span)};
}

// Advances the knot by the square root of the distance between two points: offsets 3 and 4 give
// 25^0.25, about 2.236. Coinciding points advance it by 0.0001^0.25 = 0.1, since equal knots would
// make Blend divide by zero.
double NextKnot(double t, const CurveSample& a, const CurveSample& b)
{
    const double dx = double(b.x) - double(a.x);
    const double dy = double(b.y) - double(a.y);
    double squared = dx * dx + dy * dy;
    if (squared == 0.0)
        squared = 0.0001;
    return t + std::pow(squared, 0.25); // the distance's square root
}

void ComputeCatmullRom(CAnimCurveChannel* channel)
{
    const int32_t count = channel->m_pointCount;
    float lowest = FLT_MAX;
    float highest = FLT_MIN; // the smallest positive normal float, as the values are scaled from it
    for (int32_t i = 0; i < count; ++i) {
        lowest = std::fmin(lowest, channel->m_pPoints[i]->m_value);
        highest = std::fmax(highest, channel->m_pPoints[i]->m_value);
    }
    // Values are scaled down for the knot distances and scaled back on output. Values 0.2 and 0.6
    // keep a range of 1 and become 0 and 0.4; values -4 and -2 leave highest at about 0, so the
    // range is 4.
    float range = highest - lowest;
    if (!(range > 1.0f))
        range = 1.0f;

    if (s_catmullRomScratch.size() < size_t(count) + 2)
        s_catmullRomScratch.resize(size_t(count) + 2);
    CurveSample* buffer = s_catmullRomScratch.data();
    for (int32_t i = 0; i < count; ++i)
        buffer[i + 1] = CurveSample{channel->m_pPoints[i]->m_x, (channel->m_pPoints[i]->m_value - lowest) / range};
    // The end points are doubled so that the first and last segments also have four neighbours.
    // This makes the first knot distance zero, the case NextKnot replaces.
    buffer[0] = buffer[1];
    buffer[count + 1] = buffer[count];

    const int32_t steps = channel->m_iterations;
    for (int32_t s = 0; s + 1 < count; ++s) {
        const CurveSample& p0 = buffer[s];
        const CurveSample& p1 = buffer[s + 1];
        const CurveSample& p2 = buffer[s + 2];
        const CurveSample& p3 = buffer[s + 3];
        const double t0 = 0.0;
        const double t1 = NextKnot(t0, p0, p1);
        const double t2 = NextKnot(t1, p1, p2);
        const double t3 = NextKnot(t2, p2, p3);
        float bound = p1.x;
        for (int32_t i = 0; i < steps; ++i) {
            // Runs from t1 up to but not including t2, so the segment starts exactly at p1 and its
            // end is left to the next segment.
            const double t = t1 + double(i) * (t2 - t1) / double(steps);
            // Three rounds of linear blending reduce four points to one. At t = t1 both a1 and a2
            // equal p1, hence so do b1 and c.
            const CurveSample a1 = Blend(p0, p1, t0, t1, t);
            const CurveSample a2 = Blend(p1, p2, t1, t2, t);
            const CurveSample a3 = Blend(p2, p3, t2, t3, t);
            const CurveSample b1 = Blend(a1, a2, t0, t2, t);
            const CurveSample b2 = Blend(a2, a3, t1, t3, t);
            const CurveSample c = Blend(b1, b2, t1, t2, t);
            // x never goes back within a segment, nor past its end.
            float x = c.x;
            if (x < bound)
                x = bound;
            if (x > p2.x)
                x = p2.x;
            bound = x;
            Append(channel, x, c.y * range + lowest);
        }
    }
    AppendLastPoint(channel);
}

bool IsStale(CAnimCurveChannel* channel)
{
    // An empty list counts as stale whatever the stamps say; AnimCurveChannel_Invalidate relies on
    // this.
    if (channel->m_computedCount == 0)
        return true;
    // The points are examined only if the global counter has moved since the last check. After a
    // check at 12, reads cost one comparison until the counter passes 12.
    if (!(channel->m_rebuildStamp < g_SequenceChangeCounter))
        return false;
    bool changed = false;
    for (int32_t i = 0; i < channel->m_pointCount && !changed; ++i)
        changed = channel->m_pPoints[i]->ChangedSinceStamp(channel->m_changeStamp);
    channel->m_rebuildStamp = g_SequenceChangeCounter;
    return changed;
}

// After recomputing, holders of an older stamp see the channel as changed. The counter moves on
// as well: a point bumped next takes the counter's value, which must come out above the channel's
// stamp for the staleness test to see it.
void Refresh(CAnimCurveChannel* channel)
{
    if (!IsStale(channel))
        return;
    AnimCurveChannel_Compute(channel);
    channel->BumpStamp();
}

} // namespace

void AnimCurveChannel_Compute(CAnimCurveChannel* channel)
{
    // Only the count is reset; the buffer and its capacity are reused. With too few points for the
    // chosen type the list stays empty, so each later read tries again and prints the message
    // again.
    channel->m_computedCount = 0;
    switch (channel->m_type) {
    case CURVE_TYPE_BEZIER:
        if (channel->m_pointCount < 2)
            g_pDebugConsole->Printf("%s", "Cannot evaluate bezier animation curve, a minimum of 2 points is required");
        else
            ComputeBezier(channel);
        break;
    case CURVE_TYPE_CATMULL_ROM:
        if (channel->m_pointCount < 2)
            g_pDebugConsole->Printf("%s", "Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required");
        else
            ComputeCatmullRom(channel);
        break;
    default:
        ComputeLinear(channel);
        break;
    }
    // Takes over the newest point stamp, so that the changes just sampled are not reported again
    // by the next check.
    for (int32_t i = 0; i < channel->m_pointCount; ++i)
        if (channel->m_pPoints[i]->m_changeStamp > channel->m_changeStamp)
            channel->m_changeStamp = channel->m_pPoints[i]->m_changeStamp;
}

void CAnimCurveChannel::Rebuild()
{
    // One changed point is enough, as the whole list is recomputed. The channel's stamp then comes
    // from its points, without a bump of its own.
    const int32_t since = m_changeStamp;
    for (int32_t i = 0; i < m_pointCount; ++i) {
        if (m_pPoints[i]->ChangedSinceStamp(since)) {
            AnimCurveChannel_Compute(this);
            return;
        }
    }
}

void AnimCurveChannel_Invalidate(CAnimCurveChannel* channel) { channel->m_computedCount = 0; }

// The returned array belongs to the channel and holds only until the next recompute, which may
// overwrite or move it.
const CurveSample* AnimCurveChannel_GetPoints(CAnimCurveChannel* channel, int32_t* count)
{
    Refresh(channel);
    *count = channel->m_computedCount;
    return channel->m_pComputed;
}

float AnimCurveChannel_Evaluate(CAnimCurveChannel* channel, float x)
{
    Refresh(channel);
    const int32_t n = channel->m_computedCount;
    const CurveSample* pairs = channel->m_pComputed;
    // One pair gives its y, none gives 0: the segment search needs two.
    if (n == 0)
        return 0.0f;
    if (n == 1)
        return pairs[0].y;
    if (x < 0.0f)
        x = 0.0f;
    if (x > 1.0f)
        x = 1.0f;
    // Halves the range until low and high are neighbours, so m + 1 stays inside the list. With x
    // at 0, 0.25, 0.5, 0.75, 1 and a request for 0.6, m goes 2, 3, 2 and the segment from 0.5 to
    // 0.75 is used. The search depends on x not decreasing along the list.
    int32_t low = 0;
    int32_t high = n - 1;
    int32_t m = high / 2;
    while (m != low) {
        if (x < pairs[m].x)
            high = m;
        else
            low = m;
        m = (low + high) / 2;
    }
    const CurveSample& a = pairs[m];
    const CurveSample& b = pairs[m + 1];
    // Two pairs at the same x form a step; the earlier y is returned rather than dividing by zero.
    if (a.x == b.x)
        return a.y;
    // Not limited to the segment: an x before the first pair or past the last one continues the
    // line of the end segment.
    return a.y + (x - a.x) / (b.x - a.x) * (b.y - a.y);
}
