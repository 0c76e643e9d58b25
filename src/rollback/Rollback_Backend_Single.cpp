/*
 * Runs a local game by collecting one player's input for the current frame and handing it straight
 * back. The first Poll has to come before input is pushed, since it raises Running and opens the
 * session. Within a frame, pushes accumulate, ReadInputs copies the result, and FinishFrame clears
 * it for the next frame.
 */
#include "rollback/Rollback_Backend_Single.h"

#include "rollback/Rollback_Events.h"

#include <cstring>

int SinglePlayerBackend::Poll()
{
    // The flag is set before the event, so a listener that calls Poll again from its handler does
    // not raise Running twice.
    if (!_running) {
        _running = true;
        RaiseEvent(_callbacks, RollbackEvent::Running);
    }
    return ROLLBACK_OK;
}

int SinglePlayerBackend::JoinPlayer(RollbackPlayer& player, int& handle)
{
    if (player.playerNumber != 1)
        return ROLLBACK_PLAYER_OUT_OF_RANGE;
    handle = 0;
    return ROLLBACK_OK;
}

int SinglePlayerBackend::PushLocalInput(int handle, const uint8_t* bytes, int size)
{
    if (!_running)
        return ROLLBACK_NOT_SYNCHRONIZED;
    if (handle != 0)
        return ROLLBACK_PLAYER_OUT_OF_RANGE;
    if (size != _input_size || size > GAMEINPUT_MAX_BYTES)
        return ROLLBACK_INPUT_REFUSED;
    // Pushes are merged with OR until FinishFrame: 0x01 followed by 0x04 gives 0x05, so a later
    // push cannot release a button.
    for (int i = 0; i < size; ++i)
        _input[i] = static_cast<uint8_t>(_input[i] | bytes[i]);
    return ROLLBACK_OK;
}

int SinglePlayerBackend::ReadInputs(uint8_t* out, int size, int& disconnectFlags)
{
    // Bytes of out beyond the input buffer are left as they were, and a size of zero or less
    // copies nothing.
    const int copied = size < GAMEINPUT_MAX_BYTES ? size : GAMEINPUT_MAX_BYTES;
    if (copied > 0)
        std::memcpy(out, _input, static_cast<size_t>(copied));
    disconnectFlags = 0;
    return ROLLBACK_OK;
}

int SinglePlayerBackend::FinishFrame()
{
    ++_frame;
    std::memset(_input, 0, sizeof _input);
    return ROLLBACK_OK;
}
