#include "support/Deadline.h"

#include <thread>

namespace {

// Runner processes of the sanitizer build take seconds on an idle machine; five minutes leaves a
// margin of a hundred times for a busy one.
constexpr std::chrono::seconds kDefaultDeadline{300};

thread_local std::chrono::seconds t_deadline = kDefaultDeadline;

} // namespace

std::chrono::seconds DeadlineOfWaits()
{
    return t_deadline;
}

ScopedDeadline::ScopedDeadline(std::chrono::seconds deadline) : m_previous(t_deadline)
{
    t_deadline = deadline;
}

ScopedDeadline::~ScopedDeadline()
{
    t_deadline = m_previous;
}

bool WaitUntil(const std::function<bool()>& done, const std::function<void()>& each)
{
    const auto end = std::chrono::steady_clock::now() + t_deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        if (each)
            each();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
