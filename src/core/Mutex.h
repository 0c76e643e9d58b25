#pragma once
#include <mutex>

// A lock that the thread holding it may take again (every Enter needs its Leave).
// The label names the lock at the place it is made ("MemoryManagerMutex", "TermMutex", ...);
// it is not kept. The lock lives inside the object, so making one never allocates: the
// memory manager's own lock is made with it.
class Mutex
{
public:
    explicit Mutex(const char* label);
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Waits until the lock is free; always answers true.
    bool Enter();
    void Leave();

private:
    std::recursive_mutex m_section;
};
