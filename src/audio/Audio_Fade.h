#pragma once
// A gain that moves linearly to a target over a span of the frame-timer clock; sounds and voices
// both carry one (m_gain, m_fadeStartGain, m_fadeTargetGain, m_fadeStartTime, m_fadeEndTime).
#include <cstdint>

// Starts a fade from the current gain to the target, ending `milliseconds` after now.
template <typename T>
void Audio_StartFade(T& owner, float target, double milliseconds, int64_t now)
{
    owner.m_fadeStartGain = owner.m_gain;
    owner.m_fadeTargetGain = target;
    owner.m_fadeStartTime = now;
    owner.m_fadeEndTime = now + int64_t(milliseconds * 1000.0);
}

// The gain at `now`; a fade whose end has passed reaches its target and ends.
template <typename T>
void Audio_AdvanceFade(T& owner, int64_t now)
{
    if (owner.m_fadeEndTime == 0)
        return;
    if (now > owner.m_fadeEndTime || owner.m_fadeEndTime <= owner.m_fadeStartTime) {
        owner.m_gain = owner.m_fadeTargetGain;
        owner.m_fadeEndTime = 0;
        return;
    }
    const double fraction =
        double(now - owner.m_fadeStartTime) / double(owner.m_fadeEndTime - owner.m_fadeStartTime);
    owner.m_gain = float(owner.m_fadeStartGain + (owner.m_fadeTargetGain - owner.m_fadeStartGain) * fraction);
}
