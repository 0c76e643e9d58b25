// A source's gains for one period: listener space, distance model, cone, gain limits, doppler
// and the panning table.
#include <algorithm>
#include <cmath>

#include "audio/AL_Context.h"
#include "audio/AL_Device.h"
#include "audio/Mixer.h"

namespace ZqOpenAL {

namespace {

constexpr float kPi = 3.14159265358979323846f;

struct Vec3
{
    float x, y, z;
};

Vec3 FromArray(const float* p) { return {p[0], p[1], p[2]}; }
Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The operand order matters: at (0, 0, -1) crossed with up (0, 1, 0) gives right as (1, 0, 0).
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Length(Vec3 a) { return std::sqrt(Dot(a, a)); }

// A zero vector stays zero.
Vec3 Normalise(Vec3 a)
{
    const float length = Length(a);
    return length != 0.0f ? Vec3{a.x / length, a.y / length, a.z / length} : a;
}

// The listener's frame: right, up and the reversed at axis.
struct ListenerBasis
{
    Vec3 right, up, at;
    // The at axis is negated so that a point ahead of the listener gets a negative z, which
    // PanningRow relies on to tell front from back.
    Vec3 Turn(Vec3 v) const { return {Dot(right, v), Dot(up, v), -Dot(at, v)}; }
};

// With r = 1 and f = 1, a distance of 4 gives 1 / (1 + 3) = 0.25. A reference or denominator that
// is not positive leaves the gain at 1.
float InverseGain(float d, float r, float f)
{
    const float denominator = r + f * (d - r);
    return r > 0.0f && denominator > 0.0f ? r / denominator : 1.0f;
}

// With r = 1, maxDistance = 11 and f = 1, a distance of 6 gives 1 - 5 / 10 = 0.5. A rolloff above
// 1 can take the result below zero; the lower gain limit in CalcSourceGains then applies.
float LinearGain(float d, float r, float maxDistance, float f)
{
    return maxDistance == r ? 1.0f : 1.0f - f * (std::min(d, maxDistance) - r) / (maxDistance - r);
}

float ExponentGain(float d, float r, float f) { return d > 0.0f && r > 0.0f ? std::pow(d / r, -f) : 1.0f; }

// Full gain inside the inner angle, the outer gain beyond the outer one, and a straight blend
// between. With angles 60 and 120 and an outer gain of 0.5, an angle of 90 gives 1 - 0.5 * 30 / 60
// = 0.75.
float ConeGain(const ALsource* pSource, float angle)
{
    const float inner = pSource->coneInnerAngle;
    const float outer = pSource->coneOuterAngle;
    if (angle > outer)
        return pSource->coneOuterGain;
    // Equal angles leave no span to blend over: the inner side holds.
    if (angle >= inner && outer > inner)
        return 1.0f + (pSource->coneOuterGain - 1.0f) * (angle - inner) / (outer - inner);
    return 1.0f;
}

// Speeds are measured along the line from source to listener, so a source that approaches raises
// the pitch: at speed 343 and factor 1, an approach at 34.3 gives 343 / 308.7, about 1.11.
float DopplerPitch(const ALsource* pSource, const ALCcontext_struct* pContext, Vec3 toListener, Vec3 velocity,
                   Vec3 listenerVelocity)
{
    const float factor = pSource->dopplerFactor * pContext->dopplerFactor;
    if (factor == 0.0f)
        return 1.0f;
    const float speed = pContext->speedOfSound * pContext->dopplerVelocity;
    const float limit = speed / factor;
    // A speed at or past the limit would make the denominator zero or negative; pulling it back to
    // limit - 1 leaves the denominator equal to factor.
    auto limited = [limit](float v) { return v >= limit ? limit - 1.0f : v <= -limit ? 1.0f - limit : v; };
    const float vs = limited(Dot(velocity, toListener));
    const float vl = limited(Dot(listenerVelocity, toListener));
    return (speed - vl * factor) / (speed - vs * factor);
}

// Maps a direction to a step on a circle of 512: ahead is 0, right 128, behind 256 and left 384.
// The steps follow the share of x in |x| + |z|, not the true angle, so the table must be built on
// the same scale.
int32_t PanningRow(float x, float z)
{
    const float ax = std::fabs(x);
    const float az = std::fabs(z);
    const float share = ax + az > 0.0f ? ax * 128.0f / (ax + az) + 0.5f : 0.0f;
    // A position at infinity has no direction to pan to.
    int32_t pos = std::isfinite(share) ? static_cast<int32_t>(share) : 0;
    if (-z < 0.0f)
        pos = 256 - pos;
    if (x < 0.0f)
        pos = 512 - pos;
    // A source barely left of straight ahead gives 512 - 0 = 512, so the index is folded to stay
    // inside the table.
    return ((pos % AL_PANNING_ROWS) + AL_PANNING_ROWS) % AL_PANNING_ROWS;
}

} // namespace

float DistanceGain(int32_t model, float d, float r, float maxDistance, float f)
{
    // Only the clamped and fading models read this. The checks for maxDistance < r catch the case
    // where the two limits cross.
    const float clamped = std::min(std::max(d, r), maxDistance);
    switch (model) {
    case AL_INVERSE_DISTANCE: return InverseGain(d, r, f);
    case AL_INVERSE_DISTANCE_CLAMPED: return maxDistance < r ? 1.0f : InverseGain(clamped, r, f);
    case AL_LINEAR_DISTANCE: return LinearGain(d, r, maxDistance, f);
    case AL_LINEAR_DISTANCE_CLAMPED: return maxDistance < r ? 1.0f : LinearGain(clamped, r, maxDistance, f);
    case AL_EXPONENT_DISTANCE: return ExponentGain(d, r, f);
    case AL_EXPONENT_DISTANCE_CLAMPED: return maxDistance < r ? 1.0f : ExponentGain(clamped, r, f);
    case AL_INVERSE_DISTANCE_FADE: {
        const float denominator = r + f * (clamped - r);
        if (maxDistance <= r || r <= 0.0f || denominator <= 0.0f)
            return 1.0f;
        // The power term is 1 at the reference distance and 0 at the maximum, so the source fades
        // out fully instead of holding a remainder there.
        return r / denominator * std::pow((maxDistance - clamped) / (maxDistance - r), clamped / maxDistance);
    }
    case AL_EXPONENT_DISTANCE_FADE:
        if (maxDistance <= r || r <= 0.0f)
            return 1.0f;
        return std::pow((maxDistance - clamped) / (maxDistance - r), clamped / maxDistance) * std::pow(clamped / r, -f);
    default: return 1.0f;
    }
}

void CalcSourceGains(const ALsource* pSource, const ALCcontext_struct* pContext, const ALCdevice_struct* pDevice,
                     float gain, SourceGains* pOut, int32_t pan)
{
    Vec3 position = FromArray(pSource->position);
    Vec3 direction = FromArray(pSource->direction);
    Vec3 velocity = FromArray(pSource->velocity);
    Vec3 listenerVelocity{0.0f, 0.0f, 0.0f};
    // A relative source is already in listener space, so its vectors stay as they are and the
    // listener's own movement does not bend its pitch.
    if (pSource->relative == 0) {
        const Vec3 at = Normalise(FromArray(pContext->listenerAt));
        const Vec3 up = Normalise(FromArray(pContext->listenerUp));
        const ListenerBasis basis{Normalise(Cross(at, up)), up, at};
        // Only the position is shifted by the listener's place; direction and velocity are merely
        // turned.
        position = basis.Turn(Sub(position, FromArray(pContext->listenerPosition)));
        direction = basis.Turn(direction);
        velocity = basis.Turn(velocity);
        listenerVelocity = basis.Turn(FromArray(pContext->listenerVelocity));
    }
    const float distance = Length(position);
    const Vec3 toListener = Normalise(Vec3{-position.x, -position.y, -position.z});
    const Vec3 facing = Normalise(direction);

    const float distanceGain = DistanceGain(pSource->distanceModel, distance, pSource->referenceDistance,
                                            pSource->maxDistance, pSource->rolloffFactor);
    // Rounding can push the product of two unit vectors slightly past 1, where acos would answer
    // NaN.
    const float cosine = std::clamp(Dot(facing, toListener), -1.0f, 1.0f);
    const float coneGain = ConeGain(pSource, std::acos(cosine) * 180.0f / kPi);
    // The upper limit is applied first, so minGain wins if the two conflict. The listener's gain
    // comes after both and can take the result outside them.
    float g = std::min(coneGain * distanceGain * gain, pSource->maxGain);
    g = std::max(g, pSource->minGain) * pContext->listenerGain;

    const int32_t speakers = std::clamp(pDevice->speakerCount, 0, AL_LOGICAL_CHANNELS);
    // Slots past the speaker count must read 0, as the mixer copies the whole array into the
    // source's previous gains.
    std::fill(std::begin(pOut->gains), std::end(pOut->gains), 0.0f);
    // A direct source skips panning and doppler, but distance, cone and limits are already in g.
    if (pSource->direct != 0) {
        for (int32_t i = 0; i < speakers; ++i)
            pOut->gains[i] = g;
        pOut->pitchFactor = 1.0f;
        return;
    }
    pOut->pitchFactor = DopplerPitch(pSource, pContext, toListener, velocity, listenerVelocity);

    // Dividing by no less than the reference distance weakens the panning of near sources: at
    // distance 1 with a reference of 4, dirGain is at most 0.25 and the other 0.75 is spread over
    // the speakers.
    const float h = std::max(distance, pSource->referenceDistance);
    float x = 0.0f;
    float z = 0.0f;
    if (h > 0.0f) {
        x = position.x / h;
        z = position.z / h;
    }
    const float* pRow = pDevice->panning[PanningRow(x, z)];
    const float dirGain = std::sqrt(x * x + z * z);
    // Makes the squares of the spread gains sum to 1: four speakers get 0.5 each.
    const float ambient = speakers > 0 ? 1.0f / std::sqrt(static_cast<float>(speakers)) : 0.0f;
    for (int32_t i = 0; i < speakers; ++i) {
        const int32_t channel = pDevice->outputChannels[i];
        // The range test also guards the pRow lookup. The low frequency slot, and every slot when
        // pan is 0, takes g unpanned.
        const bool panned = pan != 0 && channel != AL_LOW_FREQUENCY_CHANNEL && channel >= 0 && channel < AL_LOGICAL_CHANNELS;
        pOut->gains[i] = panned ? (dirGain * pRow[channel] + ambient * (1.0f - dirGain)) * g : g;
    }
}

} // namespace ZqOpenAL
