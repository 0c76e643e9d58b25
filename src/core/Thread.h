#pragma once
#include <atomic>
#include <cstdint>

#include "core/Mutex.h"
#include "platform/thread/Platform_Thread.h"

struct Thread;
typedef uint32_t (*ThreadFunction)(Thread* pThread);

// One worker thread. The owner makes the record (every field zero, its own "TermMutex"),
// starts it, and stops it with Stop (or RequestQuit then Join) before deleting it.
// The thread function polls ShouldQuit between rounds of work and returns when it is set.
struct Thread
{
    Thread();
    // A thread still running is asked to quit and waited for: its record must outlive it.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Priority 0 below normal, 1 normal, 2 time critical, anything else the default.
    // Raising a priority is best effort; failing to do so is not an error.
    // False (with lastError set) when the thread could not be made.
    bool Start(ThreadFunction function, void* argument, const char* name, int priority);
    // Waits without a time-out until the thread has ended. Nothing happens for a record
    // whose thread was never started or has already been joined.
    void Join();
    // The owner's stopping protocol: set the quit flag under "TermMutex", then Join.
    void Stop();

    void RequestQuit();
    bool ShouldQuit();

    static void Sleep(uint32_t milliseconds);

    PlatformThreadHandle handle;
    uint32_t lastError;                 // the system's error code when Start failed
    uint8_t quit;                       // only under pTermMutex
    std::atomic<uint8_t> running;       // 1 from Start until the thread function has returned
    uint8_t spare;
    void* argument;
    ThreadFunction function;
    Mutex* pTermMutex;
};

// Thread-local storage slots. A slot holds one pointer-sized value per thread, null at first.
typedef uint32_t TlsIndex;
constexpr TlsIndex TLS_INVALID_INDEX = 0xFFFFFFFFu;

TlsIndex Tls_Alloc();                       // TLS_INVALID_INDEX when no slot is left
void* Tls_Get(TlsIndex index);              // null for an invalid slot
bool Tls_Set(TlsIndex index, void* value);
bool Tls_Free(TlsIndex index);

// The thread-kind slot: start-up allocates it and the main thread stores 1 in it; threads
// started through Thread::Start store null. TLS_INVALID_INDEX until start-up has run.
extern std::atomic<TlsIndex> g_ThreadKindSlot;
