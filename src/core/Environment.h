#pragma once
#include <optional>
#include <string>

// The value of an environment variable, or nothing when it is not set.
std::optional<std::string> GetEnvironmentVariableUtf8(const char* name);
