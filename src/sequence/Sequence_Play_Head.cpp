/*
 * Turns a play-head position into what a sequence shows there. Sequence_WrapHead first brings a
 * moved head back inside the sequence; the lookups then take that position and search a keyframe
 * store for the keyframe over it. Both Store_FindCoveringKey and SpriteFramesTrack_Evaluate run
 * the same binary search and must test its result themselves, since it may end on a keyframe that
 * does not cover the position. The search relies on keyframes being in ascending frame order.
 * Nothing is kept between calls: the state lives in the sequence, the stores and the caller's head
 * variables.
 */
#include "sequence/Sequence_Play_Head.h"

#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Track.h"
#include "sprite/Sprite_Class.h"

#include <cfloat>
#include <cmath>

namespace {

// Whether the integer part of q (toward zero) is odd. A quotient that is not finite has no
// integer part: it is taken as even, so a length of 0 cannot convert infinity to an integer.
bool OddQuotient(float q)
{
    if (!std::isfinite(q))
        return false;
    // Worked out in double without an integer cast, so a huge quotient cannot overflow: 3.2 is
    // odd, 2.7 is even.
    return std::fmod(std::trunc(double(q)), 2.0) != 0.0;
}

// How far keyframe i reaches for the covering test.
float CoveringLength(const IKeyframeStore* store, int32_t i)
{
    const CKeyframeBase* k = store->m_pKeyframes[i];
    if (!k->m_stretch)
        return k->m_length;
    if (i + 1 < store->m_count)
        return store->m_pKeyframes[i + 1]->m_frame - k->m_frame;
    // The last stretching keyframe has no next one to stop it, so it covers every later position.
    return FLT_MAX;
}

bool Covers(const IKeyframeStore* store, int32_t i, float x)
{
    const float frame = store->m_pKeyframes[i]->m_frame;
    // The end is exclusive, so where one keyframe ends and the next begins the later one wins. A
    // keyframe of length 0 that does not stretch covers nothing.
    return frame <= x && x < frame + CoveringLength(store, i);
}

// The binary search over frames; mid as it ends (the caller tests it).
int32_t CoveringSearch(const IKeyframeStore* store, float x)
{
    // The store must hold at least one keyframe, because the callers read the returned index at
    // once; both rule out an empty store first.
    const int32_t n = store->m_count;
    int32_t lo = 0, hi = n, mid = n / 2;
    if (n > 1) {
        // Ends when the range cannot shrink further. With frames 0, 10, 20, 30 and x 5, mid goes
        // 2, 1, 0 and keyframe 0 is returned without having been tested.
        while (lo != mid) {
            if (Covers(store, mid, x))
                return mid;
            if (x < store->m_pKeyframes[mid]->m_frame)
                hi = mid;
            else
                lo = mid;
            mid = (lo + hi) / 2;
        }
    }
    return mid;
}

// The image index of a keyframe's first key; false when it has none of the frames kind.
bool KeyframeImage(const CKeyframeBase* keyframe, float* image)
{
    auto* key = Key_As<CSpriteFramesTrackKey>(Keyframe_FirstKey(keyframe));
    if (!key)
        return false;
    *image = float(key->m_imageIndex);
    return true;
}

} // namespace

void Sequence_WrapHead(const CSequence* sequence, float* head, float* direction, bool* finished, bool* wrapped)
{
    *finished = false;
    const float length = sequence->m_length;
    float h = *head;
    switch (sequence->m_loopMode) {
    case 0:
        // A head of exactly 0 takes the else branch, where it finishes only when moving backward,
        // so a forward play can start at 0.
        if (h > 0.0f) {
            if (h >= length) {
                h = length;
                // Only a forward head finishes here, so a backward play can start at the end.
                if (*direction > 0.0f)
                    *finished = *wrapped = true;
            }
        } else {
            h = 0.0f;
            if (*direction < 0.0f)
                *finished = *wrapped = true;
        }
        break;
    case 1:
        if (h < 0.0f || h >= length) {
            *wrapped = true;
            // The end counts as outside: with length 60, a head of 60 goes to 0 and 65 to 5.
            h = WrapFloat(h, length);
        }
        break;
    case 2:
        if (h < 0.0f || h >= length) {
            if (h < 0.0f)
                h = -h;
            const float r = WrapFloat(h, length);
            // Odd passes run backward. With length 60, a head of 70 has quotient 1 and remainder
            // 10, giving 50 and direction -1; 130 has quotient 2, giving 10 and direction 1. A
            // head of -5 is mirrored to 5 and goes forward.
            if (OddQuotient(h / length)) {
                h = length - r;
                *direction = -1.0f;
            } else {
                h = r;
                *direction = 1.0f;
            }
            *wrapped = true;
        }
        break;
    default:
        break;
    }
    *head = h;
}

int32_t Store_FindCoveringKey(const IKeyframeStore* store, float x, float sequenceLength)
{
    if (!store || store->m_count <= 0)
        return -1;
    const int32_t mid = CoveringSearch(store, x);
    if (Covers(store, mid, x))
        return mid;
    // Covers excludes the end, so the final position needs its own case: in a sequence of 60, a
    // last keyframe at 50 with length 10 also answers for x 60.
    if (mid == store->m_count - 1 && x == sequenceLength &&
        store->m_pKeyframes[mid]->m_frame + CoveringLength(store, mid) == sequenceLength)
        return mid;
    return -1;
}

IKeyframeStore* Sequence_SpriteFramesStore(const CSequence* sequence)
{
    CSequenceBaseTrack* first = sequence ? sequence->m_pFirstTrack : nullptr;
    if (!first || first->m_trackType != TRACK_TYPE_SPRITE_FRAMES)
        return nullptr;
    return first->KeyframeStore();
}

float SpriteFramesTrack_Evaluate(CSequenceBaseTrack* track, float x)
{
    const IKeyframeStore* store = track ? track->KeyframeStore() : nullptr;
    if (!store || store->m_count <= 0)
        return -1.0f;
    const int32_t r = CoveringSearch(store, x);
    if (!Covers(store, r, x))
        return -1.0f;
    const CKeyframeBase* kr = store->m_pKeyframes[r];
    const CKeyframeBase* kq = r + 1 < store->m_count ? store->m_pKeyframes[r + 1] : nullptr;
    float imageR = 0.0f, imageQ = 0.0f;
    const bool hasR = KeyframeImage(kr, &imageR);
    const bool hasQ = kq && KeyframeImage(kq, &imageQ);
    // Without an image of its own the keyframe shows the next one's, unblended.
    if (!hasR)
        return hasQ ? imageQ : -1.0f;
    // Blends by position between the two frames: image 2 at frame 0 and image 4 at frame 10 give 3
    // at x 5.
    if (hasQ)
        return imageR + (x - kr->m_frame) / (kq->m_frame - kr->m_frame) * (imageQ - imageR);
    // With no next image the index rises by 1 over the length: image 3 with length 4 gives 3.5 two
    // frames in. A length of 0, possible here for a stretching keyframe, counts as 1 to avoid
    // dividing by zero.
    const float len = kr->m_length == 0.0f ? 1.0f : kr->m_length;
    return imageR + (x - kr->m_frame) / len;
}

float Keyframe_GetSpan(const IKeyframeStore* store, int32_t index, float sequenceLength)
{
    if (!store || index < 0 || index >= store->m_count)
        return 0.0f;
    const CKeyframeBase* k = store->m_pKeyframes[index];
    if (!k->m_stretch)
        return k->m_length;
    // Unlike CoveringLength, the last stretching keyframe is measured to the sequence's end, so
    // the result is a usable distance.
    const float end = index + 1 < store->m_count ? store->m_pKeyframes[index + 1]->m_frame : sequenceLength;
    return end - k->m_frame;
}

float Keyframe_GetEffectiveLength(const IKeyframeStore* store, int32_t index, float sequenceLength)
{
    if (!store || index < 0 || index >= store->m_count)
        return 0.0f;
    const float span = Keyframe_GetSpan(store, index, sequenceLength);
    // Stretching keyframes at frames 10 and 20 give the first a span of 10 and an effective length
    // of 9.
    return store->m_pKeyframes[index]->m_stretch ? span - 1.0f : span;
}

CTrackKeyBase* Keyframe_FirstKey(const CKeyframeBase* keyframe)
{
    if (!keyframe || !keyframe->m_pChannels)
        return nullptr;
    // The map's own slot order decides which key comes first, which need not be the lowest
    // channel.
    int32_t pos = 0;
    KeyChannelMap::Element* e = keyframe->m_pChannels->Next(&pos);
    return e ? e->value : nullptr;
}
