/*
 * Runs a worker function on a platform thread that its owner stops cooperatively. Start fills the
 * record and creates the thread, ThreadEntry runs the function and then clears running, and Stop
 * raises the flag that the function reads through ShouldQuit before joining. The slot functions
 * turn away the invalid index before reaching the platform.
 */
#include "core/Thread.h"

#include <cerrno>

#include "platform/thread/Platform_Thread.h"
#include "platform/timer/Platform_Timer.h"

std::atomic<TlsIndex> g_ThreadKindSlot{TLS_INVALID_INDEX};

namespace {

void ThreadEntry(void* pParam)
{
    Thread* pThread = static_cast<Thread*>(pParam);
    TlsIndex slot = g_ThreadKindSlot.load();
    if (slot != TLS_INVALID_INDEX)
        Tls_Set(slot, nullptr);
    pThread->function(pThread);
    // The function's return value is dropped. Start takes 0 here with a joinable handle as a
    // finished thread to collect.
    pThread->running.store(0);
}

PlatformThreadPriority PriorityFromLevel(int priority)
{
    switch (priority)
    {
    case 0: return PlatformThreadPriority::BelowNormal;
    case 1: return PlatformThreadPriority::Normal;
    case 2: return PlatformThreadPriority::TimeCritical;
    default: return PlatformThreadPriority::Default;
    }
}

} // namespace

Thread::Thread()
    : handle{}, lastError(0), quit(0), running(0), spare(0), argument(nullptr), function(nullptr),
      pTermMutex(new Mutex("TermMutex"))
{
}

Thread::~Thread()
{
    if (handle.joinable)
        Stop();
    // Freed only after the join, since the thread locks it in ShouldQuit.
    delete pTermMutex;
}

bool Thread::Start(ThreadFunction threadFunction, void* threadArgument, const char* name, int priority)
{
    if (threadFunction == nullptr)
    {
        lastError = EINVAL;
        return false;
    }
    // One record drives one thread at a time; a finished one is collected first.
    if (handle.joinable)
    {
        if (running.load() != 0)
        {
            lastError = EBUSY;
            return false;
        }
        Join();
    }
    // The new thread may read these fields at once, so they are set before it exists. Setting
    // running afterwards could overwrite the 0 of a thread that had already finished.
    argument = threadArgument;
    function = threadFunction;
    running.store(1);
    int error = PlatformThread_Create(&handle, ThreadEntry, this, name, PriorityFromLevel(priority));
    if (error != 0)
    {
        lastError = static_cast<uint32_t>(error);
        // No thread exists to clear it, and a 1 would misreport the record as busy.
        running.store(0);
        return false;
    }
    return true;
}

void Thread::Join()
{
    PlatformThread_Join(&handle);
}

void Thread::Stop()
{
    // The flag must come first: Join has no time-out and would wait on a function still polling
    // for it.
    RequestQuit();
    Join();
}

void Thread::RequestQuit()
{
    pTermMutex->Enter();
    quit = 1;
    pTermMutex->Leave();
}

bool Thread::ShouldQuit()
{
    pTermMutex->Enter();
    bool result = quit != 0;
    pTermMutex->Leave();
    return result;
}

void Thread::Sleep(uint32_t milliseconds)
{
    // Widened before multiplying, as 5,000,000 ms is 5,000,000,000 us, beyond 32 bits.
    PlatformTimer_SleepMicroseconds(static_cast<int64_t>(milliseconds) * 1000);
}

TlsIndex Tls_Alloc()
{
    uint32_t key;
    if (!PlatformTls_Alloc(&key) || key == TLS_INVALID_INDEX)
        return TLS_INVALID_INDEX;
    return key;
}

void* Tls_Get(TlsIndex index)
{
    return index == TLS_INVALID_INDEX ? nullptr : PlatformTls_Get(index);
}

bool Tls_Set(TlsIndex index, void* value)
{
    return index != TLS_INVALID_INDEX && PlatformTls_Set(index, value);
}

bool Tls_Free(TlsIndex index)
{
    return index != TLS_INVALID_INDEX && PlatformTls_Free(index);
}
