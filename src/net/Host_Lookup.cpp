/*
 * Resolves host names on detached threads and lets those who ask for the same unanswered name
 * share one result. A new HostLookup is answered on the spot, joins an entry in the table, or adds
 * one that gets a thread or a place in the queue. The thread publishes the answer under the
 * table's lock, wakes the waiters and takes the next queued lookup. Shared ownership keeps a
 * lookup alive for its thread after the last asker has gone.
 */
#include "net/Host_Lookup.h"

#include "net/Network_Socket.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

bool (*g_pHostLookupResolve)(const char* name, char address[16]) = Network_Resolve;

struct HostLookup::Lookup
{
    std::string name;
    bool (*resolve)(const char* name, char address[16]) = nullptr;
    size_t askers = 0; // the HostLookups that have not abandoned it
    bool started = false, answered = false, found = false;
    char address[16] = {};
    std::condition_variable changed;
};

namespace {

using Lookup = HostLookup::Lookup;

// The lookups not answered yet, by name, and those of them waiting for their turn; one lock
// guards them and every lookup's state.
struct LookupTable
{
    std::mutex lock;
    std::map<std::string, std::shared_ptr<Lookup>> byName;
    std::deque<std::shared_ptr<Lookup>> waiting;
    size_t threads = 0;
};

LookupTable& Table()
{
    // Never destroyed: a lookup thread may still be running when the runner exits.
    static LookupTable* table = new LookupTable;
    return *table;
}

// A lookup thread: the lookup it was started for, then those waiting their turn, until none is
// left.
void RunLookups(std::shared_ptr<Lookup> lookup)
{
    LookupTable& table = Table();
    while (lookup != nullptr) {
        char address[16] = {};
        // Runs without the lock and into a local buffer, so a slow name server does not block
        // Poll, Abandon or new lookups.
        const bool found = lookup->resolve(lookup->name.c_str(), address);
        std::lock_guard<std::mutex> lock(table.lock);
        lookup->answered = true;
        lookup->found = found;
        std::memcpy(lookup->address, address, sizeof address);
        lookup->changed.notify_all();
        // Answers are not kept: the next HostLookup for this name starts a new lookup.
        table.byName.erase(lookup->name);
        lookup = nullptr;
        if (table.waiting.empty()) {
            // Counted down under the same lock that saw the queue empty, so a constructor cannot
            // queue a lookup behind a thread that is about to end.
            --table.threads;
        } else {
            lookup = std::move(table.waiting.front());
            table.waiting.pop_front();
            lookup->started = true;
        }
    }
}

} // namespace

HostLookup::HostLookup(const std::string& name)
{
    char address[16];
    if (Network_ResolveAtOnce(name.c_str(), address)) {
        m_lookup = std::make_shared<Lookup>();
        m_lookup->askers = 1;
        // This lookup never enters the table; started keeps Abandon from searching the queue for
        // it.
        m_lookup->started = m_lookup->answered = m_lookup->found = true;
        std::memcpy(m_lookup->address, address, sizeof address);
        return;
    }
    LookupTable& table = Table();
    std::lock_guard<std::mutex> lock(table.lock);
    std::shared_ptr<Lookup>& lookup = table.byName[name];
    if (lookup == nullptr) {
        lookup = std::make_shared<Lookup>();
        lookup->name = name;
        lookup->resolve = g_pHostLookupResolve;
        if (table.threads < kHostLookupsInFlight) {
            ++table.threads;
            lookup->started = true;
            std::thread(RunLookups, lookup).detach();
        } else {
            table.waiting.push_back(lookup);
        }
    }
    ++lookup->askers;
    m_lookup = lookup;
}

HostLookup::~HostLookup()
{
    Abandon();
}

HostLookup::Answer HostLookup::AnswerLocked(char address[16]) const
{
    if (m_abandoned || (m_lookup->answered && !m_lookup->found))
        return Answer::NotFound;
    if (!m_lookup->answered)
        return Answer::Pending;
    std::memcpy(address, m_lookup->address, sizeof m_lookup->address);
    return Answer::Found;
}

bool HostLookup::Wait(char address[16])
{
    std::unique_lock<std::mutex> lock(Table().lock);
    // The askers share this condition variable, so one that abandons wakes the others too; the
    // test sends them back to waiting.
    m_lookup->changed.wait(lock, [this] { return m_lookup->answered || m_abandoned; });
    return AnswerLocked(address) == Answer::Found;
}

HostLookup::Answer HostLookup::Poll(char address[16])
{
    std::lock_guard<std::mutex> lock(Table().lock);
    return AnswerLocked(address);
}

void HostLookup::Abandon()
{
    LookupTable& table = Table();
    std::lock_guard<std::mutex> lock(table.lock);
    if (m_abandoned)
        return;
    m_abandoned = true;
    // With two askers on a queued name, the first Abandon lowers the count from 2 to 1 and leaves
    // it queued; the second reaches 0 and removes it. A started lookup stays in the table until
    // its thread answers.
    if (--m_lookup->askers == 0 && !m_lookup->started) {
        table.waiting.erase(std::find(table.waiting.begin(), table.waiting.end(), m_lookup));
        table.byName.erase(m_lookup->name);
    }
    m_lookup->changed.notify_all();
}
