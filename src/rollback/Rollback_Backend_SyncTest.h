#pragma once
// Proves on one machine that a game is deterministic: after every frame the frame before is
// loaded, simulated again with the same inputs, and the two states' checksums compared.
#include "rollback/Rollback_Backend.h"
#include "rollback/Rollback_Sync.h"

#include <vector>

class SyncTestBackend : public Backend
{
public:
    SyncTestBackend(SessionListener* listener, const char* gameName, int numPlayers, int inputSize);

    int Poll() override;
    int JoinPlayer(RollbackPlayer& player, int& handle) override;
    int PushLocalInput(int handle, const uint8_t* bytes, int size) override;
    int ReadInputs(uint8_t* out, int size, int& disconnectFlags) override;
    int FinishFrame() override;
    int SetRandomInput(int on) override;
    int SyncOnFrame() override;
    int32_t ConfirmedFrame() override { return _sync.FrameCount(); }

private:
    void CheckFrame(int frame);

    SessionListener* _callbacks;
    Sync _sync;
    int _num_players;
    int _input_size;
    GameInput _current_input[ROLLBACK_MAX_PLAYERS];
    GameInput _last_input[ROLLBACK_MAX_PLAYERS];
    GameInput _saved_input[ROLLBACK_MAX_PLAYERS];
    bool _random_input = true;
    bool _running = false;
    bool _rollingback = false;
    int _last_verified = 0;
    int _sync_marker = -1;
    int _saved_frame = -1;
    std::vector<uint8_t> _saved_state;
    uint32_t _saved_checksum = 0;
};
