#pragma once
// Host-name lookups on threads of their own that whoever waits for one may give up on: a name
// server that does not answer then holds up only those threads, which end by themselves once
// their lookups do. The clients that ask for the same name share its lookup, and a few lookups at
// most are in flight; the rest wait their turn, and one nobody wants any more is dropped before
// it starts, so that clients retried against a silent name server do not pile up threads.
#include <cstddef>
#include <memory>
#include <string>

// The lookup each lookup thread runs (Network_Resolve); a test puts in one that it holds.
extern bool (*g_pHostLookupResolve)(const char* name, char address[16]);

// Lookups that may be in flight at once.
constexpr size_t kHostLookupsInFlight = 8;

class HostLookup
{
public:
    enum class Answer
    {
        Pending,
        Found,
        NotFound, // also once the lookup was abandoned
    };

    // Starts looking the name up, or joins its lookup under way. A name that needs no name server
    // (an address in numbers, "localhost") is answered at once.
    explicit HostLookup(const std::string& name);
    // Abandons the lookup; never waits.
    ~HostLookup();
    HostLookup(const HostLookup&) = delete;
    HostLookup& operator=(const HostLookup&) = delete;

    // Waits for the answer; false when the name was not found or the lookup was abandoned.
    bool Wait(char address[16]);
    // The answer so far, without waiting; the address when found.
    Answer Poll(char address[16]);
    // Ends a wait at once, now or later, from any thread.
    void Abandon();

    // One name's lookup, shared by the HostLookups that ask for it.
    struct Lookup;

private:
    Answer AnswerLocked(char address[16]) const;

    std::shared_ptr<Lookup> m_lookup;
    bool m_abandoned = false;
};
