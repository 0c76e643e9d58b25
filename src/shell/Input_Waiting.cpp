/*
 * Changes sit in arrival order in a fixed array, with the oldest at index 0.
 */
#include "shell/Input_Waiting.h"

#include <algorithm>

void WaitingInputQueue::Append(const WaitingInput& input)
{
    if (m_count < kCapacity)
        m_entries[m_count++] = input;
}

void WaitingInputQueue::DropOldest(int count)
{
    // A count past the end empties the queue; a negative one drops nothing.
    count = std::clamp(count, 0, m_count);
    std::copy(m_entries + count, m_entries + m_count, m_entries);
    m_count -= count;
}

const WaitingInput* WaitingInputQueue::LatestChange(WaitingInput::Kind kind, int32_t code) const
{
    for (int i = m_count - 1; i >= 0; --i) {
        const WaitingInput& input = m_entries[i];
        if (input.kind == kind && input.code == code && !input.repeat)
            return &input;
    }
    return nullptr;
}
