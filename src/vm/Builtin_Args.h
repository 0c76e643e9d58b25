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
// The real and int32 getters read a real argument inline (nearly every argument a script passes
// is one) and convert every other kind out of line.
double ArgAsRealConverted(const RValue* args, int index);
int32_t ArgAsInt32Converted(const RValue* args, int index);
inline double ZqGR(const RValue* args, int index)
{
    const RValue& a = args[index];
    return RValue_Kind(&a) == VALUE_REAL ? a.val : ArgAsRealConverted(args, index);
}
inline int32_t ZqGI32(const RValue* args, int index)
{
    // Reals inside int64's range truncate and keep their low 32 bits (4294967297.0 gives 1).
    const RValue& a = args[index];
    if (RValue_Kind(&a) == VALUE_REAL && a.val > -9223372036854775808.0 && a.val < 9223372036854775808.0)
        return static_cast<int32_t>(static_cast<uint64_t>(static_cast<int64_t>(a.val)));
    return ArgAsInt32Converted(args, index);
}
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
// Whether anything was handed out since the last reset: most calls hand out nothing, and their
// reset is this one test.
extern bool g_ArgScratchInUse;
void ArgScratch_Release();
inline void ArgScratch_Reset()
{
    if (g_ArgScratchInUse)
        ArgScratch_Release();
}
