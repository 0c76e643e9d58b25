#include "net/Outgoing_Queue.h"

void OutgoingQueue::Append(const uint8_t* bytes, size_t count)
{
    if (count == 0)
        return;
    m_chunks.emplace_back(bytes, bytes + count);
    m_size += count;
}

OutgoingQueue::Drain OutgoingQueue::SendNow(PlatformSocket socket)
{
    while (!m_chunks.empty()) {
        const std::vector<uint8_t>& front = m_chunks.front();
        const int sent = PlatformSocket_SendNow(socket, front.data() + m_frontSent, front.size() - m_frontSent);
        if (sent < 0)
            return PlatformSocket_LastError() == kSocketErrWouldBlock ? Drain::Waiting : Drain::Failed;
        m_frontSent += size_t(sent);
        m_size -= size_t(sent);
        if (m_frontSent == front.size()) {
            m_chunks.pop_front();
            m_frontSent = 0;
        }
    }
    return Drain::Done;
}

size_t OutgoingQueue::Clear()
{
    const size_t dropped = m_size;
    m_chunks.clear();
    m_frontSent = 0;
    m_size = 0;
    return dropped;
}
