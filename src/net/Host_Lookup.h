#pragma once
// A host-name lookup on a thread of its own that the one waiting for it may give up on: a name
// server that does not answer then holds up only that thread, which ends by itself once the
// lookup does.
#include <memory>
#include <string>

// The lookup each HostLookup runs (Network_Resolve); a test puts in one that it holds.
extern bool (*g_pHostLookupResolve)(const char* name, char address[16]);

class HostLookup
{
public:
    // Starts looking the name up.
    explicit HostLookup(std::string name);
    // Waits for the answer; false when the name was not found or the lookup was abandoned.
    bool Wait(char address[16]);
    // Ends a wait at once, now or later, from any thread.
    void Abandon();

private:
    struct State;
    std::shared_ptr<State> m_state;
};
