#pragma once
// The records and codes of the rollback library's public face: players, events, statistics and
// the result codes that every session and backend operation answers.
#include <cstdint>

enum RollbackResult : int32_t
{
    ROLLBACK_OK = 0,
    ROLLBACK_FRAME_OVERWRITTEN = -1,
    ROLLBACK_NO_BACKEND = 1,
    ROLLBACK_PLAYER_OUT_OF_RANGE = 3,
    ROLLBACK_INPUT_REFUSED = 4,
    ROLLBACK_UNSUPPORTED = 5,
    ROLLBACK_NOT_SYNCHRONIZED = 6,
    ROLLBACK_IN_ROLLBACK = 7,
    ROLLBACK_ALREADY_DISCONNECTED = 9,
    ROLLBACK_TOO_MANY_SPECTATORS = 10,
    ROLLBACK_SESSION_RUNNING = 11,
    ROLLBACK_SYNC_NOT_POSSIBLE = 12,
    ROLLBACK_BAD_USER_TOKEN = 13,
};

// Passed to JoinPlayer. Player numbers count from 1; the handle of player n is n - 1.
struct RollbackPlayer
{
    enum Kind : int32_t { Local = 0, Remote = 1, Spectator = 2 };
    int32_t kind = Local;
    int32_t playerNumber = 0;
    uint32_t address = 0; // IPv4, network byte order
    uint16_t port = 0;    // host byte order
};

// Events about a spectator carry 1000 + its index where a player handle would stand.
constexpr int32_t ROLLBACK_SPECTATOR_HANDLE_BASE = 1000;

struct RollbackEvent
{
    enum Code : int32_t
    {
        ConnectedToPeer = 1000,
        SynchronizingWithPeer = 1001,
        SynchronizedWithPeer = 1002,
        Running = 1003,
        DisconnectedFromPeer = 1004,
        TimeSync = 1005,
        ConnectionInterrupted = 1006,
        ConnectionResumed = 1007,
        RelayGameFull = 1008,
        RelayPlayerAssigned = 1009,
        RelayConnectionRejected = 1010,
        RelayProtocolNotSupported = 1011,
    };
    int32_t code = 0;
    union
    {
        struct { int32_t player; } connected, synchronized, disconnected, resumed;
        struct { int32_t player, count, total; } synchronizing;
        struct { int32_t framesAhead; } timesync;
        struct { int32_t player, disconnectTimeout; } interrupted;
        struct { int32_t localPlayer, numPlayers; } assigned;
        struct { uint8_t reason; char text[256]; } notSupported;
    } u{};
};

struct RollbackLinkStats
{
    int32_t sendQueueLength = 0;
    int32_t receiveQueueLength = 0;
    int32_t ping = 0;
    int32_t kbpsSent = 0;
    int32_t localFrameAdvantage = 0;
    int32_t remoteFrameAdvantage = 0;
};

struct RollbackPeerStats
{
    int32_t localFrameAdvantage = 0;
    int32_t remoteFrameAdvantage = 0;
    int32_t ping = 0;
};

struct RollbackNetStats
{
    int32_t kbitsSentPerSecond = 0;
    int32_t kbitsReceivedPerSecond = 0;
    int32_t packetsSentPerSecond = 0;
    int32_t packetsReceivedPerSecond = 0;
    int32_t framesPerSecond = 0;
    int32_t framesResimulated = 0;
    int32_t localInputDelay = 0;
    int32_t framesWaited = 0;
    int32_t peerCount = 0;
    RollbackPeerStats* peers = nullptr; // owned, peerCount records

    RollbackNetStats() = default;
    RollbackNetStats(const RollbackNetStats&) = delete;
    RollbackNetStats& operator=(const RollbackNetStats&) = delete;
    ~RollbackNetStats() { delete[] peers; }
};
