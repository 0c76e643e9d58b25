#pragma once
// The bytes of a connection's sends that its socket has not taken yet. A send is whole or not
// at all on the wire: what a non-blocking socket leaves is kept here and goes out, in order and
// before any later send, as the socket takes it, so the frame never waits on a slow peer.
#include "platform/socket/Platform_Socket.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

class OutgoingQueue
{
public:
    // What one connection may hold back; a send that would pass it is refused whole.
    static constexpr size_t kLimit = size_t(64) << 20;

    // Whether a send of `count` bytes may join the `held` bytes of the connection in `slot`;
    // under -networkdebug a refusal says so. Every kind of connection admits its sends here.
    static bool Admits(int32_t slot, size_t held, size_t count);
    // Under -networkdebug: the bytes a connection drops unsent as it ends, and why it ended.
    static void SayDropped(int32_t slot, const char* why, size_t bytes);

    bool Empty() const { return m_size == 0; }
    size_t Size() const { return m_size; }
    void Append(const uint8_t* bytes, size_t count);
    void Append(std::vector<uint8_t>&& bytes);

    enum class Drain
    {
        Done,    // all went out
        Waiting, // the socket takes no more now
        Failed,  // the connection failed; the bytes are still held
    };
    // Offers the bytes in order to `write`, which answers how many it took now (0 when none)
    // or -1 when the connection failed, and never waits.
    Drain DrainTo(const std::function<int(const uint8_t* bytes, size_t count)>& write);
    // Sends what the socket takes now, without waiting.
    Drain SendNow(PlatformSocket socket);
    // Drops every byte held; how many there were.
    size_t Clear();

private:
    std::deque<std::vector<uint8_t>> m_chunks;
    size_t m_frontSent = 0; // bytes of the first chunk already sent
    size_t m_size = 0;
};
