/*
 * Holds a connection's unsent bytes as a row of chunks, with one total that Append raises and
 * DrainTo lowers. Append checks no limit, so callers ask Admits first. DrainTo offers the front
 * chunk to a callback until all is gone, none is taken or the connection fails; SendNow does this
 * with a plain socket.
 */
#include "net/Outgoing_Queue.h"

#include "core/CommandLine_Switches.h"
#include "core/Console.h"

bool OutgoingQueue::Admits(int32_t slot, size_t held, size_t count)
{
    // Subtracts rather than adds, so a huge `count` can't wrap around: with 60 MiB held, up to 4
    // MiB more fits.
    if (held <= kLimit && count <= kLimit - held)
        return true;
    if (g_NetworkDebug)
        g_pDebugConsole->Printf("Socket(%d): %zu bytes wait to be sent; a send of %zu more is refused.\n", slot, held,
                                count);
    return false;
}

void OutgoingQueue::SayDropped(int32_t slot, const char* why, size_t bytes)
{
    if (g_NetworkDebug && bytes > 0)
        g_pDebugConsole->Printf("Socket(%d): connection %s with %zu bytes unsent; they are dropped.\n", slot, why,
                                bytes);
}

void OutgoingQueue::Append(const uint8_t* bytes, size_t count)
{
    if (count > 0)
        Append(std::vector<uint8_t>(bytes, bytes + count));
}

void OutgoingQueue::Append(std::vector<uint8_t>&& bytes)
{
    if (bytes.empty())
        return;
    m_size += bytes.size();
    m_chunks.push_back(std::move(bytes));
}

OutgoingQueue::Drain OutgoingQueue::DrainTo(const std::function<int(const uint8_t* bytes, size_t count)>& write)
{
    while (!m_chunks.empty()) {
        const std::vector<uint8_t>& front = m_chunks.front();
        const int sent = write(front.data() + m_frontSent, front.size() - m_frontSent);
        if (sent < 0)
            return Drain::Failed;
        if (sent == 0)
            return Drain::Waiting;
        m_frontSent += size_t(sent);
        m_size -= size_t(sent);
        // After 300 of 1000 bytes went, the next write gets the 700 from offset 300; only a
        // finished chunk is removed.
        if (m_frontSent == front.size()) {
            m_chunks.pop_front();
            m_frontSent = 0;
        }
    }
    return Drain::Done;
}

OutgoingQueue::Drain OutgoingQueue::SendNow(PlatformSocket socket)
{
    return DrainTo([socket](const uint8_t* bytes, size_t count) {
        const int sent = PlatformSocket_SendNow(socket, bytes, count);
        if (sent >= 0)
            return sent;
        // A full socket counts as 0 bytes taken, so DrainTo answers Waiting, not Failed.
        return PlatformSocket_LastError() == kSocketErrWouldBlock ? 0 : -1;
    });
}

size_t OutgoingQueue::Clear()
{
    const size_t dropped = m_size;
    m_chunks.clear();
    m_frontSent = 0;
    m_size = 0;
    return dropped;
}
