/*
 * Keeps the last 40 frame advantages of both sides and the last 10 inputs in rings indexed by
 * frame number. RecordFrame overwrites the oldest slot, and RecommendWait averages the rings into
 * a number of frames to wait. Unfilled slots count as zero, so early averages are low.
 */
#include "rollback/Rollback_Advantage.h"

#include "rollback/Rollback_Log.h"

#include <cmath>

namespace {

// Counts every recommendation of the process, for the log lines only.
int s_iteration = 0;

int Slot(int frame, int length)
{
    // The second modulo keeps negative frames in range: frame -1 with length 40 gives slot 39.
    return ((frame % length) + length) % length;
}

} // namespace

void AdvantageTracker::RecordFrame(const GameInput& input, int localAdvantage, int remoteAdvantage)
{
    _last_inputs[Slot(input.frame, INPUT_WINDOW)] = input;
    _local[Slot(input.frame, FRAME_WINDOW)] = localAdvantage;
    _remote[Slot(input.frame, FRAME_WINDOW)] = remoteAdvantage;
}

int AdvantageTracker::RecommendWait(bool requireIdleInput)
{
    int localSum = 0;
    int remoteSum = 0;
    for (int i = 0; i < FRAME_WINDOW; ++i) {
        localSum += _local[i];
        remoteSum += _remote[i];
    }
    const float advantage = static_cast<float>(localSum) / static_cast<float>(FRAME_WINDOW);
    const float remoteAdvantage = static_cast<float>(remoteSum) / static_cast<float>(FRAME_WINDOW);
    ++s_iteration;
    if (advantage >= remoteAdvantage)
        return 0;
    // Half the gap is advised: averages of 2 and 9 give 3.5, rounded to 4.
    const int sleepFrames = static_cast<int>(std::lround((remoteAdvantage - advantage) * 0.5f));
    RollbackLog("iteration %d:  sleep frames is %d\n", s_iteration, sleepFrames);
    if (sleepFrames < MIN_FRAME_ADVANTAGE)
        return 0;
    if (requireIdleInput) {
        for (int i = 1; i < INPUT_WINDOW; ++i) {
            if (!_last_inputs[i].SameAs(_last_inputs[0], true)) {
                RollbackLog("iteration %d:  rejecting due to input stuff at position %d...!!!\n", s_iteration, i);
                return 0;
            }
        }
    }
    return sleepFrames < MAX_FRAME_ADVANTAGE ? sleepFrames : MAX_FRAME_ADVANTAGE;
}
