/*
 * Reads environment variables through getenv; a null name gives null.
 */
#include "platform/environment/Platform_Environment.h"

#include <cstdlib>

const char* PlatformEnvironment_Get(const char* name)
{
    return name == nullptr ? nullptr : getenv(name);
}
