#pragma once
// The fuzz entry over what the network reads from peers, shared by the libFuzzer harness and the
// corpus replay test (tests/net/Net_Fuzz_Replay_test.cpp). The first byte picks the reader: 0
// stream cutting (UnpackTQS, over the rest fed in two reads), 1 the WebSocket frame reader of an
// accepted connection, 2 the upgrade request parser, 3 reliable UDP's receiving.
#include "net/Network_Protocol.h"
#include "net/Network_Server.h"
#include "net/Network_Socket.h"
#include "net/Reliable_Udp.h"
#include "net/WebSocket_Frame.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

inline void NetFuzz_Cut(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> pending;
    const size_t half = size / 2;
    for (const auto& [begin, end] : {std::pair{data, data + half}, std::pair{data + half, data + size}}) {
        std::vector<uint8_t> work = std::move(pending);
        pending.clear();
        work.insert(work.end(), begin, end);
        const uint8_t* at = work.data();
        const uint8_t* stop = at + work.size();
        for (;;) {
            size_t length = 0;
            const TqsCut cut = UnpackTQS(at, stop, &length);
            if (cut == TqsCut::None || cut == TqsCut::TooLarge)
                break;
            if (cut == TqsCut::Incomplete) {
                pending.assign(at, stop);
                break;
            }
            // Every packet has bytes and lies within what was read: the cut always moves on.
            if (length == 0 || length > size_t(stop - at))
                std::abort();
            at += length;
        }
    }
}

inline int NetFuzz_OneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t* body = data + 1;
    const size_t count = size - 1;
    switch (data[0] % 4) {
    case 0:
        NetFuzz_Cut(body, count);
        break;
    case 1: {
        zqSocket socket(eSocketType_ws);
        socket.m_state = eSocketState_Connected;
        size_t total = 0;
        WsFrame_Read(&socket, body, body + count, [&](const uint8_t*, size_t length, bool) {
            total += length;
            if (total > count)
                std::abort();
            return true;
        });
        break;
    }
    case 2: {
        std::string key;
        WsUpgrade_Parse(reinterpret_cast<const char*>(body), count, &key);
        break;
    }
    default: {
        int32_t offset = 0;
        if (Rely_ReceivePacket(-1, body, int32_t(count), "127.0.0.1", 9, &offset) &&
            (offset < 0 || size_t(offset) > count))
            std::abort();
        Rely_Reset();
        break;
    }
    }
    return 0;
}
