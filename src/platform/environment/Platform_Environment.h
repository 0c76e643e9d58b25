#pragma once

// The process environment; null when the variable is not set. The text stays valid until the
// environment is next changed.
const char* PlatformEnvironment_Get(const char* name);
