#pragma once

#include <cstdint>

#include "vm/RValue.h"

// Conversions of one value to a native type. Any string is parsed (its leading number counts:
// "12abc" gives 12); failures raise short runtime errors of their own.

bool RValue_ToBool(const RValue* v);
int32_t RValue_ToInt32(const RValue* v);
int64_t RValue_ToInt64(const RValue* v);
double RValue_ToReal(const RValue* v);
// An opaque 32-bit pointer value: never an address to follow. Engine objects that scripts hold
// as pointers are found again through their own checked tables.
uintptr_t RValue_ToPointer(const RValue* v);

// A 32-bit hash handed to native extensions.
int32_t RValue_Hash(const RValue* v);

// The number conversion of the argument getters and value conversions: strings parsed as script
// numbers (int64 allowed when int64Flag is set), an instance's id, other objects through the
// object model. Anything that has no number gives 0.
void RValue_NumberOf(RValue* out, const RValue* v, int int64Flag);
