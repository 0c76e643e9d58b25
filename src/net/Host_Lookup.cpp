#include "net/Host_Lookup.h"

#include "net/Network_Socket.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

bool (*g_pHostLookupResolve)(const char* name, char address[16]) = Network_Resolve;

struct HostLookup::State
{
    std::mutex lock;
    std::condition_variable changed;
    bool answered = false, found = false, abandoned = false;
    char address[16] = {};
};

HostLookup::HostLookup(std::string name) : m_state(std::make_shared<State>())
{
    // Detached, and holding the state itself: whoever abandons the lookup frees nothing it uses.
    std::thread([state = m_state, name = std::move(name), resolve = g_pHostLookupResolve] {
        char address[16] = {};
        const bool found = resolve(name.c_str(), address);
        std::lock_guard<std::mutex> lock(state->lock);
        state->answered = true;
        state->found = found;
        std::memcpy(state->address, address, sizeof address);
        state->changed.notify_all();
    }).detach();
}

bool HostLookup::Wait(char address[16])
{
    std::unique_lock<std::mutex> lock(m_state->lock);
    m_state->changed.wait(lock, [this] { return m_state->answered || m_state->abandoned; });
    if (m_state->abandoned || !m_state->found)
        return false;
    std::memcpy(address, m_state->address, sizeof m_state->address);
    return true;
}

void HostLookup::Abandon()
{
    std::lock_guard<std::mutex> lock(m_state->lock);
    m_state->abandoned = true;
    m_state->changed.notify_all();
}
