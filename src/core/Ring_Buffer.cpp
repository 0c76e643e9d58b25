/*
 * Passes bytes through a fixed circular array guarded by one mutex. Write copies in at m_writePos
 * and Read copies out at m_readPos; each advances its position modulo the size, and the distance
 * between the positions is the fill level, so no count is kept.
 */
#include "core/Ring_Buffer.h"

#include <algorithm>
#include <cstring>

#include "core/Mutex.h"

RingBuffer::RingBuffer(int size)
    : m_pMutex(new Mutex("ZqRingBufferMutex")), m_pData(nullptr), m_size(0), m_readPos(0), m_writePos(0)
{
    // A ring of fewer than 2 bytes can hold nothing; it stays empty rather than divide by 0.
    if (size >= 2)
    {
        m_pData = new uint8_t[static_cast<size_t>(size)]();
        m_size = size;
    }
}

RingBuffer::~RingBuffer()
{
    delete[] m_pData;
    delete m_pMutex;
}

int RingBuffer::AvailableLocked() const
{
    // Adding the size keeps the dividend positive after the writer wraps: size 8, write 2, read 6
    // gives 4. The caller must hold the mutex.
    return m_size == 0 ? 0 : (m_writePos + m_size - m_readPos) % m_size;
}

int RingBuffer::Available()
{
    m_pMutex->Enter();
    int available = AvailableLocked();
    m_pMutex->Leave();
    return available;
}

int RingBuffer::Write(const void* pBytes, int length)
{
    if (pBytes == nullptr || length <= 0)
        return 0;
    m_pMutex->Enter();
    // Equal positions mean empty, hence the spare byte: size 8 with 5 stored has room for 2.
    int room = m_size == 0 ? 0 : m_size - 1 - AvailableLocked();
    int count = std::min(length, room);
    if (count > 0)
    {
        const uint8_t* pSource = static_cast<const uint8_t*>(pBytes);
        // The copy splits at the array's end: 4 bytes at position 6 of 8 go 2 and 2.
        int first = std::min(count, m_size - m_writePos);
        memcpy(m_pData + m_writePos, pSource, static_cast<size_t>(first));
        memcpy(m_pData, pSource + first, static_cast<size_t>(count - first));
        m_writePos = (m_writePos + count) % m_size;
    }
    m_pMutex->Leave();
    return count;
}

int RingBuffer::Read(void* pDestination, int length)
{
    if (pDestination == nullptr || length <= 0)
        return 0;
    m_pMutex->Enter();
    int count = std::min(length, AvailableLocked());
    if (count > 0)
    {
        uint8_t* pTarget = static_cast<uint8_t*>(pDestination);
        int first = std::min(count, m_size - m_readPos);
        memcpy(pTarget, m_pData + m_readPos, static_cast<size_t>(first));
        memcpy(pTarget + first, m_pData, static_cast<size_t>(count - first));
        m_readPos = (m_readPos + count) % m_size;
    }
    m_pMutex->Leave();
    return count;
}
