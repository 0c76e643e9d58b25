#pragma once
// How long a test waits for what is not its own code: a process it started, a peer, a thread of
// the engine. Past the deadline the wait gives up and the case fails, so that a fault that would
// hang fails its case instead of stopping the whole program. The deadline is generous (minutes,
// where an idle machine takes seconds), so that a slow, loaded machine running the sanitizer
// build only makes a test slower; it is never a measure of speed.
#include <chrono>
#include <functional>

// The deadline of the waits this thread starts.
std::chrono::seconds DeadlineOfWaits();

// While one lives, the waits this thread starts have another deadline.
class ScopedDeadline
{
public:
    explicit ScopedDeadline(std::chrono::seconds deadline);
    ~ScopedDeadline();
    ScopedDeadline(const ScopedDeadline&) = delete;
    ScopedDeadline& operator=(const ScopedDeadline&) = delete;

private:
    std::chrono::seconds m_previous;
};

// Checks done every few milliseconds, running each (when given) before every check after the
// first, until done holds or the deadline has passed; answers done.
bool WaitUntil(const std::function<bool()>& done, const std::function<void()>& each = {});
