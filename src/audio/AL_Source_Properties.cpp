// The source property table: which operation sets or reads which property, and the range each
// setter accepts (a value outside it gives AL_INVALID_VALUE and changes nothing).
#include <cmath>
#include <cstdint>
#include <limits>

#include "audio/AL_Api.h"
#include "audio/AL_Context.h"
#include "core/Saturating_Convert.h"

namespace ZqOpenAL {

namespace {

// Sets and reads source properties by parameter number, under the context lock. Setters find the
// source, check the value against the parameter's range and store it. The float getter and part of
// the integer getter share ReadFloatProperty, so both answer from the same fields. A parameter
// that a call does not handle latches AL_INVALID_ENUM, and the integer getter handles fewer of the
// float properties than the float getter does.
bool InRange(float value, float low, float high) { return value >= low && value <= high; }

// As an upper bound this lets infinity itself through, while NaN is still refused because its
// comparisons are false.
constexpr float kNoUpperBound = std::numeric_limits<float>::infinity();

// The offset getters answer 0 in other states, whatever offset still holds.
bool PlayingOrPaused(const ALsource* pSource) { return pSource->state == AL_PLAYING || pSource->state == AL_PAUSED; }

// The float-valued properties every getter shares; false for a parameter that is not one.
bool ReadFloatProperty(const ALsource* pSource, int32_t parameter, float* pOut)
{
    switch (parameter) {
    case AL_CONE_INNER_ANGLE: *pOut = pSource->coneInnerAngle; return true;
    case AL_CONE_OUTER_ANGLE: *pOut = pSource->coneOuterAngle; return true;
    case AL_PITCH: *pOut = pSource->pitch; return true;
    // This reads the mixed gain while alSourcef writes gain, so a read straight after a set need
    // not return the value just set.
    case AL_GAIN: *pOut = pSource->mixedGain; return true;
    case AL_MIN_GAIN: *pOut = pSource->minGain; return true;
    case AL_MAX_GAIN: *pOut = pSource->maxGain; return true;
    case AL_REFERENCE_DISTANCE: *pOut = pSource->referenceDistance; return true;
    case AL_ROLLOFF_FACTOR: *pOut = pSource->rolloffFactor; return true;
    case AL_CONE_OUTER_GAIN: *pOut = pSource->coneOuterGain; return true;
    case AL_MAX_DISTANCE: *pOut = pSource->maxDistance; return true;
    // An offset of 22050 in a 44100 Hz buffer reads as 0.5 seconds. The division is done in double
    // because a float cannot hold every offset above 16777216.
    case AL_SEC_OFFSET:
        *pOut = PlayingOrPaused(pSource) && pSource->pBuffer != nullptr
                    ? static_cast<float>(static_cast<double>(pSource->offset) / pSource->pBuffer->frequency)
                    : 0.0f;
        return true;
    case AL_SAMPLE_OFFSET: *pOut = PlayingOrPaused(pSource) ? static_cast<float>(pSource->offset) : 0.0f; return true;
    case AL_BYTE_OFFSET: *pOut = 0.0f; return true;
    case AL_DOPPLER_FACTOR: *pOut = pSource->dopplerFactor; return true;
    default: return false;
    }
}

// The buffer can be changed only while the source is initial or stopped. An unknown id is refused
// before anything is written, so the old buffer stays. Id 0 takes the current buffer away but
// leaves the queue linked, and the next alSourceQueueBuffers that adds a buffer makes the queue's
// head current.
void SetBuffer(ALCcontext_struct* pContext, ALsource* pSource, int32_t bufferId)
{
    if (pSource->state != AL_INITIAL && pSource->state != AL_STOPPED) {
        AL_SetError(pContext, AL_INVALID_VALUE);
        return;
    }
    ALbuffer* pBuffer = nullptr;
    if (bufferId != 0) {
        pBuffer = AL_FindBuffer(pContext, bufferId);
        if (pBuffer == nullptr) {
            AL_SetError(pContext, AL_INVALID_VALUE);
            return;
        }
    }
    pSource->pBuffer = pBuffer;
    // The offset moves along with the buffer: one whose loopStart is 1000 sets it to 1000, and no
    // buffer sets it to 0.
    pSource->offset = pBuffer != nullptr ? static_cast<uint32_t>(pBuffer->loopStart) : 0;
    if (pBuffer == nullptr)
        pSource->buffersProcessed = 0;
}

// Only 0 and 1 are taken, so a 2 latches an error here, unlike AL_SOURCE_DIRECT, which takes any
// value other than 0 as 1.
void SetFlag(ALCcontext_struct* pContext, uint8_t* pFlag, int32_t value)
{
    if (value == 0 || value == 1)
        *pFlag = static_cast<uint8_t>(value);
    else
        AL_SetError(pContext, AL_INVALID_VALUE);
}

// A ranged float setter: stores the value, or latches AL_INVALID_VALUE.
void SetRanged(ALCcontext_struct* pContext, float* pTarget, float value, float low, float high)
{
    if (InRange(value, low, high))
        *pTarget = value;
    else
        AL_SetError(pContext, AL_INVALID_VALUE);
}

} // namespace

void alSourcef(int32_t id, int32_t parameter, float value)
{
    ContextLock held;
    ALsource* pSource = AL_HeldSource(held, id);
    if (pSource == nullptr)
        return;
    ALCcontext_struct* pContext = held.Context();
    switch (parameter) {
    case AL_CONE_INNER_ANGLE: SetRanged(pContext, &pSource->coneInnerAngle, value, 0.0f, 360.0f); break;
    case AL_CONE_OUTER_ANGLE: SetRanged(pContext, &pSource->coneOuterAngle, value, 0.0f, 360.0f); break;
    case AL_PITCH:
        SetRanged(pContext, &pSource->pitch, value, 0.0f, kNoUpperBound);
        // A pitch of 0 passes the range check and is then raised to 0.001. After a refused value
        // the old pitch is already at least that, so this changes nothing.
        pSource->pitch = std::fmax(pSource->pitch, 0.001f);
        break;
    case AL_GAIN: SetRanged(pContext, &pSource->gain, value, 0.0f, kNoUpperBound); break;
    case AL_MIN_GAIN: SetRanged(pContext, &pSource->minGain, value, 0.0f, 1.0f); break;
    case AL_MAX_GAIN: SetRanged(pContext, &pSource->maxGain, value, 0.0f, 1.0f); break;
    case AL_REFERENCE_DISTANCE: SetRanged(pContext, &pSource->referenceDistance, value, 0.0f, kNoUpperBound); break;
    case AL_ROLLOFF_FACTOR: SetRanged(pContext, &pSource->rolloffFactor, value, 0.0f, kNoUpperBound); break;
    case AL_CONE_OUTER_GAIN: SetRanged(pContext, &pSource->coneOuterGain, value, 0.0f, 1.0f); break;
    case AL_MAX_DISTANCE: SetRanged(pContext, &pSource->maxDistance, value, 0.0f, kNoUpperBound); break;
    case AL_DOPPLER_FACTOR: SetRanged(pContext, &pSource->dopplerFactor, value, 0.0f, 1.0f); break;
    case AL_SEC_OFFSET:
    case AL_SAMPLE_OFFSET:
    case AL_BYTE_OFFSET:
        // Written as a negated test so that NaN is refused along with negative offsets.
        if (!(value >= 0.0f)) {
            AL_SetError(pContext, AL_INVALID_VALUE);
        } else if (parameter == AL_SAMPLE_OFFSET) {
            // A plain cast of a float outside the uint32_t range is undefined in C++, hence the
            // helper. In the seconds case, 0.5 at 44100 Hz gives frame 22050.
            pSource->offset = SaturatingTruncate<uint32_t>(value);
        } else if (parameter == AL_SEC_OFFSET && pSource->pBuffer != nullptr) {
            // Without a current buffer there is no rate to convert by: nothing changes.
            pSource->offset = SaturatingTruncate<uint32_t>(static_cast<double>(pSource->pBuffer->frequency) * value);
        }
        break;
    default: AL_SetError(pContext, AL_INVALID_ENUM); break;
    }
}

void alSourcei(int32_t id, int32_t parameter, int32_t value)
{
    ContextLock held;
    ALsource* pSource = AL_HeldSource(held, id);
    if (pSource == nullptr)
        return;
    ALCcontext_struct* pContext = held.Context();
    switch (parameter) {
    case AL_SOURCE_RELATIVE: SetFlag(pContext, &pSource->relative, value); break;
    case AL_LOOPING: SetFlag(pContext, &pSource->looping, value); break;
    case AL_BUFFER: SetBuffer(pContext, pSource, value); break;
    case AL_DISTANCE_MODEL: pSource->distanceModel = value; break;
    case AL_SOURCE_DIRECT: pSource->direct = value != 0 ? 1 : 0; break;
    default: AL_SetError(pContext, AL_INVALID_ENUM); break;
    }
}

void alSource3f(int32_t id, int32_t parameter, float x, float y, float z)
{
    ContextLock held;
    ALsource* pSource = AL_HeldSource(held, id);
    if (pSource == nullptr)
        return;
    ALCcontext_struct* pContext = held.Context();
    float* pTarget = parameter == AL_POSITION    ? pSource->position
                     : parameter == AL_DIRECTION ? pSource->direction
                     : parameter == AL_VELOCITY  ? pSource->velocity
                                                 : nullptr;
    // An unknown parameter has no target array, so it is refused before a component is written.
    if (pTarget == nullptr) {
        AL_SetError(pContext, AL_INVALID_ENUM);
        return;
    }
    pTarget[0] = x;
    pTarget[1] = y;
    pTarget[2] = z;
}

void alGetSourcef(int32_t id, int32_t parameter, float* pOut)
{
    ContextLock held;
    ALCcontext_struct* pContext = held.Context();
    if (pContext == nullptr)
        return;
    const ALsource* pSource = AL_FindSource(pContext, id);
    // The order matters: ReadFloatProperty uses both pointers unchecked, so it may run only after
    // AL_QueryAnswerable has accepted them.
    if (AL_QueryAnswerable(pContext, pOut, pSource) && !ReadFloatProperty(pSource, parameter, pOut))
        AL_SetError(pContext, AL_INVALID_ENUM);
}

void alGetSourcei(int32_t id, int32_t parameter, int32_t* pOut)
{
    ContextLock held;
    ALCcontext_struct* pContext = held.Context();
    if (pContext == nullptr)
        return;
    const ALsource* pSource = AL_FindSource(pContext, id);
    if (!AL_QueryAnswerable(pContext, pOut, pSource))
        return;
    float truncated = 0.0f;
    switch (parameter) {
    case AL_SOURCE_RELATIVE: *pOut = pSource->relative; break;
    case AL_LOOPING: *pOut = pSource->looping; break;
    // The answer is 1 or 0 for whether there is a current buffer, not its id, so it cannot be
    // passed back to alSourcei to restore the buffer.
    case AL_BUFFER: *pOut = pSource->pBuffer != nullptr ? 1 : 0; break;
    case AL_SOURCE_STATE: *pOut = pSource->state; break;
    case AL_BUFFERS_QUEUED: *pOut = pSource->buffersQueued; break;
    case AL_BUFFERS_PROCESSED: *pOut = pSource->buffersProcessed; break;
    case AL_SOURCE_TYPE: *pOut = pSource->sourceType; break;
    case AL_DISTANCE_MODEL: *pOut = pSource->distanceModel; break;
    // Read from the integer field rather than through ReadFloatProperty, where an offset of
    // 16777217 would be rounded to 16777216.
    case AL_SAMPLE_OFFSET: *pOut = PlayingOrPaused(pSource) ? SaturatingTruncate<int32_t>(pSource->offset) : 0; break;
    case AL_CONE_INNER_ANGLE:
    case AL_CONE_OUTER_ANGLE:
    case AL_REFERENCE_DISTANCE:
    case AL_ROLLOFF_FACTOR:
    case AL_MAX_DISTANCE:
    case AL_SEC_OFFSET:
    case AL_BYTE_OFFSET:
    case AL_DOPPLER_FACTOR:
        // The result can be ignored because ReadFloatProperty knows each parameter listed above.
        // Fractions are cut off, so 0.9 seconds reads as 0. The saturating conversion matters for
        // the maximum distance, which starts at FLT_MAX and does not fit an int32_t.
        ReadFloatProperty(pSource, parameter, &truncated);
        *pOut = SaturatingTruncate<int32_t>(truncated);
        break;
    default: AL_SetError(pContext, AL_INVALID_ENUM); break;
    }
}

} // namespace ZqOpenAL
