#pragma once
// Variable ids of names: user variables from 100000, built-in variables below.

#include <cstdint>

constexpr int32_t FIRST_USER_VARIABLE_ID = 100000;

// The id of a name, registering a new user variable when the name was never seen.
int32_t Variable_FindId(const char* name);
// The id of a name, or -1; never creates one.
int32_t Variable_Lookup(const char* name);
const char* Variable_GetName(int32_t id);
