#pragma once
#include <cstdint>
#include <pthread.h>

// Linux threads for the engine's thread wrapper.

struct PlatformThreadHandle
{
    pthread_t id;
    bool joinable;          // created and not yet joined
};

enum class PlatformThreadPriority
{
    Default,
    BelowNormal,
    Normal,
    TimeCritical,
};

typedef void (*PlatformThreadEntry)(void* pArgument);

// Starts entry(pArgument) on a new thread that first takes the name (cut to what the system
// keeps) and the priority. Answers 0, or the system's error code when no thread was made.
int PlatformThread_Create(PlatformThreadHandle* pHandle, PlatformThreadEntry entry, void* pArgument,
                          const char* name, PlatformThreadPriority priority);
// Waits for the thread to end; does nothing for a handle that is not joinable.
void PlatformThread_Join(PlatformThreadHandle* pHandle);

// Thread-local storage keys; PlatformTls_Alloc answers false when none is left.
bool PlatformTls_Alloc(uint32_t* pKey);
void* PlatformTls_Get(uint32_t key);
bool PlatformTls_Set(uint32_t key, void* value);
bool PlatformTls_Free(uint32_t key);
