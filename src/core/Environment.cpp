/*
 * Copies the platform's value into an owned string, keeping empty text distinct from an unset
 * variable.
 */
#include "core/Environment.h"

#include "platform/environment/Platform_Environment.h"

std::optional<std::string> GetEnvironmentVariableUtf8(const char* name)
{
    const char* value = PlatformEnvironment_Get(name);
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}
