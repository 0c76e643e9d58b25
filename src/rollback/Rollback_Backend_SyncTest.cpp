/*
 * Plays each frame live, then usually goes back one frame and plays it again to compare checksums.
 * FinishFrame records the live state and inputs and calls CheckFrame, which restores the earlier
 * frame and calls the listener's StepFrame. That callback is expected to come back through
 * ReadInputs and FinishFrame, where _rollingback selects the recorded inputs and stops a second
 * check from starting.
 */
#include "rollback/Rollback_Backend_SyncTest.h"

#include "rollback/Rollback_Events.h"
#include "rollback/Rollback_Random.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

SyncTestBackend::SyncTestBackend(SessionListener* listener, const char* gameName, int numPlayers, int inputSize)
    : _callbacks(listener), _num_players(numPlayers), _input_size(inputSize)
{
    Sync::Config config;
    config.listener = listener;
    config.num_prediction_frames = 8;
    _sync.Configure(config);
    for (int i = 0; i < ROLLBACK_MAX_PLAYERS; ++i)
        _current_input[i] = _last_input[i] = _saved_input[i] = GameInput(nullptr, inputSize);
}

int SyncTestBackend::Poll()
{
    if (!_running) {
        _running = true;
        RaiseEvent(_callbacks, RollbackEvent::Running);
    }
    return ROLLBACK_OK;
}

int SyncTestBackend::JoinPlayer(RollbackPlayer& player, int& handle)
{
    if (player.playerNumber < 1 || player.playerNumber > _num_players)
        return ROLLBACK_PLAYER_OUT_OF_RANGE;
    handle = player.playerNumber - 1;
    return ROLLBACK_OK;
}

int SyncTestBackend::PushLocalInput(int handle, const uint8_t* bytes, int size)
{
    if (!_running)
        return ROLLBACK_NOT_SYNCHRONIZED;
    if (handle < 0 || handle >= _num_players)
        return ROLLBACK_PLAYER_OUT_OF_RANGE;
    if (size != _input_size)
        return ROLLBACK_INPUT_REFUSED;
    // Pushes within a frame are ORed together and stay until FinishFrame erases them.
    GameInput& input = _current_input[handle];
    for (int i = 0; i < size; ++i)
        input.bits[i] = static_cast<uint8_t>(input.bits[i] | bytes[i]);
    return ROLLBACK_OK;
}

int SyncTestBackend::ReadInputs(uint8_t* out, int size, int& disconnectFlags)
{
    // A replay must see exactly what the live pass saw, so it takes the saved inputs and never
    // draws new random bytes.
    const GameInput* source = _saved_input;
    if (!_rollingback) {
        // Frame 0 has no preceding FinishFrame to record its state, so it is saved before the
        // first inputs are handed out.
        if (_sync.FrameCount() == 0)
            _sync.SaveFrame();
        // Players after the first get fresh random bytes over whatever was pushed for them, which
        // exercises more game states. The first player keeps the real input.
        if (_random_input && _num_players > 1) {
            for (int player = 1; player < _num_players; ++player)
                for (int i = 0; i < _input_size; ++i)
                    _current_input[player].bits[i] = static_cast<uint8_t>(RollbackRandom());
        }
        source = _current_input;
    }
    for (int player = 0; player < _num_players; ++player) {
        // Remembers what was really handed out, random bytes included, because FinishFrame erases
        // _current_input before it fills _saved_input.
        _last_input[player] = source[player];
        const int at = player * _input_size;
        // A short buffer is filled as far as it goes: with 4 bytes per player and size 6, the
        // second player gets 2 bytes.
        const int room = size - at;
        if (room > 0)
            std::memcpy(out + at, source[player].bits, static_cast<size_t>(room < _input_size ? room : _input_size));
    }
    disconnectFlags = 0;
    return ROLLBACK_OK;
}

int SyncTestBackend::FinishFrame()
{
    const int before = _sync.FrameCount();
    _sync.NextFrame();
    for (int player = 0; player < _num_players; ++player)
        _current_input[player].Erase();
    // During a replay only the frame advance is wanted. Going further would overwrite the recorded
    // state that CheckFrame is about to compare against, and start a nested check.
    if (_rollingback)
        return ROLLBACK_OK;

    const int frame = _sync.FrameCount();
    const Sync::SavedState& saved = _sync.LatestSavedFrame();
    _saved_frame = frame;
    for (int player = 0; player < _num_players; ++player)
        _saved_input[player] = _last_input[player];
    // A copy is kept because the replay saves states of its own. A null state gives an empty copy.
    _saved_state.assign(saved.state, saved.state + (saved.state != nullptr ? saved.state_size : 0));
    _saved_checksum = saved.checksum;

    // No check runs for the two frames from the marker on; they only move the restore point. With
    // the marker at 10, finishing frames 10 and 11 sets it to 11 and then 12, and finishing 12
    // restores 12 and checks 13. The initial marker of -1 skips the check after frame 0 in the
    // same way.
    if (before == _sync_marker || before == _sync_marker + 1) {
        _last_verified = frame;
        return ROLLBACK_OK;
    }
    if (frame > _last_verified)
        CheckFrame(frame);
    return ROLLBACK_OK;
}

// The debugger break that would follow a mismatch is left out: the lines on the error stream and
// the two state logs are the report.
void SyncTestBackend::CheckFrame(int frame)
{
    // Only one frame of inputs is recorded, so the restore point has to be exactly one frame
    // behind for a single StepFrame to reach the frame being checked.
    _sync.RestoreFrame(_last_verified);
    _rollingback = true;
    _callbacks->StepFrame();
    // Catches a StepFrame that did not advance the session by exactly one frame.
    if (_sync.FrameCount() != frame)
        std::fprintf(stderr, "Frame number %d does not match saved frame number %d\n", _sync.FrameCount(), frame);
    const Sync::SavedState& again = _sync.LatestSavedFrame();
    if (again.checksum != _saved_checksum) {
        const int length = static_cast<int>(_saved_state.size());
        _callbacks->LogState("state-original.log", _saved_state.data(), length);
        _callbacks->LogState("state-rollback.log", again.state, again.state_size);
        _callbacks->CompareStates(_saved_state.data(), length, again.state, again.state_size);
        std::fprintf(stderr, "Checksum for frame %d does not match saved (%" PRId32 " != %" PRId32 ")\n", frame,
                     static_cast<int32_t>(again.checksum), static_cast<int32_t>(_saved_checksum));
    }
    std::fflush(stderr);
    _rollingback = false;
    // The checked frame becomes the next restore point, even after a mismatch, so each later check
    // again spans one frame.
    _last_verified = frame;
}

int SyncTestBackend::SetRandomInput(int on)
{
    _random_input = on != 0;
    return ROLLBACK_OK;
}

int SyncTestBackend::SyncOnFrame()
{
    // Holds back the checks around the current frame; FinishFrame compares its starting frame with
    // this marker.
    _sync_marker = _sync.FrameCount();
    return ROLLBACK_OK;
}
