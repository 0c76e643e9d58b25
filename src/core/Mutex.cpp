/*
 * Forwards Enter and Leave to the recursive mutex held in the object.
 */
#include "core/Mutex.h"

Mutex::Mutex(const char* label)
{
    (void)label;
}

Mutex::~Mutex() = default;

bool Mutex::Enter()
{
    m_section.lock();
    return true;
}

void Mutex::Leave()
{
    m_section.unlock();
}
