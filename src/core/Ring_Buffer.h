#pragma once
#include <cstdint>

class Mutex;

// A byte ring for one writer thread and one reader thread. One byte always stays empty,
// so a ring of size n holds at most n - 1 bytes. Bytes that do not fit are dropped.
class RingBuffer
{
public:
    explicit RingBuffer(int size);
    ~RingBuffer();
    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

    // Stores as many of the bytes as there is room for and answers how many that was.
    int Write(const void* pBytes, int length);
    // Takes up to length bytes in the order they were written and answers how many.
    int Read(void* pDestination, int length);
    // The number of bytes stored.
    int Available();

private:
    int AvailableLocked() const;

    Mutex* m_pMutex;
    uint8_t* m_pData;
    int m_size;
    int m_readPos;
    int m_writePos;
};
