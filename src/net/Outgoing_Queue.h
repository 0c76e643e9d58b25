#pragma once
// The bytes of a connection's sends that its socket has not taken yet. A send is whole or not
// at all on the wire: what a non-blocking socket leaves is kept here and goes out, in order and
// before any later send, as the socket takes it, so the frame never waits on a slow peer.
#include "platform/socket/Platform_Socket.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

class OutgoingQueue
{
public:
    // What one connection may hold back; a send that would pass it is refused whole.
    static constexpr size_t kLimit = size_t(64) << 20;

    bool Empty() const { return m_size == 0; }
    size_t Size() const { return m_size; }
    bool Fits(size_t count) const { return count <= kLimit - m_size; }
    void Append(const uint8_t* bytes, size_t count);

    enum class Drain
    {
        Done,    // all went out
        Waiting, // the socket takes no more now
        Failed,  // the connection failed; the bytes are still held
    };
    // Sends what the socket takes now, without waiting.
    Drain SendNow(PlatformSocket socket);
    // Drops every byte held; how many there were.
    size_t Clear();

private:
    std::deque<std::vector<uint8_t>> m_chunks;
    size_t m_frontSent = 0; // bytes of the first chunk already sent
    size_t m_size = 0;
};
