#pragma once
// The mixer's operations under their published names, in the mixer's own namespace. Errors are
// latched, never thrown: callers read and clear them with alGetError.
#include <cstdint>

#include "audio/AL_Constants.h"

namespace ZqOpenAL {

struct ALCcontext_struct;
struct ALCdevice_struct;

// Devices and the context.
ALCdevice_struct* alcOpenDevice(const char* name);
bool alcCloseDevice(ALCdevice_struct* pDevice);
ALCcontext_struct* alcCreateContext(ALCdevice_struct* pDevice, const int32_t* pAttributes);
void alcDestroyContext(ALCcontext_struct* pContext);
bool alcMakeContextCurrent(ALCcontext_struct* pContext);
ALCcontext_struct* alcGetCurrentContext();
ALCdevice_struct* alcGetContextsDevice(ALCcontext_struct* pContext);
int32_t alcGetError(ALCdevice_struct* pDevice);
const char* alcGetString(ALCdevice_struct* pDevice, int32_t parameter);
void alcGetIntegerv(ALCdevice_struct* pDevice, int32_t parameter, int32_t size, int32_t* pOut);
ALCdevice_struct* alcCaptureOpenDevice(const char* name, uint32_t frequency, int32_t format, int32_t bufferSize);
void alcCaptureStart(ALCdevice_struct* pDevice);
void alcCaptureStop(ALCdevice_struct* pDevice);
void alcCaptureSamples(ALCdevice_struct* pDevice, void* pBuffer, int32_t samples);
bool alcCaptureCloseDevice(ALCdevice_struct* pDevice);
void alcSetPlayMask(uint32_t mask);

// The error latch: answers the last error and clears it.
int32_t alGetError();

// Buffers.
void alGenBuffers(int32_t n, int32_t* pIds);
void alDeleteBuffers(int32_t n, const int32_t* pIds);
bool alIsBuffer(int32_t id);
void alBufferData(int32_t id, int32_t format, const void* pData, int32_t size, int32_t frequency);
void alBufferSetOwned(int32_t id);
void alBufferSetName(int32_t id, const char* pName);
void alGetBufferi(int32_t id, int32_t parameter, int32_t* pOut);

// Sources.
void alGenSources(int32_t n, int32_t* pIds);
void alDeleteSources(int32_t n, const int32_t* pIds);
void alSourcef(int32_t id, int32_t parameter, float value);
void alSourcei(int32_t id, int32_t parameter, int32_t value);
void alSource3f(int32_t id, int32_t parameter, float x, float y, float z);
void alGetSourcef(int32_t id, int32_t parameter, float* pOut);
void alGetSourcei(int32_t id, int32_t parameter, int32_t* pOut);
void alSourcePlay(int32_t id);
// Back to AL_PLAYING as the same sound going on, not one started anew.
void alSourceContinue(int32_t id);
void alSourcePause(int32_t id);
void alSourceStop(int32_t id);
void alSourceQueueBuffers(int32_t id, int32_t n, const int32_t* pIds);
void alSourceUnqueueBuffers(int32_t id, int32_t n, int32_t* pIds);
void alSourceSetMask(int32_t id, uint32_t mask);

// The listener and the context's distance model.
void alListener3f(int32_t parameter, float x, float y, float z);
void alListenerf(int32_t parameter, float value);
void alListenerfv(int32_t parameter, const float* pValues);
void alDistanceModel(int32_t model);

} // namespace ZqOpenAL
