/*
 * Set records a variable's earlier state before changing it, and the destructor undoes the
 * changes.
 */
#pragma once
// Sets environment variables for one test and puts the old values back.
#include <cstdlib>
#include <string>
#include <vector>

class ScopedEnvironment
{
public:
    void Set(const char* name, const std::string& value)
    {
        const char* pOld = std::getenv(name);
        // The old value is copied before setenv, which may invalidate the pointer from getenv.
        m_saved.push_back({name, pOld != nullptr, pOld != nullptr ? pOld : ""});
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        // Newest first, so a variable set twice ends with the value it had before the first Set.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->had)
                setenv(it->name.c_str(), it->value.c_str(), 1);
            else
                unsetenv(it->name.c_str());
        }
    }

private:
    struct Saved
    {
        std::string name;
        // Tells an unset variable from one that was set but empty.
        bool had;
        std::string value;
    };
    std::vector<Saved> m_saved;
};
