#pragma once
// Averages the frame advantage of both sides of a link and advises the side that runs ahead to
// wait.
#include "rollback/Rollback_Game_Input.h"

class AdvantageTracker
{
public:
    void RecordFrame(const GameInput& input, int localAdvantage, int remoteAdvantage);
    // Frames to wait: 0 unless the remote side is behind by 3 or more on average, at most 9.
    // With requireIdleInput, also 0 unless the last ten inputs sent are all the same.
    int RecommendWait(bool requireIdleInput);

private:
    static constexpr int FRAME_WINDOW = 40;
    static constexpr int INPUT_WINDOW = 10;
    static constexpr int MIN_FRAME_ADVANTAGE = 3;
    static constexpr int MAX_FRAME_ADVANTAGE = 9;

    int _local[FRAME_WINDOW] = {};
    int _remote[FRAME_WINDOW] = {};
    GameInput _last_inputs[INPUT_WINDOW];
};
