// The listener: position, velocity, gain and orientation of the one context.
#include "audio/AL_Api.h"
#include "audio/AL_Context.h"

namespace ZqOpenAL {

namespace {

// Stores the listener's settings in the current context under the context lock. Without a context
// a call changes nothing and latches no error. An unknown parameter latches AL_INVALID_ENUM, and
// vectors are stored without a range check.
void SetVector(float* pTarget, float x, float y, float z)
{
    pTarget[0] = x;
    pTarget[1] = y;
    pTarget[2] = z;
}

// NaN fails the comparison too, so it is refused like a negative gain and the old gain stays.
void SetListenerGain(ALCcontext_struct* pContext, float value)
{
    if (value >= 0.0f)
        pContext->listenerGain = value;
    else
        AL_SetError(pContext, AL_INVALID_VALUE);
}

} // namespace

void alListener3f(int32_t parameter, float x, float y, float z)
{
    ContextLock held;
    ALCcontext_struct* pContext = held.Context();
    if (pContext == nullptr)
        return;
    if (parameter == AL_POSITION)
        SetVector(pContext->listenerPosition, x, y, z);
    else if (parameter == AL_VELOCITY)
        SetVector(pContext->listenerVelocity, x, y, z);
    else
        AL_SetError(pContext, AL_INVALID_ENUM);
}

void alListenerf(int32_t parameter, float value)
{
    ContextLock held;
    ALCcontext_struct* pContext = held.Context();
    if (pContext == nullptr)
        return;
    if (parameter == AL_GAIN)
        SetListenerGain(pContext, value);
    else
        AL_SetError(pContext, AL_INVALID_ENUM);
}

void alListenerfv(int32_t parameter, const float* pValues)
{
    ContextLock held;
    ALCcontext_struct* pContext = held.Context();
    if (pContext == nullptr)
        return;
    if (pValues == nullptr) {
        AL_SetError(pContext, AL_INVALID_VALUE);
        return;
    }
    switch (parameter) {
    case AL_POSITION:
    // These calls take a second ContextLock while this one is held, so the lock must allow nesting
    // on one thread.
    case AL_VELOCITY: alListener3f(parameter, pValues[0], pValues[1], pValues[2]); break;
    case AL_GAIN: alListenerf(parameter, pValues[0]); break;
    case AL_ORIENTATION:
        // Orientation reads six floats, the at vector and then the up vector, where a position
        // needs three and a gain one.
        SetVector(pContext->listenerAt, pValues[0], pValues[1], pValues[2]);
        SetVector(pContext->listenerUp, pValues[3], pValues[4], pValues[5]);
        break;
    default: AL_SetError(pContext, AL_INVALID_ENUM); break;
    }
}

} // namespace ZqOpenAL
