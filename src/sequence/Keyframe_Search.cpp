// Which keyframes the play head passed during one update: the range search over a store's
// keyframes (in ascending frame order) and the loop modes built on it.
#include "sequence/Keyframe_Store.h"

namespace {

// The largest index whose frame is below the target (at or below it when inclusive); 0 when none.
int32_t LastIndexBefore(CKeyframeBase* const* keyframes, int32_t count, float target, bool inclusive)
{
    int32_t low = 0;
    int32_t high = count;
    int32_t probe = count / 2;
    while (probe != low) {
        const float frame = keyframes[probe]->m_frame;
        if (inclusive ? !(frame > target) : frame < target)
            low = probe;
        else
            high = probe;
        probe = (low + high) / 2;
    }
    return low;
}

} // namespace

bool IKeyframeStore::FindKeysBetween(float from, float to, float direction, bool includeEnd, float length,
                                     int32_t* start, int32_t* end) const
{
    if (m_count <= 0)
        return false;
    const float lo = from < to ? from : to;
    const float hi = from < to ? to : from;
    bool upperInclusive;
    bool endAtLoCounts;
    if (direction > 0.0f) {
        upperInclusive = includeEnd && hi == length;
        endAtLoCounts = true;
    } else {
        upperInclusive = true;
        endAtLoCounts = includeEnd && lo == 0.0f;
    }
    // Whether lo lies past the end of a keyframe, where an end exactly at lo may still count.
    auto pastEnd = [&](const CKeyframeBase* keyframe) {
        const float keyEnd = keyframe->m_frame + keyframe->m_length;
        return lo > keyEnd || (lo == keyEnd && !endAtLoCounts);
    };
    const float firstFrame = m_pKeyframes[0]->m_frame;
    if (upperInclusive ? firstFrame > hi : firstFrame >= hi)
        return false;
    const CKeyframeBase* lastKeyframe = m_pKeyframes[m_count - 1];
    if (!lastKeyframe->m_stretch && pastEnd(lastKeyframe))
        return false;

    int32_t first = LastIndexBefore(m_pKeyframes, m_count, lo, true);
    if (pastEnd(m_pKeyframes[first]))
        ++first;
    const int32_t last = LastIndexBefore(m_pKeyframes, m_count, hi, upperInclusive);
    if (last < first)
        return false;
    *start = from > to ? last : first;
    *end = from > to ? first : last;
    return true;
}

bool IKeyframeStore::KeyAtTimeOfStore(int32_t loopMode, float inverseStep, float length, float previous,
                                      float current, float direction, int32_t starts[2], int32_t ends[2],
                                      bool includeEnd, bool wrapped) const
{
    starts[0] = starts[1] = ends[0] = ends[1] = -1;
    auto range = [&](int i, float from, float to, float dir, bool withEnd, float len) {
        return FindKeysBetween(from, to, dir, withEnd, len, &starts[i], &ends[i]);
    };
    const bool forward = direction > 0.0f;
    switch (loopMode) {
    case 0:
        return range(0, previous, current, direction, includeEnd, length);
    case 1: {
        if (!wrapped && (forward ? previous <= current : previous >= current))
            return range(0, previous, current, direction, includeEnd, length);
        // The head passed one end and went on from the other.
        const float passedEnd = forward ? length : 0.0f;
        const float restartAt = forward ? 0.0f : length;
        bool found0 = false;
        if (!(includeEnd && previous == passedEnd))
            found0 = range(0, previous, passedEnd, direction, includeEnd, length);
        const bool found1 = range(1, restartAt, current, direction, includeEnd, length);
        return found1 || found0;
    }
    case 2: {
        const float step = inverseStep > 0.0f ? 0.99f / inverseStep : 0.0f;
        const bool straight = forward ? previous <= current && current - previous >= step
                                      : previous >= current && previous - current >= step;
        if (!wrapped && straight)
            return range(0, previous, current, direction, false, -1.0f);
        // The head bounced at 0 (moving forward now) or at the end (moving backward now).
        const float bounce = forward ? 0.0f : length;
        const bool skipFirst = includeEnd && (forward ? !(previous > 0.0f) : !(length > previous));
        bool found0 = false;
        if (!skipFirst)
            found0 = range(0, previous, bounce, -direction, false, -1.0f);
        const bool found1 = range(1, bounce, current, direction, includeEnd, length);
        return found1 || found0;
    }
    default:
        return false;
    }
}
