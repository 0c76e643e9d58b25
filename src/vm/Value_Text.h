#pragma once
// Text form of values, as scripts see it when a value is printed.

#include "vm/RValue.h"

#include <cstdint>

// Appends the text of v to a caller-owned growable buffer (write cursor, block, capacity).
void RValue_ToString(char** cursor, char** block, int32_t* capacity, const RValue* v);
// A new text of v's text form, built in a zero-filled block of initialSize bytes that grows as
// needed and is shrunk to fit; the caller frees it with std::free.
char* RValue_ToNewText(const RValue* v, int32_t initialSize);
// The set of containers whose text is being built, guarding against recursion.
int32_t VisitedSet_Insert(const void* p);
bool FindInSortedPointerTable(const void* p);
void VisitedSet_Remove(int32_t position, const void* p);

// Held while a container walk outside this file turns values into text (a map's keys): the nested
// conversions keep the set of containers being converted instead of starting a fresh one.
class ConversionDepthScope
{
public:
    ConversionDepthScope();
    ~ConversionDepthScope();
    ConversionDepthScope(const ConversionDepthScope&) = delete;
    ConversionDepthScope& operator=(const ConversionDepthScope&) = delete;
};
