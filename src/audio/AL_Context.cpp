// The mixer context, the current-context pointer and the error latch.
#include "audio/AL_Context.h"

#include "audio/AL_Api.h"

namespace ZqOpenAL {

namespace {

// Plain words read without the lock: the latch and the current context.
std::atomic<int32_t> s_ErrorLatch{AL_NO_ERROR};
// The release store in alcMakeContextCurrent pairs with the acquire load in AL_CurrentContext, so
// a thread that sees the pointer also sees the context's constructed fields.
std::atomic<ALCcontext_struct*> s_pCurrentContext{nullptr};

} // namespace

// The listener starts at the origin, looking down negative z with y up. playMask starts with the
// same bit as a new device's mask, so the two defaults match.
ALCcontext_struct::ALCcontext_struct()
    : lastError(AL_NO_ERROR), distanceModel(AL_NONE), listenerPosition{0, 0, 0}, listenerVelocity{0, 0, 0},
      listenerUp{0, 1, 0}, listenerAt{0, 0, -1}, listenerGain(1.0f), dopplerFactor(1.0f), dopplerVelocity(1.0f),
      speedOfSound(343.3f), playMask(1), lock("ALC"), pSourceHead(nullptr), pSourceTail(nullptr), nextSourceId(1),
      pFreeSources(nullptr), pBufferHead(nullptr), pBufferTail(nullptr), nextBufferId(1), pDevice(nullptr)
{
}

// A destroyed context gives back its sources (live and recycled) and its buffers with the data
// they own, so that nothing it made outlives it.
ALCcontext_struct::~ALCcontext_struct()
{
    // A source is either on the live list or on the free list, so both chains have to be released.
    AL_FreeSourceChain(pSourceHead);
    AL_FreeSourceChain(pFreeSources);
    AL_FreeBufferChain(pBufferHead);
}

ALCcontext_struct* AL_CurrentContext() { return s_pCurrentContext.load(std::memory_order_acquire); }

void AL_SetError(ALCcontext_struct* pContext, int32_t error)
{
    // A later error replaces an unread one, and without a context the latch still records it.
    s_ErrorLatch.store(error, std::memory_order_relaxed);
    if (pContext != nullptr)
        pContext->lastError = error;
}

// The pointer is read once and kept, so the destructor leaves the very lock entered here even if
// another context becomes current during the scope.
ContextLock::ContextLock() : m_pContext(AL_CurrentContext())
{
    if (m_pContext != nullptr)
        m_pContext->lock.Enter();
}

ContextLock::~ContextLock()
{
    if (m_pContext != nullptr)
        m_pContext->lock.Leave();
}

// Walks the list, so the caller should hold the context's lock. pContext must not be null;
// AL_HeldSource adds that check.
ALsource* AL_FindSource(ALCcontext_struct* pContext, int32_t id)
{
    for (ALsource* pSource = pContext->pSourceHead; pSource != nullptr; pSource = pSource->pNext)
        if (pSource->id == id)
            return pSource;
    return nullptr;
}

ALsource* AL_HeldSource(const ContextLock& held, int32_t id)
{
    return held.Context() != nullptr ? AL_FindSource(held.Context(), id) : nullptr;
}

ALbuffer* AL_FindBuffer(ALCcontext_struct* pContext, int32_t id)
{
    for (ALbuffer* pBuffer = pContext->pBufferHead; pBuffer != nullptr; pBuffer = pBuffer->pNext)
        if (pBuffer->id == id)
            return pBuffer;
    return nullptr;
}

bool AL_IdsWritable(ALCcontext_struct* pContext, int32_t n, const void* pIds)
{
    // A count of zero or less passes even with a null pointer, since nothing would be written.
    if (n > 0 && pIds == nullptr) {
        AL_SetError(pContext, AL_INVALID_VALUE);
        return false;
    }
    return true;
}

bool AL_QueryAnswerable(ALCcontext_struct* pContext, const void* pOut, const void* pRecord)
{
    if (pOut == nullptr || pRecord == nullptr) {
        // The out pointer is judged first: when both are null the error is AL_INVALID_VALUE.
        AL_SetError(pContext, pOut == nullptr ? AL_INVALID_VALUE : AL_INVALID_NAME);
        return false;
    }
    return true;
}

ALCcontext_struct* alcCreateContext(ALCdevice_struct* pDevice, const int32_t*)
{
    // The attribute list is ignored. The new context is not made current; alcMakeContextCurrent
    // does that.
    ALCcontext_struct* pContext = new ALCcontext_struct();
    pContext->pDevice = pDevice;
    return pContext;
}

void alcDestroyContext(ALCcontext_struct* pContext)
{
    if (pContext == nullptr)
        return;
    ALCcontext_struct* pExpected = pContext;
    // Clears the current pointer only if it still names this context, so destroying another one
    // leaves the current one in place. It comes before the delete so that later lookups do not get
    // a freed context. The exchange overwrites its expected value on failure, hence the copy.
    s_pCurrentContext.compare_exchange_strong(pExpected, nullptr);
    delete pContext;
}

bool alcMakeContextCurrent(ALCcontext_struct* pContext)
{
    s_pCurrentContext.store(pContext, std::memory_order_release);
    return true;
}

ALCcontext_struct* alcGetCurrentContext() { return AL_CurrentContext(); }

ALCdevice_struct* alcGetContextsDevice(ALCcontext_struct* pContext)
{
    return pContext != nullptr ? pContext->pDevice : nullptr;
}

void alcSetPlayMask(uint32_t mask)
{
    ALCcontext_struct* pContext = AL_CurrentContext();
    if (pContext != nullptr)
        pContext->playMask.store(mask, std::memory_order_relaxed);
}

// Reads and clears in one step, so an error stored by another thread in between is not lost. The
// context's lastError keeps its value.
int32_t alGetError() { return s_ErrorLatch.exchange(AL_NO_ERROR, std::memory_order_relaxed); }

void alDistanceModel(int32_t model)
{
    ContextLock held;
    ALCcontext_struct* pContext = held.Context();
    if (pContext == nullptr)
        return;
    // The models run without gaps from 0xD001 to 0xD008, with AL_NONE apart at 0. Any other value,
    // such as 0xD000, leaves the old model in place.
    if (model == AL_NONE || (model >= AL_INVERSE_DISTANCE && model <= AL_EXPONENT_DISTANCE_FADE))
        pContext->distanceModel = model;
    else
        AL_SetError(pContext, AL_INVALID_VALUE);
}

} // namespace ZqOpenAL
