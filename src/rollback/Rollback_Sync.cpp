/*
 * Counts game frames, keeps a ring of ten saved states and replays frames whose predicted input
 * turned out wrong. Inputs go into one queue per player and come back out packed side by side for
 * a frame, while NextFrame advances the count and saves the new state. CheckSimulation asks the
 * queues for wrong predictions and hands the earliest to AdjustSimulation, which restores that
 * frame and steps forward again. Configure has to run first, because it creates the queues and
 * sets the listener the other methods call. SyncOnFrame starts a new generation, which outdates
 * inputs stamped with a lower one.
 */
#include "rollback/Rollback_Sync.h"

#include "rollback/Rollback_Log.h"

#include <climits>
#include <cstring>

// The saved buffers go back through the listener that filled them, so the listener must outlive
// this object. It is null when Configure was not called.
Sync::~Sync()
{
    for (SavedState& saved : _frames) {
        if (_callbacks != nullptr && saved.state != nullptr)
            _callbacks->FreeState(saved.state);
        if (_callbacks != nullptr && saved.aux != nullptr)
            _callbacks->FreeState(saved.aux);
    }
}

void Sync::Configure(const Config& config)
{
    _config = config;
    _callbacks = config.listener;
    _framecount = 0;
    _rollingback = false;
    _frames_resimulated = 0;
    _max_prediction_frames = config.num_prediction_frames;
    _input_queues.reset(config.num_players > 0 ? new InputQueue[static_cast<size_t>(config.num_players)] : nullptr);
    for (int i = 0; i < config.num_players; ++i)
        _input_queues[static_cast<size_t>(i)].Prepare(i, config.input_size);
}

void Sync::SetDelay(int queue, int frames)
{
    _input_queues[static_cast<size_t>(queue)].SetDelay(frames);
}

int Sync::Delay(int queue) const
{
    return _input_queues[static_cast<size_t>(queue)].Delay();
}

bool Sync::PushLocalInput(int queue, GameInput& input)
{
    // With a limit of 8 and frame 10 confirmed, frame 17 passes and frame 18 is refused. The first
    // test covers the start: with nothing confirmed (-1), frame 7 would already give 7 - (-1) = 8
    // and be turned away.
    if (_framecount >= _max_prediction_frames && _framecount - _last_confirmed_frame >= _max_prediction_frames) {
        RollbackLog("Rejecting input from emulator: reached prediction barrier.\n");
        return false;
    }
    // NextFrame saves after counting up, so it does not cover frame 0. Without this save a
    // rollback to frame 0 would find no state.
    if (_framecount == 0)
        SaveFrame();
    RollbackLog("Sending undelayed local frame (%d, %d) to queue %d.\n", _generation, _framecount, queue);
    input.generation = _generation;
    input.frame = _framecount;
    _input_queues[static_cast<size_t>(queue)].PushUserInput(input);
    return true;
}

void Sync::PushRemoteInput(int queue, GameInput& input)
{
    // A higher generation is let through, since a peer may finish SyncOnFrame before this side
    // does.
    if (input.generation < _generation) {
        RollbackLog("Dropping received input from old generation frame (%d, %d).\n", input.generation, input.frame);
        return;
    }
    _input_queues[static_cast<size_t>(queue)].PushUserInput(input);
}

bool Sync::Disconnected(int player, int frame) const
{
    if (_local_connect_status == nullptr || player >= ROLLBACK_MAX_PLAYERS)
        return false;
    const uint32_t word = _local_connect_status[player];
    // Frames up to and including the last one received still use the player's real input: with
    // last frame 20, frame 20 reads normally and frame 21 counts as disconnected.
    return ConnectStatus_Disconnected(word) && ConnectStatus_LastFrame(word) < frame;
}

int Sync::ReadInputs(uint8_t* out, int size, int frame, bool confirmedOnly)
{
    ROLLBACK_ASSERT(size >= _config.num_players * _config.input_size);
    // Disconnected players are skipped below, so their slots keep these zeros.
    std::memset(out, 0, static_cast<size_t>(size));
    int flags = 0;
    for (int i = 0; i < _config.num_players; ++i) {
        if (Disconnected(i, frame)) {
            // The result has one bit per disconnected player: players 0 and 2 gone gives 5.
            flags |= 1 << i;
            continue;
        }
        GameInput input;
        InputQueue& queue = _input_queues[static_cast<size_t>(i)];
        if (confirmedOnly)
            queue.ReadConfirmed(frame, input);
        else
            queue.ReadInput(_generation, frame, input);
        std::memcpy(out + i * _config.input_size, input.bits, static_cast<size_t>(_config.input_size));
    }
    return flags;
}

int Sync::ReadConfirmedInputs(uint8_t* out, int size, int frame)
{
    return ReadInputs(out, size, frame, true);
}

int Sync::ReadAllInputs(uint8_t* out, int size)
{
    return ReadInputs(out, size, _framecount, false);
}

bool Sync::ReadConfirmedOf(int queue, int frame, GameInput& out)
{
    return _input_queues[static_cast<size_t>(queue)].ReadConfirmed(frame, out);
}

void Sync::NextFrame()
{
    // Counting comes before saving, so a state labelled n is the game as it stands before frame n
    // is simulated.
    ++_framecount;
    SaveFrame();
}

void Sync::SaveFrame()
{
    SavedState& saved = _frames[_head];
    // The slot may hold a state from ten saves ago. Clearing the pointers after freeing keeps a
    // stale one from being freed twice if SaveState leaves them untouched.
    if (saved.state != nullptr) {
        _callbacks->FreeState(saved.state);
        saved.state = nullptr;
    }
    if (saved.aux != nullptr) {
        _callbacks->FreeState(saved.aux);
        saved.aux = nullptr;
    }
    saved.state_size = 0;
    saved.auxValue = 0;
    saved.frame = _framecount;
    _callbacks->SaveState(&saved.state, &saved.state_size, &saved.aux, &saved.auxValue);
    saved.checksum = saved.state != nullptr && saved.state_size > 0
                         ? Fletcher32Checksum(saved.state, static_cast<size_t>(saved.state_size))
                         : Fletcher32Checksum(nullptr, 0);
    RollbackLog("=== Saved frame info %d (size: %d  checksum: %08x).\n", saved.frame, saved.state_size, saved.checksum);
    _head = (_head + 1) % SAVED_FRAME_COUNT;
}

// The frame must still be in the ring, or the assertion fires; the count of frames goes back with
// the state.
void Sync::RestoreFrame(int frame)
{
    const int count = SAVED_FRAME_COUNT;
    int i = 0;
    while (i < count && _frames[i].frame != frame)
        ++i;
    ROLLBACK_ASSERT(i != count);
    SavedState* state = &_frames[i];
    RollbackLog("=== Loading frame info %d (size: %d  checksum: %08x).\n", state->frame, state->state_size,
                state->checksum);
    ROLLBACK_ASSERT(state->state && state->state_size);
    _callbacks->LoadState(state->state, state->state_size, state->aux, state->auxValue);
    _framecount = state->frame;
    // Saving resumes right after the restored slot, so replayed frames replace the outdated ones.
    // If slots 0 to 9 hold frames 20 to 29, restoring 26 leaves the head at 7, where the old 27
    // sits.
    _head = (i + 1) % SAVED_FRAME_COUNT;
}

const Sync::SavedState& Sync::LatestSavedFrame() const
{
    // Adding the ring size first keeps the index from going negative: head 0 gives slot 9.
    return _frames[(_head + SAVED_FRAME_COUNT - 1) % SAVED_FRAME_COUNT];
}

void Sync::AdjustSimulation(int seek_to)
{
    const int framecount = _framecount;
    RollbackLog("Reset from: %d, to: %d. Now catching up one frame at the time!\n", framecount, seek_to);
    // Going from frame 50 back to 46 takes four steps, for frames 46 to 49. This loop does not
    // count frames itself; StepFrame has to reach NextFrame for that.
    const int count = framecount - seek_to;
    _frames_resimulated += count;
    // Set before the restore and the steps, so that InRollback answers true to callbacks made
    // during them.
    _rollingback = true;

    RestoreFrame(seek_to);
    ROLLBACK_ASSERT(_framecount == seek_to);
    for (int i = 0; i < _config.num_players; ++i)
        _input_queues[static_cast<size_t>(i)].ClearPrediction(seek_to);

    for (int i = 0; i < count; ++i) {
        if (!_callbacks->StepFrame()) {
            // Undoes a step that may have been half done. A failure at the third step from 46
            // leaves the game at frame 48, short of where it began.
            RestoreFrame(seek_to + i);
            break;
        }
    }
    if (_framecount < framecount)
        RollbackLog("AdjustSimulation expected framecount: %d, resulting framecount: %d, _reset_on_frame: %d.\n",
                    framecount, _framecount, _reset_on_frame);
    ROLLBACK_ASSERT(_framecount <= framecount);
    _rollingback = false;
    RollbackLog("---\n");
}

void Sync::CheckSimulation()
{
    int seekTo = INT_MAX;
    for (int i = 0; i < _config.num_players; ++i) {
        const int incorrect = _input_queues[static_cast<size_t>(i)].FirstWrongFrame();
        RollbackLog("considering incorrect frame %d reported by queue %d.\n", incorrect, i);
        // The earliest wrong frame wins: reports of 48 and 45 lead back to 45, and the replay then
        // covers 48 too.
        if (incorrect != GameInput::NullFrame && incorrect < seekTo)
            seekTo = incorrect;
    }
    if (seekTo != INT_MAX) {
        AdjustSimulation(seekTo);
    } else {
        RollbackLog("prediction ok.  proceeding.\n");
        // A failed SyncOnFrame asked for this reset. No frame may be advanced in between, which
        // the assertion checks.
        if (_reset_on_frame != -1) {
            ROLLBACK_ASSERT(_reset_on_frame == _framecount);
            for (int i = 0; i < _config.num_players; ++i)
                _input_queues[static_cast<size_t>(i)].ClearPrediction(_reset_on_frame);
            RollbackLog("CheckSimulation resetting state to _framecount: %d.\n", _framecount);
            RestoreFrame(_framecount);
        }
    }
    _reset_on_frame = -1;
}

bool Sync::SyncOnFrame(const std::vector<bool>& player_is_active)
{
    ROLLBACK_ASSERT(player_is_active.size() == (size_t)_config.num_players);
    int minConfirmed = INT_MAX;
    for (int i = 0; i < _config.num_players; ++i) {
        if (!player_is_active[static_cast<size_t>(i)])
            continue;
        const int last = _input_queues[static_cast<size_t>(i)].LastStoredFrame();
        RollbackLog("considering last confirmed frame %d reported by queue %d.\n", last, i);
        // A queue that has stored nothing does not hold the sync back.
        if (last != GameInput::NullFrame && last < minConfirmed)
            minConfirmed = last;
    }
    RollbackLog("SyncOnFrame _framecount: %d, min_confirmed_frame: %d.\n", _framecount,
                minConfirmed == INT_MAX ? -1 : minConfirmed);
    if (minConfirmed != INT_MAX && minConfirmed < _framecount) {
        _reset_on_frame = _framecount;
        return false;
    }
    RollbackLog("SyncOnFrame sync succeeded!.\n");
    _last_confirmed_frame = _framecount;
    // A sync at frame 120 gives generation 121, the number of the next frame, and PushRemoteInput
    // drops lower generations from then on.
    _generation = _framecount + 1;
    for (int i = 0; i < _config.num_players; ++i) {
        InputQueue& queue = _input_queues[static_cast<size_t>(i)];
        queue.DiscardGeneration(_generation, _generation);
        queue.ClearPrediction(_generation);
    }
    return true;
}
