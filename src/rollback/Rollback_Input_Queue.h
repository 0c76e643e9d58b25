#pragma once
// One player's inputs: confirmed frames in a ring of 128, the input delay, and the prediction
// handed out for frames that have not arrived yet.
#include "rollback/Rollback_Game_Input.h"

constexpr int INPUT_QUEUE_LENGTH = 128;

class InputQueue
{
public:
    void Prepare(int id, int inputSize);
    void SetDelay(int frames) { _frame_delay = frames; }
    int Delay() const { return _frame_delay; }

    // Stores a local or remote input at its frame plus the delay; writes the frame it was stored
    // at back into input.frame (-1 when it was dropped).
    void PushUserInput(GameInput& input);
    // True when the frame is confirmed, false when out holds a prediction.
    bool ReadInput(int generation, int requestedFrame, GameInput& out);
    bool ReadConfirmed(int frame, GameInput& out);
    int FirstWrongFrame() const { return _first_incorrect_frame; }
    int LastStoredFrame() const;
    void ClearPrediction(int frame);
    // Empties the frames of older generations from startFrame on; the first delay frames become
    // zero inputs of the new generation.
    void DiscardGeneration(int startFrame, int generation);
    void DumpContent() const;

private:
    int AdvanceQueueHead(int generation, int input_frame);
    void AddDelayedInputToQueue(const GameInput& input, int frameNumber);

    int _id = -1;
    int _last_user_added_frame = GameInput::NullFrame;
    int _last_user_added_frame_generation = GameInput::NullFrame;
    int _last_added_frame = GameInput::NullFrame;
    int _last_added_frame_generation = GameInput::NullFrame;
    int _first_incorrect_frame = GameInput::NullFrame;
    int _last_frame_requested = GameInput::NullFrame;
    int _frame_delay = 0;
    GameInput _inputs[INPUT_QUEUE_LENGTH];
    GameInput _prediction;
};
