/*
 * Stores inputs in ring slots and answers reads from them or, for a frame that has not arrived,
 * from a prediction that repeats the last stored input. PushUserInput adds the delay, has
 * AdvanceQueueHead fill gaps, and stores through AddDelayedInputToQueue, which also checks the
 * input against an open prediction. The first mismatch stays in _first_incorrect_frame, and
 * ReadInput may not be called again until ClearPrediction has reset it.
 */
#include "rollback/Rollback_Input_Queue.h"

#include "rollback/Rollback_Log.h"

namespace {

// The second modulo keeps negative frames inside the ring: -1, the frame before 0, gives slot 127,
// and 130 gives slot 2.
int Slot(int frame)
{
    return ((frame % INPUT_QUEUE_LENGTH) + INPUT_QUEUE_LENGTH) % INPUT_QUEUE_LENGTH;
}

} // namespace

// Resets every field, the delay included, so SetDelay has to be called after this.
void InputQueue::Prepare(int id, int inputSize)
{
    *this = InputQueue();
    _id = id;
    for (GameInput& entry : _inputs)
        entry = GameInput(nullptr, inputSize);
    // The prediction also carries the input size that later entries are checked against and
    // padding is given.
    _prediction = GameInput(nullptr, inputSize);
}

int InputQueue::LastStoredFrame() const
{
    RollbackLog("returning last confirmed frame %d.\n", _last_added_frame);
    return _last_added_frame;
}

void InputQueue::PushUserInput(GameInput& input)
{
    RollbackLog("adding input frame number (%d, %d) to queue.\n", input.generation, input.frame);
    // Within a generation, frames must come one after another, though the same frame may be pushed
    // again; a new generation may begin at any frame.
    ROLLBACK_ASSERT(input.generation != _last_user_added_frame_generation || input.frame == _last_user_added_frame ||
                    input.frame == _last_user_added_frame + 1);
    _last_user_added_frame = input.frame;
    _last_user_added_frame_generation = input.generation;

    const int target = AdvanceQueueHead(input.generation, input.frame);
    if (target != GameInput::NullFrame)
        AddDelayedInputToQueue(input, target);
    input.frame = target;
}

int InputQueue::AdvanceQueueHead(int generation, int input_frame)
{
    RollbackLog("Prepare queue for frame (%d, %d).\n", generation, input_frame);
    const bool newGeneration = generation != _last_added_frame_generation;
    // A new generation expects its first frame at its own generation number, an old one right
    // after the last frame stored.
    int expected = newGeneration ? generation : _last_added_frame + 1;
    const int frame = input_frame + _frame_delay;
    // This happens when the delay shrinks: with frame 12 stored under a delay of 3, input 10 under
    // a delay of 0 is dropped, since 13 is expected.
    if (expected > frame) {
        RollbackLog("Dropping input frame %d (expected next frame to be %d).\n", input_frame, expected);
        return GameInput::NullFrame;
    }
    // A longer delay leaves a gap: with frame 9 stored, input 10 under a delay of 3 goes to 13,
    // and frames 10 to 12 are filled with copies of 9. In a new generation the filling is zero
    // input instead.
    while (expected < frame) {
        RollbackLog("Adding padding frame (%d, %d), is_new_generation: %d.\n", generation, expected,
                    newGeneration ? 1 : 0);
        GameInput padding = _inputs[Slot(newGeneration ? expected : expected - 1)];
        if (newGeneration) {
            padding.Erase();
            padding.size = _prediction.size;
        }
        padding.generation = generation;
        AddDelayedInputToQueue(padding, expected);
        ++expected;
    }
    const int last_index = Slot(frame - 1);
    // Whatever was padded, the slot before the target must now hold the frame before it; frame 0
    // has none.
    ROLLBACK_ASSERT(frame == 0 || frame == _inputs[last_index].frame + 1);
    return frame;
}

void InputQueue::AddDelayedInputToQueue(const GameInput& input, int frame_number)
{
    RollbackLog("adding delayed input frame number (%d, %d) to queue.\n", input.generation, frame_number);
    ROLLBACK_ASSERT(input.size == _prediction.size);
    ROLLBACK_ASSERT(input.generation != _last_added_frame_generation || frame_number == _last_added_frame + 1);
    const int index_last_frame = Slot(frame_number - 1);
    ROLLBACK_ASSERT(frame_number == 0 || _inputs[index_last_frame].generation != input.generation ||
                    _inputs[index_last_frame].frame == frame_number - 1);

    GameInput& entry = _inputs[Slot(frame_number)];
    entry = input;
    // The entry is tagged with the delayed frame it serves, not the one it was sampled on.
    entry.frame = frame_number;
    _last_added_frame = frame_number;
    _last_added_frame_generation = input.generation;

    if (_prediction.generation == input.generation && _prediction.frame != GameInput::NullFrame) {
        ROLLBACK_ASSERT(frame_number <= _prediction.frame);
        // Only the earliest mismatch is kept, as every frame simulated from there on used a wrong
        // input.
        if (_first_incorrect_frame == GameInput::NullFrame && !_prediction.SameAs(input, true)) {
            RollbackLog("frame %d does not match prediction.  marking error.\n", frame_number);
            _first_incorrect_frame = frame_number;
        }
        // An open prediction follows the arriving inputs. Opened at frame 10 with frames read up
        // to 12, it moves to 11 and 12 as inputs 10 and 11 prove right, and closes when 12 does,
        // so later reads try the ring first.
        if (_prediction.frame == _last_frame_requested && _first_incorrect_frame == GameInput::NullFrame) {
            RollbackLog("prediction is correct!  dumping out of prediction mode.\n");
            _prediction.frame = GameInput::NullFrame;
        } else if (frame_number == _prediction.frame) {
            ++_prediction.frame;
        }
    }
}

bool InputQueue::ReadInput(int generation, int requested_frame, GameInput& out)
{
    RollbackLog("requesting input frame (%d, %d).\n", generation, requested_frame);
    ROLLBACK_ASSERT(_first_incorrect_frame == GameInput::NullFrame);
    _last_frame_requested = requested_frame;

    // While a prediction is open the ring is not consulted, and each requested frame gets the same
    // predicted bytes.
    if (_prediction.frame == GameInput::NullFrame) {
        const GameInput& entry = _inputs[Slot(requested_frame)];
        if (entry.generation == generation && entry.frame == requested_frame) {
            RollbackLog("returning confirmed frame number (%d, %d).\n", generation, requested_frame);
            out = entry;
            return true;
        }
        if (_last_added_frame != GameInput::NullFrame && _last_added_frame_generation == generation) {
            const int index = Slot(_last_added_frame);
            RollbackLog("basing new prediction frame from previously added frame (index: %d, frame: (%d, %d)).\n",
                        index, _inputs[index].generation, _inputs[index].frame);
            _prediction = _inputs[index];
        } else {
            RollbackLog("basing new prediction frame from nothing, since we have no frames yet for generation: %d.\n",
                        generation);
            // With nothing stored for this generation the guess is no input at all; the size stays
            // as Prepare set it.
            _prediction.Erase();
            _prediction.generation = generation;
        }
        // Marks the first frame still to be confirmed, where AddDelayedInputToQueue starts
        // comparing.
        _prediction.frame = requested_frame;
    }
    ROLLBACK_ASSERT(_prediction.frame >= 0);
    out = _prediction;
    out.frame = requested_frame;
    RollbackLog("returning prediction frame number %d (%d, %d).\n", requested_frame, _prediction.generation,
                _prediction.frame);
    return false;
}

bool InputQueue::ReadConfirmed(int requested_frame, GameInput& out)
{
    ROLLBACK_ASSERT(_first_incorrect_frame == GameInput::NullFrame || requested_frame < _first_incorrect_frame);
    const GameInput& entry = _inputs[Slot(requested_frame)];
    // Frames 128 apart share a slot, such as 5 and 133, so the tag tells whether this frame is
    // still held. The generation is not compared.
    if (entry.frame != requested_frame)
        return false;
    out = entry;
    return true;
}

void InputQueue::ClearPrediction(int frame)
{
    // Clearing from a later frame than the first wrong one would leave that one uncorrected.
    ROLLBACK_ASSERT(_first_incorrect_frame == GameInput::NullFrame || frame <= _first_incorrect_frame);
    RollbackLog("resetting all prediction errors back to frame %d.\n", frame);
    _prediction.frame = GameInput::NullFrame;
    _first_incorrect_frame = GameInput::NullFrame;
    _last_frame_requested = GameInput::NullFrame;
}

void InputQueue::DiscardGeneration(int startFrame, int generation)
{
    RollbackLog("Discard frame in queue %d, start_frame: %d, current_generation: %d.\n", _id, startFrame, generation);
    // Beyond this value, adding the 128 of the loop bound would overflow an int.
    if (startFrame > 2147483519)
        return;
    for (int frame = startFrame; frame < startFrame + INPUT_QUEUE_LENGTH; ++frame) {
        GameInput& entry = _inputs[Slot(frame)];
        // Inputs of the new generation land a delay later, so these frames would have none. With a
        // delay of 3 and a start of 100, frames 100 to 102 become zero inputs and the emptying
        // starts at 103.
        if (frame - startFrame < _frame_delay) {
            RollbackLog("Reset input before frame_delay offset in queue: %d, %d.\n", _id, frame);
            entry.Erase();
            entry.generation = generation;
            entry.frame = frame;
            continue;
        }
        // The run of old frames ends at the first slot that holds another frame or already belongs
        // to this generation.
        if (entry.frame != frame || entry.generation == generation)
            break;
        char text[512];
        entry.Describe(text, sizeof text, true);
        RollbackLog("Discarding input in queue: %d, %s.\n", _id, text);
        entry.Erase();
        entry.frame = GameInput::NullFrame;
    }
}

void InputQueue::DumpContent() const
{
    RollbackLog("------------------\n");
    RollbackLog("InputQueue content id: %d.\n", _id);
    char text[512];
    for (int i = 0; i < INPUT_QUEUE_LENGTH; ++i) {
        const GameInput& entry = _inputs[i];
        entry.Describe(text, sizeof text, true);
        // Unset markers are -1 as well, so without this test every empty slot would carry them.
        const bool stored = entry.frame != GameInput::NullFrame;
        RollbackLog("%3d: %s%s%s%s%s\n", i, text, stored && entry.frame == _last_added_frame ? " +" : "",
                    stored && entry.frame == _last_user_added_frame ? " u" : "",
                    stored && entry.frame == _first_incorrect_frame ? " x" : "",
                    stored && entry.frame == _last_frame_requested ? " ->" : "");
    }
    _prediction.Describe(text, sizeof text, true);
    RollbackLog("prediction: %s\n", text);
    RollbackLog("------------------\n");
}
