#pragma once
// A name server that answers only when the test says. While one is in place, every host lookup
// waits in it until released and then answers with the address given (none: the name is not
// found); at the end of the case the lookups are released and have left it.
#include "support/Deadline.h"

#include "net/Host_Lookup.h"
#include "net/Network_Socket.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

class HeldLookups
{
public:
    explicit HeldLookups(std::string answer = "")
    {
        std::lock_guard<std::mutex> lock(s_lock);
        s_entered = s_left = 0;
        s_released = false;
        s_answer = std::move(answer);
        g_pHostLookupResolve = Resolve;
    }
    ~HeldLookups()
    {
        Release();
        WaitUntil([] { return Count(s_left) == Count(s_entered); });
        g_pHostLookupResolve = Network_Resolve;
    }
    HeldLookups(const HeldLookups&) = delete;
    HeldLookups& operator=(const HeldLookups&) = delete;

    static int Entered() { return Count(s_entered); }
    static bool Released()
    {
        std::lock_guard<std::mutex> lock(s_lock);
        return s_released;
    }
    static void Release()
    {
        {
            std::lock_guard<std::mutex> lock(s_lock);
            s_released = true;
        }
        s_changed.notify_all();
    }

private:
    static bool Resolve(const char*, char address[16])
    {
        std::unique_lock<std::mutex> lock(s_lock);
        ++s_entered;
        s_changed.wait(lock, [] { return s_released; });
        ++s_left;
        if (s_answer.empty())
            return false;
        std::strcpy(address, s_answer.c_str());
        return true;
    }
    static int Count(const int& count)
    {
        std::lock_guard<std::mutex> lock(s_lock);
        return count;
    }

    static inline std::mutex s_lock;
    static inline std::condition_variable s_changed;
    static inline int s_entered = 0, s_left = 0;
    static inline bool s_released = false;
    static inline std::string s_answer;
};
