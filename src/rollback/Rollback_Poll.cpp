/*
 * Ticks registered sinks in order; a false answer is remembered without keeping later sinks from
 * their tick.
 */
#include "rollback/Rollback_Poll.h"

#include <algorithm>

void PollList::Unregister(IPollSink* sink)
{
    _sinks.erase(std::remove(_sinks.begin(), _sinks.end(), sink), _sinks.end());
}

bool PollList::Pump()
{
    bool anyFalse = false;
    for (size_t i = 0; i < _sinks.size(); ++i)
        anyFalse |= !_sinks[i]->Tick();
    return anyFalse;
}
