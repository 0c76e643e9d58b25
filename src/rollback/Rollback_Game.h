#pragma once
// The one record of the rollback game that the runner plays: its session, its players and the
// frame it simulates. The built-ins, the frame hook and the session listener all work on it.
#include "core/Random_Numbers.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class RollbackSession;
class ZqObjectBase;

struct RollbackPlayerRecord
{
    std::string name;
    std::string avatarUrl;
    int32_t avatarSprite = -1;
    std::string state;
    bool guest = false;
    std::string userId;
};

struct RollbackGameState
{
    std::unique_ptr<RollbackSession> session;
    bool created = false;
    bool leaveRequested = false;
    bool running = false;
    int32_t playerCount = 0;
    std::map<int32_t, int32_t> playerInstances;
    std::map<int32_t, RollbackPlayerRecord> playerRecords;
    int32_t localPlayer = -1;
    int32_t inputDelay = 5;
    // Read from nowhere else: a rollback game always starts its generator from 0.
    uint32_t randomSeed = 0;
    int32_t playerObject = -1;
    std::string playerLayer;
    bool syncTest = false;
    bool displayEvents = true;
    bool useRandomInput = true;
    bool syncOnFrameFailed = false;
    uint64_t currentFrame = 0;
    int64_t eventId = 0;
    // A struct kept alive for native code while it is held here.
    ZqObjectBase* eventParam = nullptr;
    RandomState drawRandomState{};
    uint64_t timeSyncDeadline = 0;

    RollbackGameState();
    ~RollbackGameState();
};
extern RollbackGameState g_RollbackGame;

// Replaces the event parameter, keeping the new one alive for the collector.
void Rollback_SetEventParam(ZqObjectBase* param);

// The frame hook and the steps it shares with the session's re-simulation.
struct FrameHookRecord;
void RollbackFrameHook(FrameHookRecord* record);
// One synchronised frame; true when the frame was completed.
bool Rollback_Advance();
// Back to no game: the session closed, the hook removed, the record emptied.
void Rollback_ResetState();
// At the end of the runner's game: as the reset, silently, and every setting and lock back to
// its start, so that a game launched again in the process starts without a rollback game.
void Rollback_Shutdown();
// Other event 77 or 78 on every instance, with the event id and parameter set first.
void Rollback_RaiseEvent(int32_t subtype, int64_t eventId, ZqObjectBase* param);
// A new plain struct ("Object" with the shared prototype).
ZqObjectBase* CreateEmptyStruct();
