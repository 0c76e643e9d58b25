#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/RValue.h"

// Argument getters of the built-in functions. They accept numbers, and strings only when they
// look numeric (first byte a digit); on any other kind they raise
// "<built-in> argument <n> incorrect type (<kind>) expecting ..." and, when errors are
// suppressed, yield a fixed value.

// Name of the built-in being called; the interpreter sets it before every call and every
// getter message quotes it.
extern const char* g_CurrentBuiltinName;

bool ZqGB(const RValue* args, int index);
float ZqGF(const RValue* args, int index);
double ZqGR(const RValue* args, int index);
int32_t ZqGI32(const RValue* args, int index);
uint32_t ZqGU32(const RValue* args, int index);
int64_t ArgAsInt64(const RValue* args, int index);
// The payload of a ptr argument as an opaque value; it is never an address to follow: engine
// objects handed to scripts as pointers are looked up again in their own checked tables.
uintptr_t ArgAsPointer(const RValue* args, int index);
int32_t ArgAsPointerOrNumber(const RValue* args, int index);
// Text of an argument. A string argument gives its own text (valid while the argument lives);
// other kinds give their value text in the scratch area (valid until ArgScratch_Reset).
const char* ZqGS(const RValue* args, int index);

// Scratch text area for texts made during one built-in call. Space handed out stays readable
// until the next reset, also when later requests make the area grow.
char* ArgScratch_Alloc(size_t bytes);
void ArgScratch_Reset();
