/*
 * Starts named, prioritised threads on pthreads and wraps its thread-specific keys. Create packs
 * what the thread needs into a heap block, which ThreadStart copies and frees before it sets the
 * name and priority and runs the entry. The handle's `joinable` flag tells Join whether there is a
 * thread to wait for.
 */
#include "platform/thread/Platform_Thread.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The system keeps 15 bytes of a thread's name.
constexpr size_t kMaxNameBytes = 15;

struct StartBlock
{
    PlatformThreadEntry entry;
    void* pArgument;
    PlatformThreadPriority priority;
    char name[kMaxNameBytes + 1];
};

// Writes at most 15 bytes and a zero; a null name gives an empty one, which ThreadStart does not
// set. Looking one byte past the limit tells a name that fits from one that is cut. With 14 ASCII
// letters and a two-byte character, name[15] is a continuation byte, so the length steps back to
// 14 and the whole character goes.
void CopyName(char* pOut, const char* name)
{
    size_t length = name ? strnlen(name, kMaxNameBytes + 1) : 0;
    if (length > kMaxNameBytes)
    {
        length = kMaxNameBytes;
        // Never leave half of a UTF-8 sequence at the end.
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
            --length;
    }
    if (length > 0)
        memcpy(pOut, name, length);
    pOut[length] = '\0';
}

// Nice values relative to the process's own: priorities are best effort, and a thread that
// may not raise its priority simply runs at the one it has.
void ApplyPriority(PlatformThreadPriority priority)
{
    int offset;
    switch (priority)
    {
    case PlatformThreadPriority::BelowNormal: offset = 5; break;
    case PlatformThreadPriority::Normal: offset = 0; break;
    case PlatformThreadPriority::TimeCritical: offset = -15; break;
    // Default keeps the nice value inherited from the creating thread, whereas Normal sets the
    // process's own.
    default: return;
    }
    // -1 is also a valid nice value, so only errno tells a failure, and it must be zero
    // beforehand.
    errno = 0;
    int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    if (base == -1 && errno != 0)
        base = 0;
    // Clamped to the range of nice values: base 16 with offset 5 gives 21 and becomes 19.
    int nice = base + offset;
    if (nice < -20)
        nice = -20;
    if (nice > 19)
        nice = 19;
    // On Linux a thread id names one thread here, not the whole process.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice);
}

void* ThreadStart(void* pParam)
{
    // The block belongs to this thread from here on. The copy lets it be freed before the entry
    // runs, however long that takes.
    StartBlock block = *static_cast<StartBlock*>(pParam);
    delete static_cast<StartBlock*>(pParam);
    if (block.name[0] != '\0')
        pthread_setname_np(pthread_self(), block.name);
    ApplyPriority(block.priority);
    block.entry(block.pArgument);
    return nullptr;
}

} // namespace

int PlatformThread_Create(PlatformThreadHandle* pHandle, PlatformThreadEntry entry, void* pArgument,
                          const char* name, PlatformThreadPriority priority)
{
    // Cleared first, so that Join after a failed Create does nothing.
    pHandle->joinable = false;
    StartBlock* pBlock = new (std::nothrow) StartBlock;
    if (pBlock == nullptr)
        return ENOMEM;
    pBlock->entry = entry;
    pBlock->pArgument = pArgument;
    pBlock->priority = priority;
    CopyName(pBlock->name, name);
    int error = pthread_create(&pHandle->id, nullptr, ThreadStart, pBlock);
    if (error != 0)
    {
        // No thread started, so ThreadStart will not free the block.
        delete pBlock;
        return error;
    }
    pHandle->joinable = true;
    return 0;
}

void PlatformThread_Join(PlatformThreadHandle* pHandle)
{
    if (!pHandle->joinable)
        return;
    pthread_join(pHandle->id, nullptr);
    // A second Join on the handle then returns at once.
    pHandle->joinable = false;
}

bool PlatformTls_Alloc(uint32_t* pKey)
{
    pthread_key_t key;
    // Without a destructor, a value left in the slot at thread end is not freed; that stays with
    // whoever set it. A new key reads as null in every thread.
    if (pthread_key_create(&key, nullptr) != 0)
        return false;
    *pKey = static_cast<uint32_t>(key);
    return true;
}

void* PlatformTls_Get(uint32_t key)
{
    return pthread_getspecific(static_cast<pthread_key_t>(key));
}

bool PlatformTls_Set(uint32_t key, void* value)
{
    return pthread_setspecific(static_cast<pthread_key_t>(key), value) == 0;
}

bool PlatformTls_Free(uint32_t key)
{
    return pthread_key_delete(static_cast<pthread_key_t>(key)) == 0;
}
