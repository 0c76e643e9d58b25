/*
 * Declares a session whose finished frames count as confirmed at once, because no remote input can
 * change them.
 */
#pragma once
// A one-player game through the session interface: no network, no rollback, no saved states.
#include "rollback/Rollback_Backend.h"
#include "rollback/Rollback_Game_Input.h"

class SinglePlayerBackend : public Backend
{
public:
    SinglePlayerBackend(SessionListener* listener, int inputSize) : _callbacks(listener), _input_size(inputSize) {}

    int Poll() override;
    int JoinPlayer(RollbackPlayer& player, int& handle) override;
    int PushLocalInput(int handle, const uint8_t* bytes, int size) override;
    int ReadInputs(uint8_t* out, int size, int& disconnectFlags) override;
    int FinishFrame() override;
    int SyncOnFrame() override { return ROLLBACK_OK; }
    int32_t ConfirmedFrame() override { return _frame; }

private:
    SessionListener* _callbacks;
    bool _running = false;
    // Number of the last finished frame: -1 until the first FinishFrame, which makes it 0.
    int _frame = -1;
    int _input_size;
    // Input gathered for the current frame. It starts zeroed because pushes are ORed into it.
    uint8_t _input[GAMEINPUT_MAX_BYTES] = {};
};
