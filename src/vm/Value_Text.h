#pragma once
// Text form of values, as scripts see it when a value is printed.

#include "vm/RValue.h"

#include <cstdint>

struct ZqObjectBase;

// Appends the text of v to a caller-owned growable buffer (write cursor, block, capacity).
void RValue_ToString(char** cursor, char** block, int32_t* capacity, const RValue* v);
// Appends a struct's text as the runtime's own toString gives it, "{ name : value, ... }" over
// its properties (with prototypes, those of its whole prototype chain); the caller holds the
// struct in the visited set.
void Struct_AppendText(char** cursor, char** block, int32_t* capacity, ZqObjectBase* obj, bool withPrototypes);
// A new text of v's text form, built in a zero-filled block of initialSize bytes that grows as
// needed and is shrunk to fit; the caller frees it with std::free.
char* RValue_ToNewText(const RValue* v, int32_t initialSize);
// The set of containers whose text is being built, guarding against recursion.
int32_t VisitedSet_Insert(const void* p);
bool FindInSortedPointerTable(const void* p);
void VisitedSet_Remove(int32_t position, const void* p);

// Arrays, structs, maps and lists nested deeper than this in a value are not written as text
// (string, json_stringify, json_encode): the writer raises a runtime error instead. The writers
// keep their place in the containers on the heap, not the native stack; the limit stays well
// above real data and bounds the visited set, whose insertions shift its tail.
constexpr int32_t kTextNestingLimit = 20000;
// Enters a level of that nesting, shared by the writers; past the limit raises the runtime error
// and (while errors are suppressed) answers false. Each level entered is left once.
bool TextNesting_Enter();
void TextNesting_Leave();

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
